/*
 * Serialises the colour panel's pegs, ramp and solid colour, and the slope-map list. Each loader
 * checks a declared count against the bytes left before sizing anything for it. Lists are read
 * into a temporary and swapped in only when the whole read succeeds. Peg identifiers are
 * session-only and are drawn afresh from one process-wide counter.
 */
#include "materials/colour_panel.h"

#include <atomic>
#include <cmath>
#include <string>

namespace materials {

using framework::Archive;
using framework::ArchiveClass;
using framework::ArchiveError;
using framework::ArchiveErrorKind;

namespace {

// Pre-increment from 0, so the first identifier is 1. Being atomic, the counter gives distinct
// identifiers to pegs made on different threads.
int next_peg_id() {
    static std::atomic<int> counter{0};
    return ++counter;
}

// Bytes of one inline peg record.
constexpr std::size_t kPegBytes = 16;

}  // namespace

// ---- CPeg --------------------------------------------------------------------------------------

CPeg::CPeg() : id_(next_peg_id()) {}

// The position goes through set_position, so 1.5 becomes 1 and -0.2 becomes 0.
CPeg::CPeg(std::uint32_t colour_value, float position) : colour(colour_value), id_(next_peg_id()) {
    set_position(position);
}

// A copy draws a new identifier, so a peg duplicated within one ramp can still be told apart from
// its source.
CPeg::CPeg(const CPeg& other)
    : colour(other.colour), filter(other.filter), transmit(other.transmit), position_(other.position_),
      id_(next_peg_id()) {}

// Copies the values only; the target keeps its own identifier.
CPeg& CPeg::operator=(const CPeg& other) {
    colour = other.colour;
    filter = other.filter;
    transmit = other.transmit;
    position_ = other.position_;
    return *this;
}

void CPeg::set_position(float position) {
    // NaN is caught first because every comparison with it is false, so the clamp below would let
    // it through.
    if (std::isnan(position)) position = 0.0f;
    position_ = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
}

// The field order is the record layout and must match between storing and loading.
void CPeg::serialize(Archive& archive) {
    archive.exchange(colour);
    archive.exchange(filter);
    archive.exchange(transmit);
    if (archive.is_storing()) {
        archive.write_float(position_);
    } else {
        // A loaded position is clamped again, and the peg takes a fresh identifier.
        set_position(archive.read_float());
        id_ = next_peg_id();
    }
}

// ---- CGradient ---------------------------------------------------------------------------------

CGradient::CGradient() : start_peg(pack_rgb(0, 0, 0), 0.0f), end_peg(pack_rgb(255, 255, 255), 1.0f) {}

// The order is the file layout: the three fixed pegs, the three settings, then the counted inner
// pegs.
void CGradient::serialize(Archive& archive) {
    background_peg.serialize(archive);
    start_peg.serialize(archive);
    end_peg.serialize(archive);
    archive.exchange(use_background);
    archive.exchange(quantisation);
    archive.exchange(interpolation);
    if (archive.is_storing()) {
        archive.write_dword(std::uint32_t(pegs.size()));
        for (CPeg& peg : pegs) peg.serialize(archive);
        return;
    }
    const std::uint32_t count = archive.read_dword();
    // A count the data cannot hold is refused before anything is sized for it.
    if (count > archive.remaining() / kPegBytes)
        throw ArchiveError(ArchiveErrorKind::end_of_file,
                           "The file ended unexpectedly: its contents are incomplete.");
    std::vector<CPeg> loaded(count);
    for (CPeg& peg : loaded) peg.serialize(archive);
    // If a peg read throws, pegs keeps its previous contents, although the fixed pegs and settings
    // above are already overwritten.
    pegs = std::move(loaded);
}

// ---- CSelectColor ------------------------------------------------------------------------------

const ArchiveClass& CSelectColor::static_class() {
    // Built once on the first call, under the name "CSelectColor" with version 1.
    static const ArchiveClass c = framework::make_archive_class<CSelectColor>("CSelectColor", 1);
    return c;
}

framework::FieldTable CSelectColor::fields() {
    using namespace framework;
    return {colour_field(kColourButton, colour, "Colour..."),
            int_field(kTransmitControl, transmit, 0, 10000, "Transform"),
            int_field(kFilterControl, filter, 0, 10000, "Filter")};
}

void CSelectColor::serialize(Archive& archive) {
    archive.exchange(colour_map_mode);
    // The mode is read first because it decides which fields follow; any stored mode other than 1
    // takes the solid branch.
    if (archive.is_loading() && colour_map_mode != 0 && colour_map_mode != 1)
        throw ArchiveError(ArchiveErrorKind::bad_schema,
                           "The file holds a colour in an unknown mode (" + std::to_string(colour_map_mode) + ").");
    if (colour_map_mode == 1) {
        ramp.serialize(archive);
    } else {
        archive.exchange(colour);
        archive.exchange(transmit);
        archive.exchange(filter);
    }
}

// ---- Slope maps --------------------------------------------------------------------------------

const ArchiveClass& SlopeMap::static_class() {
    static const ArchiveClass c = framework::make_archive_class<SlopeMap>("SlopeMap", 1);
    return c;
}

void SlopeMap::serialize(Archive& archive) {
    archive.exchange(number);
    archive.exchange(height);
    archive.exchange(slope);
}

CSlopeMap::CSlopeMap(const CSlopeMap& other) : PanelOf(other) {
    // Each entry becomes a new SlopeMap, so editing the copy never reaches the original's entries.
    for (const auto& entry : other.entries) entries.push_back(std::make_shared<SlopeMap>(*entry));
}

const ArchiveClass& CSlopeMap::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CSlopeMap>("CSlopeMap", 1);
    return c;
}

void CSlopeMap::serialize(Archive& archive) {
    if (archive.is_storing()) {
        archive.write_count(std::uint32_t(entries.size()));
        for (const auto& entry : entries) archive.write_object(entry.get());
        return;
    }
    const std::uint32_t count = archive.read_count();
    // Every reference takes at least two bytes.
    if (count > archive.remaining() / 2)
        throw ArchiveError(ArchiveErrorKind::end_of_file,
                           "The file ended unexpectedly: its contents are incomplete.");
    std::vector<std::shared_ptr<SlopeMap>> loaded;
    loaded.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::shared_ptr<SlopeMap> entry = archive.read_object_as<SlopeMap>();
        // A null reference is refused, so every entry in the list points to an object.
        if (!entry)
            throw ArchiveError(ArchiveErrorKind::bad_index, "The file holds a slope map with an empty entry.");
        loaded.push_back(std::move(entry));
    }
    entries = std::move(loaded);
}

void CSlopeMap::add(float number, float height, float slope) {
    auto entry = std::make_shared<SlopeMap>();
    entry->number = number;
    entry->height = height;
    entry->slope = slope;
    entries.push_back(std::move(entry));
}

void CSlopeMap::remove_at(std::size_t index) {
    // Indices past the end do nothing, including any index on an empty list.
    if (index < entries.size()) entries.erase(entries.begin() + std::ptrdiff_t(index));
}

}  // namespace materials
