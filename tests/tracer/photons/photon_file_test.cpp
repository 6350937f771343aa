// Photon map files: what is written byte by byte, round trips, and damaged files refused
// without leaving photons or memory behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/photons/photon_file.h"
#include "tracer/photons/photon_map.h"

namespace tracer {
namespace {

using tracer_test::ScratchDirectory;

using Bytes = std::vector<unsigned char>;

void put_int(Bytes& out, std::int32_t v) {
    // Little-endian, two's complement, as the file stores its counts.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((std::uint32_t(v) >> (8 * i)) & 0xFF));
}

void put_float(Bytes& out, float f) {
    std::uint32_t bits;
    // A float goes into the file as its raw bit pattern.
    std::memcpy(&bits, &f, 4);
    put_int(out, std::int32_t(bits));
}

// One record as the format lays it out.
void put_record(Bytes& out, float x, float y, float z, std::uint8_t axis, std::uint8_t reserved = 0) {
    // A record is 20 bytes: three position floats, four colour bytes, the axis, elevation −5,
    // azimuth 100 and the reserved byte. Three records make 60 bytes.
    put_float(out, x);
    put_float(out, y);
    put_float(out, z);
    for (std::uint8_t b : {std::uint8_t(128), std::uint8_t(64), std::uint8_t(32), std::uint8_t(251)}) out.push_back(b);
    out.push_back(axis);
    out.push_back(static_cast<unsigned char>(std::int8_t(-5)));
    out.push_back(static_cast<unsigned char>(std::int8_t(100)));
    out.push_back(reserved);
}

void write_bytes(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Maps {
    PhotonMap surface, global, media;
    Maps() {
        init_photon_map(surface, 2);
        init_photon_map(global, 1);
        init_photon_map(media, 1);
    }
    ~Maps() {
        free_photon_map(surface);
        free_photon_map(global);
        free_photon_map(media);
    }
    bool read(const std::string& name, std::string& error) { return read_photon_file(name, surface, global, media, error); }
};

// A surface map of three photons and a media map of one, as a file holds them.
Bytes sample_file() {
    // 92 bytes in all: surface count 3, three records, global count 0, media count 1, one record.
    Bytes b;
    put_int(b, 3);
    put_record(b, 1.0f, 2.0f, 3.0f, 0);
    put_record(b, -1.5f, 0.25f, 8.0f, 1);
    put_record(b, 4.0f, -2.0f, 0.5f, 2);
    put_int(b, 0);
    put_int(b, 1);
    put_record(b, 0.5f, 0.5f, 0.5f, 0);
    return b;
}

TEST(PhotonFile, WritesTheCountsAndRecordsByteForByte) {
    ScratchDirectory dir;
    Maps maps;
    for (const auto& [x, y, z, axis] : {std::tuple{1.0f, 2.0f, 3.0f, 0}, std::tuple{-1.5f, 0.25f, 8.0f, 1},
                                         std::tuple{4.0f, -2.0f, 0.5f, 2}}) {
        Photon& p = add_photon(maps.surface);
        // The fields follow the record's order and match put_record byte for byte.
        p = Photon{{x, y, z}, {128, 64, 32, 251}, std::uint8_t(axis), -5, 100, 0};
        // Whatever the record holds in its reserved byte, the file gets 0.
        p.reserved = 0xAB;
    }
    add_photon(maps.media) = Photon{{0.5f, 0.5f, 0.5f}, {128, 64, 32, 251}, 0, -5, 100, 0};
    ASSERT_TRUE(write_photon_file("maps.ph", maps.surface, maps.global, maps.media));
    // The bytes must be the same as sample_file's, which has a reserved byte of 0.
    EXPECT_EQ(tracer_test::read_file(dir.path() / "maps.ph"), sample_file());
}

TEST(PhotonFile, ReadingGivesBackTheSamePhotonsInTheSameOrder) {
    ScratchDirectory dir;
    write_bytes("in.ph", sample_file());
    Maps maps;
    std::string error;
    ASSERT_TRUE(maps.read("in.ph", error)) << error;
    ASSERT_EQ(maps.surface.count, 3);
    EXPECT_EQ(maps.global.count, 0);
    ASSERT_EQ(maps.media.count, 1);
    const Photon& second = photon_at(maps.surface, 1);
    EXPECT_EQ(second.position[0], -1.5f);
    EXPECT_EQ(second.position[2], 8.0f);
    EXPECT_EQ(second.axis, 1);
    EXPECT_EQ(second.elevation, -5);
    EXPECT_EQ(second.azimuth, 100);
    EXPECT_EQ(unpack_photon_colour(second.colour).green, 0.5f);
    // And written again, the same bytes.
    ASSERT_TRUE(write_photon_file("out.ph", maps.surface, maps.global, maps.media));
    // Writing what was read gives back the original bytes, so nothing is lost or reordered.
    EXPECT_EQ(tracer_test::read_file(dir.path() / "out.ph"), sample_file());
}

TEST(PhotonFile, ShortFilesThatStillMakeSense) {
    ScratchDirectory dir;
    struct Case {
        const char* what;
        Bytes bytes;
        int surface;
    };
    Bytes only_zero;
    put_int(only_zero, 0);
    Bytes surface_only;
    put_int(surface_only, 1);
    put_record(surface_only, 1, 1, 1, 0);
    // A file may stop after the surface records, or even right after a zero surface count; the
    // missing maps read as empty.
    for (const Case& c : {Case{"only an empty surface count", only_zero, 0},
                          Case{"surface photons and nothing after", surface_only, 1}}) {
        write_bytes("short.ph", c.bytes);
        Maps maps;
        std::string error;
        EXPECT_TRUE(maps.read("short.ph", error)) << c.what << ": " << error;
        EXPECT_EQ(maps.surface.count, c.surface) << c.what;
        EXPECT_EQ(maps.global.count, 0) << c.what;
        EXPECT_EQ(maps.media.count, 0) << c.what;
    }
}

TEST(PhotonFile, DamagedFilesAreRefusedAndLeaveNothing) {
    ScratchDirectory dir;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    auto with_count = [](std::int32_t surface) {
        Bytes b;
        put_int(b, surface);
        put_record(b, 1, 1, 1, 0);
        return b;
    };
    Bytes bad_axis;
    put_int(bad_axis, 2);
    put_record(bad_axis, 1, 1, 1, 0);
    // The sample uses axes 0 to 2; the second record here has axis 3.
    put_record(bad_axis, 2, 2, 2, 3);
    Bytes stops_after_global;
    put_int(stops_after_global, 1);
    put_record(stops_after_global, 1, 1, 1, 0);
    put_int(stops_after_global, 1);
    put_record(stops_after_global, 1, 1, 1, 0);
    Bytes huge_media = sample_file();
    // Offset 4 + 60 + 4 is the media count, and filling it with 0x7F bytes makes it a huge
    // positive number.
    std::memset(huge_media.data() + 4 + 60 + 4, 0x7F, 4);
    const Case cases[] = {
        {"empty file", {}, "ends inside the surface photon count"},
        {"negative count", with_count(-1), "is negative"},
        {"huge count", with_count(0x7FFFFFFF), "larger than the records that follow"},
        {"count one too many", with_count(2), "larger than the records that follow"},
        {"split axis 3", bad_axis, "split axis 3"},
        {"no media count after global photons", stops_after_global, "ends inside the media photon count"},
        {"huge media count", huge_media, "larger than the records that follow"},
    };
    for (const Case& c : cases) {
        write_bytes("bad.ph", c.bytes);
        const AllocationStats before = allocation_stats();
        {
            Maps maps;
            std::string error;
            EXPECT_FALSE(maps.read("bad.ph", error)) << c.what;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
            // A refused file leaves all three maps empty.
            EXPECT_EQ(maps.surface.count + maps.global.count + maps.media.count, 0) << c.what;
        }
        // Measured after Maps is destroyed: a failed read must leave no more blocks allocated than
        // before it.
        EXPECT_EQ(allocation_stats().blocks, before.blocks) << c.what;
    }
    Maps maps;
    std::string error;
    EXPECT_FALSE(maps.read("no such file.ph", error));
}

TEST(PhotonFile, EveryTruncationIsRefusedOrReadsAsItsLeadingMaps) {
    ScratchDirectory dir;
    const Bytes whole = sample_file();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        write_bytes("cut.ph", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
        Maps maps;
        std::string error;
        const bool read = maps.read("cut.ph", error);
        // The only whole prefix: the three surface photons with nothing after them.
        EXPECT_EQ(read, size == 4 + 60) << size;
        if (!read) EXPECT_EQ(maps.surface.count + maps.global.count + maps.media.count, 0) << size;
    }
}

}  // namespace
}  // namespace tracer
