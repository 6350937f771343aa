// Loads arbitrary bytes as a material-library-shaped archive: tree records with panel maps
// whose panels are objects of a few representative classes. Any input must end in a clean
// return or an ArchiveError, never a crash, a hang or an unbounded allocation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/archive.h"

namespace {

using framework::Archive;
using framework::ArchiveClass;
using framework::Serializable;

// Nine floats, like a transformation panel.
struct Floats : Serializable {
    float values[9] = {};
    const ArchiveClass& archive_class() const override {
        static const ArchiveClass k = framework::make_archive_class<Floats>("CTransformation", 1);
        return k;
    }
    void serialize(Archive& archive) override {
        for (float& value : values) archive.exchange(value);
    }
};

// A string and integers, like a bitmap panel.
struct Named : Serializable {
    std::string file_name;
    std::int32_t flags[4] = {};
    const ArchiveClass& archive_class() const override {
        static const ArchiveClass k = framework::make_archive_class<Named>("CBitmapModifier", 1);
        return k;
    }
    void serialize(Archive& archive) override {
        archive.exchange(file_name);
        for (std::int32_t& flag : flags) archive.exchange(flag);
    }
};

// A counted list of object references, like a slope map.
struct List : Serializable {
    std::vector<std::shared_ptr<Serializable>> entries;
    const ArchiveClass& archive_class() const override {
        static const ArchiveClass k = framework::make_archive_class<List>("CSlopeMap", 1);
        return k;
    }
    void serialize(Archive& archive) override {
        const std::uint32_t count = archive.read_count();
        for (std::uint32_t i = 0; i < count; ++i) entries.push_back(archive.read_object());
    }
};

// A double, like a map entry.
struct Value : Serializable {
    double value = 0.0;
    const ArchiveClass& archive_class() const override {
        static const ArchiveClass k = framework::make_archive_class<Value>("CMapEntry", 1);
        return k;
    }
    void serialize(Archive& archive) override { archive.exchange(value); }
};

const framework::ClassRegistry& registry() {
    static const framework::ClassRegistry r = [] {
        framework::ClassRegistry made;
        made.add(Floats().archive_class());
        made.add(Named().archive_class());
        made.add(List().archive_class());
        made.add(Value().archive_class());
        return made;
    }();
    return r;
}

constexpr int kMaxRecordDepth = 64;

void read_record(Archive& archive, int depth) {
    if (depth > kMaxRecordDepth) return;
    archive.read_dword();                   // mode
    archive.read_dword();                   // serial
    if (archive.read_dword() == 0) return;  // written before
    archive.read_string();                  // item text
    archive.read_dword();                   // kind
    archive.read_string();                  // name
    const std::uint32_t panels = archive.read_count();
    for (std::uint32_t i = 0; i < panels; ++i) {
        archive.read_string();
        archive.read_object();
    }
    const std::uint32_t follow_ups = archive.read_dword();
    for (std::uint32_t i = 0; i < follow_ups && i < 2; ++i) read_record(archive, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Archive archive(std::vector<std::uint8_t>(data, data + size), registry());
    try {
        if (archive.read_dword() != 0) read_record(archive, 0);
    } catch (const framework::ArchiveError&) {
    }
    return 0;
}
