/*
 * Serialises values little-endian into a byte vector and reads them back, raising ArchiveError on
 * truncated or inconsistent input. Each archive goes only one way; append and require throw
 * logic_error otherwise. write_object gives each new class (keyed by name) and each new object
 * (keyed by address) the next number from one counter shared by both. Later occurrences write only
 * that number, with a flag set for classes. Loading mirrors this: read_object and read_new_class
 * append one LoadEntry per new class or object in the same order. The indexes therefore match, and
 * references resolve through loaded_.
 */
#include "framework/archive.h"

#include <bit>
#include <cstring>

namespace framework {

namespace {

constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
// An index above kLargestShortIndex is written as this WORD followed by a DWORD, which carries the
// class flag in its top bit.
constexpr std::uint16_t kBigIndexTag = 0x7FFF;  // a DWORD index follows
// In the short form, bit 15 marks a class reference and the low 15 bits hold the index.
constexpr std::uint16_t kClassFlag16 = 0x8000;
constexpr std::uint32_t kClassFlag32 = 0x80000000u;
constexpr std::uint32_t kLargestShortIndex = 0x7FFE;
// In a string prefix, 0xFF followed by this WORD introduces UTF-16 text.
constexpr std::uint16_t kWideStringMark = 0xFFFE;

// Encodes in 1 to 4 bytes by range: U+00E9 gives 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F
// is 0x29.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// UTF-16 units to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    // Reserves one byte per unit, the least each unit produces.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // A high and a low surrogate combine: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = U+1F600.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

[[noreturn]] void fail_end_of_file() {
    throw ArchiveError(ArchiveErrorKind::end_of_file,
                       "The file ended unexpectedly: its contents are incomplete.");
}

[[noreturn]] void fail_bad_index() {
    throw ArchiveError(ArchiveErrorKind::bad_index,
                       "The file refers to an object or class that it does not contain.");
}

}  // namespace

Archive::Archive(const ClassRegistry& registry) : registry_(registry), storing_(true) {}

Archive::Archive(std::vector<std::uint8_t> data, const ClassRegistry& registry)
    : registry_(registry), storing_(false), data_(std::move(data)) {
    // Entry 0 is a placeholder, so that loaded_[i] holds index i while indexes start at 1.
    loaded_.emplace_back();
}

// ---- storing ----

void Archive::append(const void* bytes, std::size_t count) {
    if (!storing_) throw std::logic_error("writing to a loading archive");
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    data_.insert(data_.end(), first, first + count);
}

void Archive::write_byte(std::uint8_t value) {
    append(&value, 1);
}

void Archive::write_word(std::uint16_t value) {
    // Low byte first; 0x1234 is stored as 0x34 0x12.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8)};
    append(bytes, 2);
}

void Archive::write_dword(std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    append(bytes, 4);
}

void Archive::write_float(float value) {
    write_dword(std::bit_cast<std::uint32_t>(value));
}

void Archive::write_double(double value) {
    // The low half goes first, matching read_double.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    write_dword(static_cast<std::uint32_t>(bits));
    write_dword(static_cast<std::uint32_t>(bits >> 32));
}

void Archive::write_string(std::string_view text) {
    // This can only trigger where size_t is wider than 32 bits.
    if (text.size() > 0xFFFFFFFFu) {
        throw ArchiveError(ArchiveErrorKind::too_large, "A text is too long to be stored.");
    }
    const auto length = static_cast<std::uint32_t>(text.size());
    // 0xFF cannot be a one-byte length because it is the marker. 254 takes one byte; 300 takes
    // 0xFF and then WORD 300.
    if (length < 0xFF) {
        write_byte(static_cast<std::uint8_t>(length));
    } else if (length < 0xFFFE) {
        write_byte(0xFF);
        write_word(static_cast<std::uint16_t>(length));
    } else {
        write_byte(0xFF);
        write_word(0xFFFF);
        write_dword(length);
    }
    append(text.data(), text.size());
}

void Archive::write_count(std::uint32_t count) {
    // 0xFFFF is reserved as the marker for the DWORD form.
    if (count < 0xFFFF) {
        write_word(static_cast<std::uint16_t>(count));
    } else {
        write_word(0xFFFF);
        write_dword(count);
    }
}

void Archive::write_index(std::uint32_t index, std::uint32_t flag) {
    // Class index 5 becomes WORD 0x8005. Index 0x8000 as a class becomes 0x7FFF and then DWORD
    // 0x80008000.
    if (index <= kLargestShortIndex) {
        write_word(static_cast<std::uint16_t>(index | (flag ? kClassFlag16 : 0)));
    } else {
        write_word(kBigIndexTag);
        write_dword(index | flag);
    }
}

void Archive::write_class(const ArchiveClass& archive_class) {
    auto found = stored_classes_.find(archive_class.name);
    if (found != stored_classes_.end()) {
        write_index(found->second, kClassFlag32);
        return;
    }
    if (archive_class.name.size() > 0xFFFF) {
        throw ArchiveError(ArchiveErrorKind::too_large, "A class name is too long to be stored.");
    }
    // A new class is written as tag, schema, name length and name bytes. Its index is taken only
    // afterwards, matching read_new_class.
    write_word(kNewClassTag);
    write_word(archive_class.schema);
    write_word(static_cast<std::uint16_t>(archive_class.name.size()));
    append(archive_class.name.data(), archive_class.name.size());
    stored_classes_.emplace(archive_class.name, next_index_++);
}

void Archive::write_object(const Serializable* object) {
    if (object == nullptr) {
        // WORD 0 cannot clash with a reference because indexes start at 1.
        write_word(kNullTag);
        return;
    }
    // Identity is the address, so two equal objects at different addresses are each written in
    // full.
    auto found = stored_objects_.find(object);
    if (found != stored_objects_.end()) {
        write_index(found->second, 0);
        return;
    }
    // The class, if new, takes its index before the object does. The loader numbers in the same
    // order.
    write_class(object->archive_class());
    // Entered before its data so that an object may refer to itself.
    stored_objects_.emplace(object, next_index_++);
    // Storing only reads the object's members; serialize is shared with loading, hence not const.
    const_cast<Serializable*>(object)->serialize(*this);
}

// ---- loading ----

void Archive::require(std::size_t count) const {
    if (storing_) throw std::logic_error("reading from a storing archive");
    // Comparing against the bytes left, rather than adding count to position_, cannot overflow;
    // position_ never passes the end.
    if (count > data_.size() - position_) fail_end_of_file();
}

std::uint8_t Archive::read_byte() {
    require(1);
    return data_[position_++];
}

std::uint16_t Archive::read_word() {
    require(2);
    std::uint16_t value =
        static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return value;
}

std::uint32_t Archive::read_dword() {
    require(4);
    std::uint32_t value = 0;
    // Bytes are assembled from the highest down, so byte 0 ends up least significant.
    for (int i = 3; i >= 0; --i) value = (value << 8) | data_[position_ + i];
    position_ += 4;
    return value;
}

float Archive::read_float() {
    return std::bit_cast<float>(read_dword());
}

double Archive::read_double() {
    std::uint64_t low = read_dword();
    std::uint64_t high = read_dword();
    return std::bit_cast<double>(low | (high << 32));
}

// Used only for the wide form's second length, which counts UTF-16 units rather than bytes.
std::uint32_t Archive::read_string_length() {
    std::uint8_t byte_length = read_byte();
    if (byte_length < 0xFF) return byte_length;
    std::uint16_t word_length = read_word();
    if (word_length < 0xFFFF) return word_length;
    return read_dword();
}

std::string Archive::read_string() {
    std::uint8_t byte_length = read_byte();
    std::uint32_t length = byte_length;
    bool wide = false;
    if (byte_length == 0xFF) {
        std::uint16_t word_length = read_word();
        if (word_length == kWideStringMark) {
            wide = true;
            length = read_string_length();
        } else if (word_length == 0xFFFF) {
            length = read_dword();
        } else {
            length = word_length;
        }
    }
    if (!wide) {
        require(length);
        std::string text(reinterpret_cast<const char*>(data_.data() + position_), length);
        position_ += length;
        return text;
    }
    // The whole run is checked first, so a huge claimed length fails before the vector is
    // allocated.
    require(std::size_t{length} * 2);
    std::vector<std::uint16_t> units(length);
    for (auto& unit : units) unit = read_word();
    return utf16_to_utf8(units);
}

std::uint32_t Archive::read_count() {
    std::uint16_t count = read_word();
    return count < 0xFFFF ? count : read_dword();
}

// Called after kNewClassTag. The name must be registered with a create function and its schema
// must equal the registry's, otherwise nothing is added.
const ArchiveClass& Archive::read_new_class() {
    std::uint16_t schema = read_word();
    std::uint16_t name_length = read_word();
    require(name_length);
    std::string name(reinterpret_cast<const char*>(data_.data() + position_), name_length);
    position_ += name_length;
    const ArchiveClass* archive_class = registry_.find(name);
    if (archive_class == nullptr || !archive_class->create) {
        throw ArchiveError(ArchiveErrorKind::bad_class,
                           "The file holds an object of the unknown class \"" + name + "\".");
    }
    if (archive_class->schema != schema) {
        throw ArchiveError(ArchiveErrorKind::bad_schema,
                           "The file holds class \"" + name + "\" in version " +
                               std::to_string(schema) + "; this program reads version " +
                               std::to_string(archive_class->schema) + ".");
    }
    // The class takes an index even though no object is created here.
    loaded_.push_back(LoadEntry{archive_class, nullptr, true});
    // Each push also advances next_index_, keeping it equal to loaded_.size() while loading.
    ++next_index_;
    return *archive_class;
}

const ArchiveClass& Archive::class_at(std::uint32_t index) const {
    // Index 0, out-of-range indexes and object entries are refused as class references.
    if (index == 0 || index >= loaded_.size() || loaded_[index].archive_class == nullptr) {
        fail_bad_index();
    }
    return *loaded_[index].archive_class;
}

std::shared_ptr<Serializable> Archive::object_at(std::uint32_t index) const {
    // Class entries and objects whose data is still being read are refused.
    if (index >= loaded_.size() || loaded_[index].archive_class != nullptr ||
        !loaded_[index].complete) {
        fail_bad_index();
    }
    return loaded_[index].object;
}

std::shared_ptr<Serializable> Archive::read_object() {
    std::uint16_t tag = read_word();
    const ArchiveClass* archive_class = nullptr;
    if (tag == kNewClassTag) {
        archive_class = &read_new_class();
    } else {
        // In the short form the class flag moves from bit 15 to bit 31: 0x8005 becomes 0x80000005,
        // class index 5.
        std::uint32_t full_tag =
            tag == kBigIndexTag
                ? read_dword()
                : ((static_cast<std::uint32_t>(tag & kClassFlag16) << 16) | (tag & 0x7FFFu));
        if ((full_tag & kClassFlag32) == 0) {
            if (full_tag == 0) return nullptr;
            return object_at(full_tag);
        }
        archive_class = &class_at(full_tag & ~kClassFlag32);
    }
    // The depth check comes before creation, so an over-deep file fails without building the
    // object.
    if (depth_ >= kMaxObjectDepth) {
        throw ArchiveError(ArchiveErrorKind::too_deep,
                           "The file nests its objects too deeply to be read.");
    }
    std::shared_ptr<Serializable> object(archive_class->create());
    if (!object) {
        throw ArchiveError(ArchiveErrorKind::bad_class,
                           "The class \"" + archive_class->name + "\" cannot be created.");
    }
    // Entered before its data, mirroring the storing side's numbering; usable by references
    // only once its data is complete.
    const std::size_t entry = loaded_.size();
    loaded_.push_back(LoadEntry{nullptr, object, false});
    ++next_index_;
    ++depth_;
    // depth_ is restored before rethrowing, keeping the count balanced. The unfinished entry stays
    // incomplete, so object_at never hands it out.
    try {
        object->serialize(*this);
    } catch (...) {
        --depth_;
        throw;
    }
    --depth_;
    // An object becomes referable only here, so a reference to it from within its own data fails
    // in object_at.
    loaded_[entry].complete = true;
    return object;
}

}  // namespace framework
