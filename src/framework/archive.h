#pragma once
// Object archive: stores values and object graphs as little-endian bytes and loads them back.
//
// Strings carry a length prefix (one byte below 255; 0xFF + WORD below 0xFFFE; otherwise
// 0xFF, WORD 0xFFFF, DWORD); a loader also takes the wide-string form (0xFF, WORD 0xFFFE, the
// length again, then UTF-16 units). Counts are a WORD below 0xFFFF, else WORD 0xFFFF + DWORD.
// Objects are written once: the first time with their class tag and their own data, afterwards
// as a reference to their index. Classes and objects share one index sequence starting at 1.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/class_registry.h"

namespace framework {

enum class ArchiveErrorKind {
    end_of_file,  // the data ends before its contents do
    bad_class,    // a class name nobody registered, or an object of the wrong class
    bad_schema,   // a registered class in another version
    bad_index,    // a reference to an object or class that the data has not defined
    too_deep,     // objects nested deeper than any real file holds
    too_large,    // a string or name too long for its length field
};

class ArchiveError : public std::runtime_error {
public:
    ArchiveError(ArchiveErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    ArchiveErrorKind kind() const { return kind_; }

private:
    ArchiveErrorKind kind_;
};

class Archive {
public:
    // Deepest nesting of objects inside objects that loading accepts.
    static constexpr int kMaxObjectDepth = 256;

    // A storing archive that collects its bytes in memory.
    explicit Archive(const ClassRegistry& registry = default_class_registry());
    // A loading archive over a copy of the given bytes.
    explicit Archive(std::vector<std::uint8_t> data,
                     const ClassRegistry& registry = default_class_registry());

    bool is_storing() const { return storing_; }
    bool is_loading() const { return !storing_; }

    // Storing.
    void write_byte(std::uint8_t value);
    void write_word(std::uint16_t value);
    void write_dword(std::uint32_t value);
    void write_int(std::int32_t value) { write_dword(static_cast<std::uint32_t>(value)); }
    void write_float(float value);
    void write_double(double value);
    void write_string(std::string_view text);
    void write_count(std::uint32_t count);
    // Null writes WORD 0; an object already written writes its index; otherwise the class tag
    // and then the object's own serialisation.
    void write_object(const Serializable* object);

    // Loading; every read past the end raises ArchiveError(end_of_file).
    std::uint8_t read_byte();
    std::uint16_t read_word();
    std::uint32_t read_dword();
    std::int32_t read_int() { return static_cast<std::int32_t>(read_dword()); }
    float read_float();
    double read_double();
    // Narrow strings come back byte for byte; wide strings are converted to UTF-8.
    std::string read_string();
    std::uint32_t read_count();
    // Null for a null reference. The same object referenced twice comes back as one object.
    // A reference to an object whose own data is still being read (a cycle) is refused as a
    // bad index: shared ownership cannot free a cycle, and no stored format needs one.
    std::shared_ptr<Serializable> read_object();
    // As read_object, and refuses (bad_class) an object that is not a T.
    template <class T>
    std::shared_ptr<T> read_object_as();

    // Reads or writes, whichever way the archive goes; for symmetric serialisations.
    void exchange(std::uint8_t& value) { storing_ ? write_byte(value) : void(value = read_byte()); }
    void exchange(std::uint16_t& value) {
        storing_ ? write_word(value) : void(value = read_word());
    }
    void exchange(std::uint32_t& value) {
        storing_ ? write_dword(value) : void(value = read_dword());
    }
    void exchange(std::int32_t& value) { storing_ ? write_int(value) : void(value = read_int()); }
    void exchange(float& value) { storing_ ? write_float(value) : void(value = read_float()); }
    void exchange(double& value) { storing_ ? write_double(value) : void(value = read_double()); }
    void exchange(std::string& value) {
        storing_ ? write_string(value) : void(value = read_string());
    }

    // The bytes written so far (storing) or the whole input (loading).
    const std::vector<std::uint8_t>& bytes() const { return data_; }
    // Loading: bytes not read yet.
    std::size_t remaining() const { return data_.size() - position_; }
    bool at_end() const { return position_ >= data_.size(); }

private:
    struct LoadEntry {
        const ArchiveClass* archive_class = nullptr;  // set for class entries
        std::shared_ptr<Serializable> object;         // set for object entries
        bool complete = false;                        // its data has been read
    };

    void append(const void* bytes, std::size_t count);
    void write_class(const ArchiveClass& archive_class);
    void write_index(std::uint32_t index, std::uint32_t flag);
    const ArchiveClass& read_new_class();
    const ArchiveClass& class_at(std::uint32_t index) const;
    std::shared_ptr<Serializable> object_at(std::uint32_t index) const;
    std::uint32_t read_string_length();
    void require(std::size_t count) const;

    const ClassRegistry& registry_;
    bool storing_;
    std::vector<std::uint8_t> data_;
    std::size_t position_ = 0;
    std::uint32_t next_index_ = 1;
    std::unordered_map<const Serializable*, std::uint32_t> stored_objects_;
    std::map<std::string, std::uint32_t, std::less<>> stored_classes_;
    std::vector<LoadEntry> loaded_;  // entry 0 stands for "none"
    int depth_ = 0;
};

template <class T>
std::shared_ptr<T> Archive::read_object_as() {
    std::shared_ptr<Serializable> object = read_object();
    if (!object) return nullptr;
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
    if (!typed) {
        throw ArchiveError(ArchiveErrorKind::bad_class,
                           "The file holds an object of class \"" + object->archive_class().name +
                               "\" where an object of another class belongs.");
    }
    return typed;
}

}  // namespace framework
