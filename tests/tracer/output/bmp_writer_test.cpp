/*
 * Tests the BMP writer by writing through open_output_image, write_output_line and
 * close_output_file in a scratch directory, then reading back the bytes. Little-endian helpers
 * decode the header fields. The tests check the 54-byte header and row stride, and that lines
 * written top first land in bottom-up file rows with padding. They also check that unwritten rows
 * keep the writer's marker bytes, that a line reaches the file before the close, and that open and
 * seek failures are reported through messages and RenderAbort.
 */
#include "tracer/output/bmp_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "test_support.h"
#include "tracer/core/messages.h"

namespace tracer {
namespace {

using tracer_test::read_file;
using tracer_test::ScratchDirectory;

std::uint32_t u32(const std::vector<unsigned char>& d, std::size_t at) {
    // Little-endian. The top byte is widened first, so shifting it by 24 cannot overflow a signed
    // int.
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | std::uint32_t(d[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<unsigned char>& d, std::size_t at) { return d[at] | d[at + 1] << 8; }

TEST(BmpWriter, HeaderFieldsAndStride) {
    struct Case {
        int width, height, stride, file_size;
    };
    // The stride is 3 × width rounded up to a multiple of 4, and the file size is 54 + stride ×
    // height. For example, width 5 gives 15 bytes, padded to 16, and 54 + 16 × 2 = 86; width 7
    // gives 21 bytes, padded to 24, and 54 + 24 × 3 = 126.
    const Case cases[] = {{5, 2, 16, 86}, {4, 4, 12, 102}, {1, 1, 4, 58}, {7, 3, 24, 126}};
    for (const Case& c : cases) {
        ScratchDirectory dir;
        EXPECT_EQ(bmp_row_stride(c.width), c.stride);
        // Opening and closing with no lines still gives a file of full size.
        close_output_file(open_output_image("out.bmp", c.width, c.height));
        const auto d = read_file("out.bmp");
        ASSERT_EQ(d.size(), std::size_t(c.file_size)) << c.width << "x" << c.height;
        EXPECT_EQ(d[0], 'B');
        EXPECT_EQ(d[1], 'M');
        EXPECT_EQ(u32(d, 2), std::uint32_t(c.file_size));
        EXPECT_EQ(u32(d, 6), 0u);
        // Pixel data offset 54, then a 40-byte info header, one plane, 24 bits per pixel and no
        // compression.
        EXPECT_EQ(u32(d, 10), 54u);
        EXPECT_EQ(u32(d, 14), 40u);
        EXPECT_EQ(u32(d, 18), std::uint32_t(c.width));
        EXPECT_EQ(u32(d, 22), std::uint32_t(c.height));
        EXPECT_EQ(u16(d, 26), 1);
        EXPECT_EQ(u16(d, 28), 24);
        EXPECT_EQ(u32(d, 30), 0u);
        EXPECT_EQ(u32(d, 34), std::uint32_t(c.stride * c.height));
        for (std::size_t i = 38; i < 54; ++i) EXPECT_EQ(d[i], 0) << i;
    }
}

TEST(BmpWriter, LinesLandTopDownWithPaddingAndUnwrittenRowsKeepTheMarker) {
    ScratchDirectory dir;
    OutputImage* image = open_output_image("out.bmp", 5, 10);
    Colour line[5];
    // Red 0.5, green 0.25, blue 1.0: the file stores them as blue, green, red.
    for (int x = 0; x < 5; ++x) line[x] = {0.5f, 0.25f, 1.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k) write_output_line(image, line);
    close_output_file(image);

    const auto d = read_file("out.bmp");
    const int stride = 16;
    auto row = [&](int file_row) { return 54 + file_row * stride; };
    // The first line written is the top image row, stored last in the bottom-up file.
    for (int file_row = 9; file_row >= 7; --file_row) {
        EXPECT_EQ(d[row(file_row)], 255);      // blue
        EXPECT_EQ(d[row(file_row) + 1], 63);   // green: floor(0.25 × 255)
        EXPECT_EQ(d[row(file_row) + 2], 127);  // red: floor(0.5 × 255)
        // Five pixels take 15 bytes, so byte 15 of the 16-byte row is the padding.
        EXPECT_EQ(d[row(file_row) + 15], 0);   // one padding byte
    }
    for (int file_row = 0; file_row < 7; ++file_row) {
        // Rows never written start with the marker bytes, and the rest of the row stays zero.
        EXPECT_EQ(d[row(file_row)], 21) << file_row;
        EXPECT_EQ(d[row(file_row) + 1], 5);
        EXPECT_EQ(d[row(file_row) + 2], 117);
        for (int i = 3; i < stride; ++i) EXPECT_EQ(d[row(file_row) + i], 0);
    }
}

// A picture wider and taller than the writer's blocks of marker rows: every row still starts
// with the marker, and a line is in the file as soon as it is written, before the close.
TEST(BmpWriter, BigPicturesAreMarkedThroughoutAndLinesReachTheFileAtOnce) {
    ScratchDirectory dir;
    // 4001 × 3 = 12003 bytes per row, padded to a stride of 12004.
    const int width = 4001, height = 300;
    const std::size_t stride = std::size_t(bmp_row_stride(width));
    OutputImage* image = open_output_image("big.bmp", width, height);
    std::vector<Colour> line(std::size_t(width), Colour{1.0f, 1.0f, 1.0f, 0.0f, 0.0f});
    write_output_line(image, line.data());
    // The file is read while the image is still open, so the written line must already be there.
    const auto d = read_file("big.bmp");
    ASSERT_EQ(d.size(), 54 + stride * height);
    for (int file_row = 0; file_row < height - 1; ++file_row) {
        const std::size_t at = 54 + std::size_t(file_row) * stride;
        ASSERT_EQ(d[at], 21) << file_row;
        ASSERT_EQ(d[at + 1], 5) << file_row;
        ASSERT_EQ(d[at + 2], 117) << file_row;
        ASSERT_EQ(d[at + 3], 0) << file_row;
    }
    const std::size_t top = 54 + std::size_t(height - 1) * stride;
    EXPECT_EQ(d[top], 255);
    // The last data byte of the top row is at 3 × width − 1, and the single padding byte follows
    // it.
    EXPECT_EQ(d[top + 3 * std::size_t(width) - 1], 255);
    EXPECT_EQ(d[top + 3 * std::size_t(width)], 0);  // padding
    close_output_file(image);
}

TEST(BmpWriter, AFileThatCannotBePositionedIsASeekError) {
    ScratchDirectory dir;
    // A FIFO cannot be positioned, so the writer's seek for the first line fails.
    ASSERT_EQ(mkfifo("pipe.bmp", 0600), 0);
    // A reader, so that opening the pipe for writing does not wait; the header and the one
    // marker row fit in the pipe.
    const int reader = open("pipe.bmp", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OutputImage* image = open_output_image("pipe.bmp", 1, 1);
    tracer_test::MessageRecorder recorder;
    const Colour line[1] = {};
    // The failed seek is reported as a message and ends the render with RenderAbort.
    EXPECT_THROW(write_output_line(image, line), RenderAbort);
    EXPECT_TRUE(recorder.contains("Error seeking in BMP image.")) << recorder.all();
    close_output_file(image);
    close(reader);
}

TEST(BmpWriter, UnopenableFileIsAFatalError) {
    tracer_test::MessageRecorder recorder;
    EXPECT_THROW(open_output_image("/nonexistent-dir/x.bmp", 4, 4), RenderAbort);
    EXPECT_TRUE(recorder.contains("Cannot open output file.")) << recorder.all();
}

TEST(BmpWriter, OutputNameIsDotBmpInTheWorkingDirectory) {
    ScratchDirectory dir;
    const OutputName name = build_output_name();
    EXPECT_EQ(name.name, ".bmp");
    // Both sides are made canonical, so a scratch path reached through a link still compares
    // equal.
    EXPECT_EQ(std::filesystem::path(name.path), std::filesystem::canonical(dir.path()) / ".bmp");
}

}  // namespace
}  // namespace tracer
