/*
 * Tests io::read_3ds_cameras on 3DS files that write_3ds builds from CameraSpec lists, and on
 * files that cannot load. The optional result holds a list, possibly empty, when the file loads,
 * and nothing for empty, text, missing, refused or cut-off files. The second group builds raw
 * chunk bytes by hand. It reads the same refused file 150 times and then checks that a good file
 * still loads, and it reads a valid file cut at every third byte offset.
 */
#include "io/three_ds_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "temp_dir.h"
#include "three_ds_writer.h"

namespace {

using test_files::CameraSpec;
using test_files::write_3ds;

TEST(ThreeDsReader, CamerasComeInListOrderWithTheirFields) {
    test_files::TempDir dir;
    const std::string path = dir.file("two.3ds");
    // The second camera has far range 0 and targets the origin, so zero fields must come back as
    // written too.
    const std::vector<CameraSpec> specs{
        {"CamA", {1, 2, 3}, {4, 6, 8}, 50.0f, 0.5f, 800.0f},
        {"CamB", {-10, 0, 5}, {0, 0, 0}, 30.0f, 2.0f, 0.0f},
    };
    write_3ds(path, specs);
    const auto cameras = io::read_3ds_cameras(path);
    ASSERT_TRUE(cameras.has_value());
    ASSERT_EQ(cameras->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The result must keep the order of the specs, checked index by index.
        const io::Camera3ds& c = (*cameras)[i];
        EXPECT_EQ(c.name, specs[i].name);
        EXPECT_EQ(c.position, specs[i].position);
        EXPECT_EQ(c.target, specs[i].target);
        EXPECT_FLOAT_EQ(c.field_of_view, specs[i].fov);
        EXPECT_FLOAT_EQ(c.near_range, specs[i].near_range);
        EXPECT_FLOAT_EQ(c.far_range, specs[i].far_range);
    }
}

TEST(ThreeDsReader, FileWithoutCamerasGivesNone) {
    test_files::TempDir dir;
    const std::string path = dir.file("none.3ds");
    write_3ds(path, {});
    const auto cameras = io::read_3ds_cameras(path);
    ASSERT_TRUE(cameras.has_value());
    EXPECT_TRUE(cameras->empty());
}

TEST(ThreeDsReader, FilesLib3dsCannotLoadGiveNothing) {
    test_files::TempDir dir;
    const std::string empty = dir.file("empty.3ds");
    std::ofstream{empty};
    const std::string text = dir.file("text.3ds");
    std::ofstream(text) << "this is not a 3D Studio file\n";
    for (const std::string& path : {empty, text, dir.file("missing.3ds")})
        EXPECT_FALSE(io::read_3ds_cameras(path).has_value()) << path;
}

}  // namespace

namespace {

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes only the first size bytes, so size must not exceed bytes.size().
void write_bytes(const std::string& path, const std::vector<char>& bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(size));
}

// lib3ds leaves a little of its state behind with every file it refuses, and aborts once it
// has gathered enough; refused files must never add up to that.
TEST(ThreeDsReader, ManyRefusedFilesInARowLeaveTheProgramStanding) {
    test_files::TempDir dir;
    const std::string path = dir.file("junk.3ds");
    // A main chunk holding an editor chunk holding a named object whose 80-byte name has no
    // terminating zero: lib3ds refuses it three chunk levels deep (a few dozen such files in one
    // process were enough to make it abort).
    auto chunk = [](std::uint16_t id, const std::vector<char>& body) {
        // size counts the 6-byte header (2-byte id, 4-byte length, both little-endian) plus the
        // body. The 80-byte name gives 86, the editor chunk 92 and the main chunk 98.
        const std::uint32_t size = std::uint32_t(body.size() + 6);
        std::vector<char> out{char(id & 0xFF), char(id >> 8)};
        for (int b = 0; b < 4; ++b) out.push_back(char(size >> (8 * b)));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    const std::vector<char> junk =
        chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, std::vector<char>(80, 'A'))));
    write_bytes(path, junk, junk.size());
    // Every one of the 150 reads must fail without ending the process.
    for (int i = 0; i < 150; ++i) ASSERT_FALSE(io::read_3ds_cameras(path).has_value()) << i;

    const std::string good = dir.file("good.3ds");
    // A good file read after all the refusals must still load in full.
    write_3ds(good, {{"Cam", {0, 0, 0}, {0, 1, 0}, 45.0f, 1.0f, 100.0f}});
    const auto cameras = io::read_3ds_cameras(good);
    ASSERT_TRUE(cameras.has_value());
    EXPECT_EQ(cameras->size(), 1u);
}

TEST(ThreeDsReader, FileCutAtAnyOffsetGivesNothingOrItsWholeCameras) {
    test_files::TempDir dir;
    const std::string whole = dir.file("whole.3ds");
    const std::vector<CameraSpec> specs{{"A", {1, 2, 3}, {0, 0, 0}, 40.0f, 1.0f, 90.0f},
                                        {"B", {4, 5, 6}, {0, 0, 1}, 60.0f, 2.0f, 80.0f}};
    write_3ds(whole, specs);
    const std::vector<char> bytes = file_bytes(whole);
    const std::string cut_path = dir.file("cut.3ds");
    // Cuts run from 0 bytes in steps of 3 and stop short of the whole file. Each cut either fails
    // or gives at most two cameras, named only A or B.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 3) {
        write_bytes(cut_path, bytes, cut);
        const auto cameras = io::read_3ds_cameras(cut_path);
        if (!cameras) continue;
        ASSERT_LE(cameras->size(), 2u) << cut;
        for (std::size_t i = 0; i < cameras->size(); ++i)
            EXPECT_TRUE((*cameras)[i].name == "A" || (*cameras)[i].name == "B") << cut;
    }
}

}  // namespace
