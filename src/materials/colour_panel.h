#pragma once
// The colour panel: one colour with filter and transmit, or a colour ramp of pegs.

#include <cstdint>
#include <vector>

#include "materials/material_panel.h"

namespace materials {

// Packs a colour as the panels keep it: red in the low byte.
constexpr std::uint32_t pack_rgb(int red, int green, int blue) {
    return std::uint32_t(red & 0xFF) | (std::uint32_t(green & 0xFF) << 8) | (std::uint32_t(blue & 0xFF) << 16);
}
constexpr int red_of(std::uint32_t colour) { return int(colour & 0xFF); }
constexpr int green_of(std::uint32_t colour) { return int((colour >> 8) & 0xFF); }
constexpr int blue_of(std::uint32_t colour) { return int((colour >> 16) & 0xFF); }

// A colour peg of a ramp. Its identifier tells pegs apart in the ramp's widget; it is drawn
// anew whenever a peg is made or read, and never stored.
class CPeg {
public:
    CPeg();
    CPeg(std::uint32_t colour, float position);
    CPeg(const CPeg& other);
    CPeg& operator=(const CPeg& other);

    float position() const { return position_; }
    // Clamped into [0, 1]; a value that is not a number becomes 0.
    void set_position(float position);
    int id() const { return id_; }
    // The inline record: colour, filter, transmit, position.
    void serialize(framework::Archive& archive);

    std::uint32_t colour = 0;
    std::int32_t filter = 0;    // 0 to 10000
    std::int32_t transmit = 0;  // 0 to 10000

private:
    float position_ = 0.0f;
    int id_;
};

// The colour ramp: start and end pegs at the ends, inner pegs in order between them.
class CGradient {
public:
    CGradient();
    // Written inline, without a class tag: background, start, end, use-background,
    // quantisation, interpolation method, the inner pegs with their count.
    void serialize(framework::Archive& archive);

    CPeg start_peg;
    CPeg end_peg;
    CPeg background_peg;
    std::int32_t use_background = 0;
    std::int32_t quantisation = -1;  // none
    std::int32_t interpolation = 4;  // 0 to 9; used by the ramp's own drawing
    std::vector<CPeg> pegs;
};

// Dialog 130: a colour in one of two modes.
class CSelectColor : public PanelOf<CSelectColor, 130> {
public:
    static constexpr int kGradientControl = 1003;
    static constexpr int kColourButton = 1007;
    static constexpr int kTransmitControl = 1009;
    static constexpr int kFilterControl = 1010;

    static const framework::ArchiveClass& static_class();
    // The solid-mode controls; the ramp has its own widget.
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    std::int32_t colour_map_mode = 1;  // 1 the ramp, 0 one colour
    CGradient ramp;
    std::uint32_t colour = 0;
    std::int32_t transmit = 0;  // 0 to 10000
    std::int32_t filter = 0;    // 0 to 10000
};

// Entry of a slope map: position, height and slope.
class SlopeMap : public framework::Serializable {
public:
    static const framework::ArchiveClass& static_class();
    const framework::ArchiveClass& archive_class() const override { return static_class(); }
    void serialize(framework::Archive& archive) override;

    float number = 0.0f;  // 0 to 1
    float height = 0.0f;
    float slope = 0.0f;
};

// Dialog 236 " Slopemap": an ordered list of slope-map entries.
class CSlopeMap : public PanelOf<CSlopeMap, 236, MaterialPanel> {
public:
    static constexpr int kListControl = 1019;
    static constexpr int kAddButton = 1036;
    static constexpr int kDeleteButton = 1033;
    static constexpr int kDeleteAllButton = 1771;

    CSlopeMap() = default;
    CSlopeMap(const CSlopeMap& other);  // copies the entries, not their sharing
    static const framework::ArchiveClass& static_class();
    void serialize(framework::Archive& archive) override;

    void add(float number, float height, float slope);
    void remove_at(std::size_t index);  // an index past the end removes nothing
    void remove_all() { entries.clear(); }

    std::vector<std::shared_ptr<SlopeMap>> entries;
};

}  // namespace materials
