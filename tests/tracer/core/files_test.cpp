/*
 * Checks input-file lookup: find_input_file tries the type's extensions before the bare name,
 * keeps a name with an extension as given and can report a missing file; open_input_file also
 * returns the path it found.
 */
#include "tracer/core/files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;
using tracer_test::ScratchDirectory;

// The temporary stream closes at the end of the statement, so the file is on disk before the next
// lookup.
void touch(const std::string& name) { std::ofstream(name) << "x"; }

TEST(InputFiles, ExtensionsOfTheTypeComeBeforeTheBareName) {
    ScratchDirectory dir;
    touch("image");
    touch("image.BMP");
    // Only "image" and "image.BMP" exist here, and the upper-case extension is taken ahead of the
    // bare name.
    EXPECT_EQ(find_input_file("image", kFileTypeBmp, false), "image.BMP");
    touch("image.bmp");
    // With both cases present the lower-case extension wins, so it is tried first.
    EXPECT_EQ(find_input_file("image", kFileTypeBmp, false), "image.bmp");
    std::filesystem::remove("image.bmp");
    std::filesystem::remove("image.BMP");
    EXPECT_EQ(find_input_file("image", kFileTypeBmp, false), "image");
}

TEST(InputFiles, FiveCharacterSuffixIsNotAnExtension) {
    ScratchDirectory dir;
    touch("photo.jpeg");
    touch("photo.jpeg.JPG");
    // ".jpeg" is five characters with its dot, so extensions are still appended and
    // "photo.jpeg.JPG" is found.
    EXPECT_EQ(find_input_file("photo.jpeg", kFileTypeJpeg, false), "photo.jpeg.JPG");
    touch("photo.jpg");
    // A name with an extension is taken as it is.
    EXPECT_EQ(find_input_file("photo.jpg", kFileTypeJpeg, false), "photo.jpg");
}

TEST(InputFiles, MissingFileIsReportedWithTheFirstExtension) {
    ScratchDirectory dir;
    MessageRecorder recorder;
    // Passing true reports the miss and names the type's first extension; the result is an empty
    // string.
    EXPECT_EQ(find_input_file("nothing", kFileTypeBmp, true), "");
    EXPECT_TRUE(recorder.contains("Could not find file 'nothing.bmp'")) << recorder.all();
    EXPECT_EQ(find_input_file("nothing", kFileTypeNone, true), "");
    EXPECT_TRUE(recorder.contains("Could not find file 'nothing'\n")) << recorder.all();
    std::string path;
    EXPECT_EQ(open_input_file("nothing", kFileTypeBmp, path, false), nullptr);
}

TEST(InputFiles, OpenReturnsTheFoundPath) {
    ScratchDirectory dir;
    touch("mesh.txt");
    std::string path;
    std::FILE* f = open_input_file("mesh", kFileTypeTxt, path, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(path, "mesh.txt");
    std::fclose(f);
}

}  // namespace
}  // namespace tracer
