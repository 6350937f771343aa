/*
 * Tests the PNG writer: the name check that picks PNG, output through the same open, write, finish
 * and close calls as BMP, and write_png on a whole buffer. Files written in a scratch directory
 * are read back with libpng's simplified API through decode, so rows are compared as RGB bytes
 * from the top. One test also requires the line-by-line route and a single write_png call to give
 * byte-identical files.
 */
#include "tracer/output/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "test_support.h"
#include "tracer/core/messages.h"
#include "tracer/output/bmp_writer.h"

namespace tracer {
namespace {

using tracer_test::read_file;
using tracer_test::ScratchDirectory;

// Decodes with libpng's own reader: width, height and red, green, blue bytes from the top.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Decoded decode(const char* path) {
    Decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // A file libpng cannot start reading leaves ok false and the size zero.
    if (!png_image_begin_read_from_file(&image, path)) return d;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so the format is set first. The row stride of 0 asks
    // for tightly packed rows.
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    d.ok = png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) != 0;
    d.width = int(image.width);
    d.height = int(image.height);
    return d;
}

TEST(PngWriter, NamesEndingInPngPickTheFormat) {
    struct Case {
        const char* name;
        bool png;
    };
    // Only a ".png" suffix counts, in any letter case. A bare "png", a later ".bmp" or an empty
    // name does not.
    const Case cases[] = {{"a.png", true}, {"dir/A.PNG", true}, {"x.Png", true}, {"a.bmp", false},
                          {"png", false},  {"a.png.bmp", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(is_png_name(c.name), c.png) << c.name;
}

TEST(PngWriter, LinesBecomeRowsFromTheTopWithTheBmpChannelRule) {
    ScratchDirectory dir;
    OutputImage* image = open_output_image("out.png", 3, 2);
    // Channels as the BMP writer turns them into bytes: floor(c × 255) modulo 256.
    const Colour top[3] = {{0.5f, 0.25f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f}};
    const Colour bottom[3] = {{0.1f, 0.2f, 0.3f, 0.0f, 0.0f}, {0.9f, 0.8f, 0.7f, 0.0f, 0.0f}, {0.004f, 0.996f, 0.5f, 0.0f, 0.0f}};
    write_output_line(image, top);
    write_output_line(image, bottom);
    finish_output_image(image);
    close_output_file(image);

    const Decoded d = decode("out.png");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    // Worked bytes: 0.1 × 255 = 25.5 gives 25, 0.3 × 255 = 76.5 gives 76, 0.7 × 255 = 178.5 gives
    // 178, 0.004 × 255 = 1.02 gives 1, and 0.996 × 255 = 253.98 gives 253.
    EXPECT_EQ(d.rgb, (std::vector<std::uint8_t>{127, 63, 255, 0, 0, 0, 255, 255, 255,  //
                                                25, 51, 76, 229, 204, 178, 1, 253, 127}));
}

TEST(PngWriter, AnUnfinishedPictureIsLeftEmptyAndAnUnopenableOneIsFatal) {
    ScratchDirectory dir;
    OutputImage* image = open_output_image("half.png", 4, 4);
    const Colour line[4] = {};
    write_output_line(image, line);
    // Only one of four lines was written, so finishing leaves the file empty.
    finish_output_image(image);  // three lines never came
    close_output_file(image);
    EXPECT_TRUE(read_file("half.png").empty());

    tracer_test::MessageRecorder recorder;
    EXPECT_THROW(open_output_image("/nonexistent-dir/x.png", 4, 4), RenderAbort);
    EXPECT_TRUE(recorder.contains("Cannot open output file.")) << recorder.all();
}

TEST(PngWriter, AWholePictureAndItsRowsOneByOneGiveTheSameFile) {
    ScratchDirectory dir;
    constexpr int kWidth = 37, kHeight = 23;
    std::vector<std::uint8_t> rgb(3 * kWidth * kHeight);
    // Any spread of byte values will do; the product is truncated to a byte.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i * 7919) >> 3);
    std::FILE* whole = std::fopen("whole.png", "wb");
    ASSERT_TRUE(write_png(whole, kWidth, kHeight, rgb.data()));
    std::fclose(whole);

    // Through the render's output image, a line at a time.
    OutputImage* image = open_output_image("lines.png", kWidth, kHeight);
    std::vector<Colour> line(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 3; ++k) line[std::size_t(x)][k] = (rgb[std::size_t(3 * (y * kWidth + x) + k)] + 0.5f) / 255.0f;
        write_output_line(image, line.data());
    }
    finish_output_image(image);
    close_output_file(image);
    // The two routes must agree byte for byte, not just in decoded pixels.
    EXPECT_EQ(read_file("lines.png"), read_file("whole.png"));
    const Decoded d = decode("lines.png");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgb, rgb);
}

TEST(PngWriter, AStreamThatCannotBeWrittenIsAFailure) {
    std::vector<std::uint8_t> rgb(3 * 64 * 64, 200);
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without buffering, the device's write error shows up inside write_png rather than at fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);  // every write reaches the device at once
    EXPECT_FALSE(write_png(full, 64, 64, rgb.data()));
    std::fclose(full);
    // A null stream, and a picture of zero width, must also fail.
    EXPECT_FALSE(write_png(nullptr, 4, 4, rgb.data()));
    std::FILE* fine = std::tmpfile();
    EXPECT_FALSE(write_png(fine, 0, 4, rgb.data()));
    std::fclose(fine);
}

}  // namespace
}  // namespace tracer
