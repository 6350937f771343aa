/*
 * Builds BMP files byte by byte and checks what read_bmp makes of them: the palette and colour
 * count, palette indices per row with the top row first, 24-bit colour planes, top-down and
 * run-length data, and the message for each refused file. InfoBmp writes files with an info header
 * of 40 bytes or more, and core_bmp writes files with the 12-byte core header. The BmpRead fixture
 * writes "test.bmp" and reads it into an image it creates at construction and releases after each
 * test. A refused read must throw RenderAbort, leave the image with no indices or colours, and
 * leave the allocation block count as it was.
 */
#include "tracer/images/bmp_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;
using tracer_test::ScratchDirectory;
using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

// Little-endian order: 0x1234 becomes the bytes 0x34, 0x12.
void put16(Bytes& d, unsigned v) {
    d.push_back(std::uint8_t(v));
    d.push_back(std::uint8_t(v >> 8));
}
// The low half goes first, so 2835 (0x0B13) becomes 0x13, 0x0B, 0, 0.
void put32(Bytes& d, std::uint32_t v) {
    put16(d, v & 0xFFFF);
    put16(d, v >> 16);
}

// A BMP file with a 40-byte (or longer) info header, 4-byte palette entries and the pixel
// data right behind the palette unless a gap is asked for.
struct InfoBmp {
    // The fields are signed, so a negative height can be written for a top-down file.
    std::int32_t width = 1, height = 1;
    int planes = 1, bits = 8;
    std::uint32_t compression = 0;
    // Left at 0, the palette size comes from the depth: the tests expect 2 colours for 1 bit and
    // 256 for 8 bits.
    std::uint32_t colours_used = 0;
    // Bytes past the 40 written fields are filled with 0xEE, and the reader must skip them by this
    // size.
    std::uint32_t header_size = 40;
    std::vector<Rgb> palette;  // red, green, blue
    Bytes pixels;
    int gap = 0;                             // bytes between palette and pixels
    std::int64_t offset_override = -1;       // pixel-data offset written instead of the real one
    std::int64_t header_size_override = -1;  // header size written instead of the real one

    Bytes bytes() const {
        Bytes d{'B', 'M'};
        // The offset is the 14-byte file header, the info header, 4 bytes per palette entry, then
        // the gap. For example, a 108-byte header, 2 colours and a gap of 6 give 14 + 108 + 8 + 6
        // = 136.
        const std::uint32_t offset = 14 + header_size + 4 * std::uint32_t(palette.size()) + gap;
        // The file-size field holds everything up to the pixels plus the pixels.
        put32(d, offset + std::uint32_t(pixels.size()));
        put32(d, 0);
        put32(d, offset_override >= 0 ? std::uint32_t(offset_override) : offset);
        put32(d, header_size_override >= 0 ? std::uint32_t(header_size_override) : header_size);
        put32(d, std::uint32_t(width));
        put32(d, std::uint32_t(height));
        put16(d, planes);
        put16(d, bits);
        put32(d, compression);
        // These are the image-size field, then the horizontal and vertical resolution, colours
        // used and important colours.
        put32(d, std::uint32_t(pixels.size()));
        put32(d, 2835);
        put32(d, 2835);
        put32(d, colours_used);
        put32(d, 0);
        // Pads the header out to header_size. header_size_override changes only the stored field,
        // not the number of bytes written.
        d.resize(d.size() + (header_size - 40), 0xEE);
        // Entries are stored as blue, green, red and a zero byte, the reverse of Rgb's order.
        for (const Rgb& c : palette) d.insert(d.end(), {c[2], c[1], c[0], 0});
        d.resize(d.size() + gap, 0xEE);
        d.insert(d.end(), pixels.begin(), pixels.end());
        return d;
    }
};

// A BMP file with the 12-byte core header and 3-byte palette entries.
Bytes core_bmp(int width, int height, int bits, const std::vector<Rgb>& palette,
               const Bytes& pixels) {
    Bytes d{'B', 'M'};
    // There is no gap or override here, so the pixels start right after 3 bytes per entry. For
    // example, 3 entries give 14 + 12 + 9 = 35.
    const std::uint32_t offset = 14 + 12 + 3 * std::uint32_t(palette.size());
    put32(d, offset + std::uint32_t(pixels.size()));
    put32(d, 0);
    put32(d, offset);
    put32(d, 12);
    // Width and height are 16-bit in the core header, and this header has no compression or
    // colour-count fields.
    put16(d, width);
    put16(d, height);
    put16(d, 1);
    put16(d, bits);
    for (const Rgb& c : palette) d.insert(d.end(), {c[2], c[1], c[0]});
    d.insert(d.end(), pixels.begin(), pixels.end());
    return d;
}

void write_file(const std::string& name, const Bytes& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Entry i is (10i, 10i + 1, 10i + 2), kept to 8 bits, so an index can be checked through its
// colour. For example, entry 20 has red 200 and blue 202.
std::vector<Rgb> grey_palette(int count) {
    std::vector<Rgb> p;
    for (int i = 0; i < count; ++i)
        p.push_back({std::uint8_t(i * 10), std::uint8_t(i * 10 + 1), std::uint8_t(i * 10 + 2)});
    return p;
}

// Loads the bytes as "test.bmp"; the image is owned by the fixture.
class BmpRead : public ::testing::Test {
protected:
    void TearDown() override { release_image(image_); }

    // The bare name "test" is passed, so the reader's lookup must add the .bmp extension.
    Image& load(const Bytes& bytes) {
        write_file("test.bmp", bytes);
        read_bmp(*image_, "test");
        return *image_;
    }

    // Palette indices of the image, top row first.
    std::vector<std::vector<int>> indices() const {
        // The row count follows image_->height, which is positive even for a top-down file.
        std::vector<std::vector<int>> out(image_->height);
        for (int y = 0; y < image_->height; ++y)
            for (int x = 0; x < image_->width; ++x) out[y].push_back(image_->rows.indices[y][x]);
        return out;
    }

    ScratchDirectory dir_;
    // The image is created with the fixture and released in TearDown, so tests that load several
    // files reuse this one image.
    Image* image_ = create_image();
};

TEST_F(BmpRead, OneBitRowsArePaddedTo32BitsAndReadMostSignificantBitFirst) {
    // 35 pixels: 5 bytes of bits and 3 bytes of padding per row.
    InfoBmp bmp;
    bmp.width = 35;
    bmp.height = 2;
    bmp.bits = 1;
    bmp.palette = {{0, 0, 0}, {255, 128, 1}};
    // Bit 7 of a byte is the leftmost pixel. 0x80 in byte 0 is pixel 0, 0x20 in byte 4 is pixel 32
    // + 2 = 34, and 0xC0 in byte 4 is pixels 32 and 33. The bottom row is stored first.
    bmp.pixels = {
        0x80, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xFF, 0xFF,  // bottom row: pixels 0 and 34
        0x40, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0xFF,  // top row: pixels 1, 32 and 33
    };
    const Image& image = load(bmp.bytes());
    ASSERT_EQ(image.width, 35);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.real_width, 35.0);
    EXPECT_EQ(image.colour_count, 2);
    EXPECT_EQ(image.colour_map[1].red, 255);
    EXPECT_EQ(image.colour_map[1].green, 128);
    EXPECT_EQ(image.colour_map[1].blue, 1);
    const auto rows = indices();
    for (int x = 0; x < 35; ++x) {
        EXPECT_EQ(rows[0][x], x == 1 || x == 32 || x == 33 ? 1 : 0) << x;
        EXPECT_EQ(rows[1][x], x == 0 || x == 34 ? 1 : 0) << x;
    }
}

TEST_F(BmpRead, FourAndEightBitRowsAreReadBottomUp) {
    InfoBmp four;
    four.width = 3;
    four.height = 2;
    four.bits = 4;
    four.palette = grey_palette(16);
    // Pixels are read high nibble first, bottom row first: 0x12, 0x30 give 1, 2, 3 on the lower
    // row. Three pixels take 2 bytes, padded to 4.
    four.pixels = {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0};
    load(four.bytes());
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{10, 11, 12}, {1, 2, 3}}));

    InfoBmp eight;
    eight.width = 5;
    eight.height = 2;
    eight.palette = grey_palette(256);
    // Five 1-byte pixels per row are padded to 8, and the second stored row is the top one.
    eight.pixels = {1, 2, 3, 4, 5, 0, 0, 0, 200, 201, 202, 203, 255, 0, 0, 0};
    load(eight.bytes());
    EXPECT_EQ(indices(),
              (std::vector<std::vector<int>>{{200, 201, 202, 203, 255}, {1, 2, 3, 4, 5}}));
    EXPECT_EQ(image_->colour_count, 256);
    // Entry 20 holds (200, 201, 202), which shows all 256 palette entries were read.
    EXPECT_EQ(image_->colour_map[20].red, 200);
    EXPECT_EQ(image_->colour_map[20].blue, 202);
}

TEST_F(BmpRead, ColoursUsedSetsThePaletteSize) {
    InfoBmp bmp;
    bmp.width = 2;
    bmp.colours_used = 3;
    bmp.palette = grey_palette(3);
    // Height stays 1: two pixels, padded to 4 bytes.
    bmp.pixels = {2, 1, 0, 0};
    load(bmp.bytes());
    EXPECT_EQ(image_->colour_count, 3);
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{2, 1}}));
}

TEST_F(BmpRead, TwentyFourBitPixelsFillColourPlanesWithoutAlpha) {
    InfoBmp bmp;
    bmp.width = 2;
    bmp.height = 2;
    bmp.bits = 24;
    // Blue, green, red per pixel; 6 bytes and 2 of padding per row.
    bmp.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    const Image& image = load(bmp.bytes());
    ASSERT_EQ(image_kind(image), ImageKind::Colour8);
    // A 24-bit image has no palette, so the colour map stays null and the count stays 0.
    EXPECT_EQ(image.colour_map, nullptr);
    EXPECT_EQ(image.colour_count, 0);
    const ImageLine& top = image.rows.lines[0];
    const ImageLine& bottom = image.rows.lines[1];
    EXPECT_EQ(top.alpha, nullptr);
    // The top row is the second one stored, with bytes 7, 8, 9 read as blue, green, red.
    EXPECT_EQ((std::array<int, 3>{top.red[0], top.green[0], top.blue[0]}),
              (std::array<int, 3>{9, 8, 7}));
    EXPECT_EQ((std::array<int, 3>{top.red[1], top.green[1], top.blue[1]}),
              (std::array<int, 3>{12, 11, 10}));
    EXPECT_EQ((std::array<int, 3>{bottom.red[0], bottom.green[0], bottom.blue[0]}),
              (std::array<int, 3>{3, 2, 1}));
    EXPECT_EQ((std::array<int, 3>{bottom.red[1], bottom.green[1], bottom.blue[1]}),
              (std::array<int, 3>{6, 5, 4}));
}

TEST_F(BmpRead, CoreHeaderFilesUseThreeBytePaletteEntries) {
    std::vector<Rgb> palette = grey_palette(256);
    palette[1] = {40, 50, 60};
    // Width 3 at 8 bits takes 3 bytes, padded to 4.
    load(core_bmp(3, 1, 8, palette, {1, 0, 1, 0}));
    EXPECT_EQ(image_->colour_count, 256);
    EXPECT_EQ(image_->colour_map[1].red, 40);
    EXPECT_EQ(image_->colour_map[1].green, 50);
    EXPECT_EQ(image_->colour_map[1].blue, 60);
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{1, 0, 1}}));
}

TEST_F(BmpRead, TopDownFilesStoreTheTopRowFirst) {
    // A negative height: the same bytes as a bottom-up file, rows taken in the other order.
    InfoBmp eight;
    eight.width = 2;
    eight.height = -3;
    eight.palette = grey_palette(256);
    eight.pixels = {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0};
    load(eight.bytes());
    // A height of -3 is stored as 3.
    ASSERT_EQ(image_->height, 3);
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5, 6}}));

    InfoBmp one;
    one.width = 3;
    one.height = -2;
    one.bits = 1;
    one.palette = grey_palette(2);
    // 0xA0 sets bits 7 and 5, which are pixels 0 and 2; 0x40 sets pixel 1.
    one.pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    load(one.bytes());
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{1, 0, 1}, {0, 1, 0}}));

    InfoBmp rgb;
    rgb.width = 1;
    rgb.height = -2;
    rgb.bits = 24;
    rgb.pixels = {30, 20, 10, 0, 60, 50, 40, 0};  // blue, green, red; rows padded to 4 bytes
    load(rgb.bytes());
    EXPECT_EQ(image_->rows.lines[0].red[0], 10);
    EXPECT_EQ(image_->rows.lines[1].red[0], 40);
    EXPECT_EQ(image_->rows.lines[1].blue[0], 60);
}

TEST_F(BmpRead, CoreHeaderPaletteEndsWhereThePixelDataStarts) {
    // An 8-bit core file implies 256 entries, but this one stores 3 before its pixel offset.
    load(core_bmp(3, 1, 8, grey_palette(3), {2, 0, 1, 0}));
    EXPECT_EQ(image_->colour_count, 3);
    EXPECT_EQ(image_->colour_map[2].red, 20);
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{2, 0, 1}}));
}

TEST_F(BmpRead, ColoursBeyondWhatTheDepthIndexesAreDropped) {
    // A 1-bit file declaring 4 colours: the first 2 are kept, the pixels are found after all 4,
    // by the pixel offset or, without one, behind the declared palette.
    for (const std::int64_t offset : {std::int64_t(-1), std::int64_t(0)}) {
        InfoBmp bmp;
        bmp.width = 2;
        bmp.bits = 1;
        bmp.colours_used = 4;
        bmp.palette = grey_palette(4);
        // 0x40 sets the second pixel, index 1.
        bmp.pixels = {0x40, 0, 0, 0};
        // -1 writes the true offset, after all 4 entries. 0 leaves the reader to place the pixels
        // itself.
        bmp.offset_override = offset;
        load(bmp.bytes());
        EXPECT_EQ(image_->colour_count, 2) << offset;
        EXPECT_EQ(image_->colour_map[1].red, 10) << offset;
        EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{0, 1}})) << offset;
    }
}

TEST_F(BmpRead, CoreHeaderTwentyFourBit) {
    // A 256-entry palette would be required by an 8-bit core file; 24-bit has none.
    load(core_bmp(1, 1, 24, {}, {30, 20, 10, 0}));
    EXPECT_EQ(image_->rows.lines[0].red[0], 10);
    EXPECT_EQ(image_->rows.lines[0].blue[0], 30);
}

TEST_F(BmpRead, LongerHeadersAndGapsBeforeThePixelsAreSkipped) {
    InfoBmp bmp;
    bmp.header_size = 108;
    bmp.width = 2;
    bmp.colours_used = 2;
    bmp.palette = grey_palette(2);
    bmp.gap = 6;
    bmp.pixels = {1, 0, 0, 0};
    // The offset field says 136, so the 68 filler bytes of the header and the 6-byte gap are
    // skipped.
    load(bmp.bytes());
    EXPECT_EQ(image_->colour_map[1].red, 10);
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{1, 0}}));
}

TEST_F(BmpRead, ZeroPixelOffsetReadsRightAfterThePalette) {
    InfoBmp bmp;
    bmp.width = 2;
    bmp.colours_used = 2;
    bmp.palette = grey_palette(2);
    bmp.pixels = {0, 1, 0, 0};
    // With the offset field at 0, the pixels are expected right behind the 2 declared entries.
    bmp.offset_override = 0;
    load(bmp.bytes());
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{{0, 1}}));
}

TEST_F(BmpRead, EightBitRunLengthWithDeltaAndAbsoluteRuns) {
    InfoBmp bmp;
    bmp.width = 6;
    bmp.height = 3;
    bmp.compression = 1;
    bmp.colours_used = 16;
    bmp.palette = grey_palette(16);
    // Trace: 3, 7 fills x 0-2 of the bottom row. The absolute run writes 1, 2, 3 at x 3-5, and a
    // zero pads it to an even length. End of line moves to the middle row. The delta moves 2 right
    // and 1 up, to the top row at x 2. Nine fives fill x 2-5, and the rest is dropped. The middle
    // row is never written and reads as 0.
    bmp.pixels = {
        3, 7,              // bottom row: three 7s
        0, 3, 1, 2, 3, 0,  // absolute run of 3, padded to 4 bytes
        0, 0,              // end of line
        0, 2, 2, 1,        // delta: 2 right, 1 up (to the top row, x 2)
        9, 5,              // run past the right edge: the rest is dropped
        0, 0,              // end of line (above the image: nothing more is stored)
        4, 9, 0, 1,        // end of bitmap
    };
    load(bmp.bytes());
    EXPECT_EQ(indices(), (std::vector<std::vector<int>>{
                             {0, 0, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0}, {7, 7, 7, 1, 2, 3}}));
}

TEST_F(BmpRead, FourBitRunLengthAlternatesNibbles) {
    InfoBmp bmp;
    bmp.width = 7;
    bmp.height = 2;
    bmp.bits = 4;
    bmp.compression = 2;
    bmp.palette = grey_palette(16);
    // 5, 0x12 repeats the two nibbles, high then low: 1, 2, 1, 2, 1. The delta leaves x 5 and 6 of
    // the bottom row at 0. On the top row, 0x34, 0x56, 0x70 give 3 to 7, and 2, 0xEF gives 14, 15.
    bmp.pixels = {
        5, 0x12,                       // 1 2 1 2 1
        0, 2,    1,    0,              // delta 1 right
        0, 0,                          // end of line
        0, 5,    0x34, 0x56, 0x70, 0,  // absolute run of 5 nibbles in 3 bytes, padded to 4
        2, 0xEF,                       // E F
        0, 1,
    };
    load(bmp.bytes());
    EXPECT_EQ(indices(),
              (std::vector<std::vector<int>>{{3, 4, 5, 6, 7, 14, 15}, {1, 2, 1, 2, 1, 0, 0}}));
}

TEST_F(BmpRead, AFileReadAgainReplacesThePixels) {
    InfoBmp bmp;
    bmp.width = 2;
    bmp.palette = grey_palette(256);
    bmp.pixels = {1, 2, 0, 0};
    load(bmp.bytes());
    const AllocationStats after_first = allocation_stats();
    load(bmp.bytes());
    // The second read leaves the block count unchanged, so what the first read allocated is
    // released or reused.
    EXPECT_EQ(allocation_stats().blocks, after_first.blocks);
}

TEST_F(BmpRead, ProjectionSettingsSurviveTheRead) {
    image_->map_type = kSphericalMap;
    image_->once = 1;
    image_->format_flags = 0x824 | kImage16BitFlag;
    InfoBmp bmp;
    bmp.bits = 24;
    bmp.pixels = {1, 2, 3, 0};
    load(bmp.bytes());
    // The projection fields set before the read come back unchanged.
    EXPECT_EQ(image_->map_type, kSphericalMap);
    EXPECT_EQ(image_->once, 1);
    // The samples read are 8-bit whatever had been set.
    EXPECT_EQ(image_->format_flags, 0x824u);
}

// Every refused file ends the render with its message and leaves nothing allocated.
TEST(BmpReadRefusal, BadFilesAreRefusedWithTheirMessage) {
    // These are the message texts as the reader prints them; each case must find its text followed
    // by a newline.
    const std::string kOpen = "Error opening BMP image.";
    const std::string kMagic = "Error reading magic number of BMP image.";
    const std::string kData = "Error reading data from BMP image.";
    const std::string kIndex = "Invalid BMP image (palette index out of range).";
    // Builds the size message; for example, size(0, 2) gives "Invalid BMP image (width=0
    // height=2)."
    auto size = [](int width, int height) {
        return "Invalid BMP image (width=" + std::to_string(width) + " height=" + std::to_string(height) + ").";
    };
    auto invalid = [](int depth, int planes, int compression) {
        return "Invalid BMP image (depth=" + std::to_string(depth) +
               " planes=" + std::to_string(planes) + " compression=" + std::to_string(compression) +
               ").";
    };
    // Makes a valid 2x2 8-bit file with 256 entries, which change then edits. The file is 14 + 40
    // + 1024 + 8 = 1086 bytes.
    auto eight_bit = [](auto change) {
        InfoBmp bmp;
        bmp.width = 2;
        bmp.height = 2;
        bmp.palette = grey_palette(256);
        bmp.pixels = {0, 1, 0, 0, 2, 3, 0, 0};
        change(bmp);
        return bmp.bytes();
    };
    // Makes a 4x2 run-length file with 4 colours, using compression 1 for 8-bit data and 2 for
    // 4-bit data.
    auto rle = [](int bits, Bytes pixels) {
        InfoBmp bmp;
        bmp.width = 4;
        bmp.height = 2;
        bmp.bits = bits;
        bmp.compression = bits == 8 ? 1 : 2;
        bmp.colours_used = 4;
        bmp.palette = grey_palette(4);
        bmp.pixels = std::move(pixels);
        return bmp.bytes();
    };
    // Prefixes of this file make the truncation cases: 30 bytes ends inside the info header (bytes
    // 14 to 53), and 300 ends inside the palette (bytes 54 to 1077).
    const Bytes good = eight_bit([](InfoBmp&) {});

    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty file", {}, kMagic},
        {"one byte", {'B'}, kMagic},
        {"wrong magic", {'M', 'B', 0, 0}, kMagic},
        {"cut in the file header", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9}, kData},
        {"cut in the info header", Bytes(good.begin(), good.begin() + 30), kData},
        {"cut in the palette", Bytes(good.begin(), good.begin() + 300), kData},
        {"cut in the pixels", Bytes(good.begin(), good.end() - 1), kData},
        {"header size below 40", eight_bit([](InfoBmp& b) { b.header_size_override = 20; }), kData},
        {"header size beyond the file",
         eight_bit([](InfoBmp& b) { b.header_size_override = 0x7FFFFFF0; }), kData},
        {"pixel offset beyond the file",
         eight_bit([](InfoBmp& b) { b.offset_override = 0x7FFFFFF0; }), kData},
        {"two planes", eight_bit([](InfoBmp& b) { b.planes = 2; }), invalid(8, 2, 0)},
        {"16-bit depth", eight_bit([](InfoBmp& b) { b.bits = 16; }), invalid(16, 1, 0)},
        {"32-bit depth", eight_bit([](InfoBmp& b) { b.bits = 32; }), invalid(32, 1, 0)},
        {"8-bit with 4-bit run length", eight_bit([](InfoBmp& b) { b.compression = 2; }),
         invalid(8, 1, 2)},
        {"4-bit with 8-bit run length", eight_bit([](InfoBmp& b) {
             b.bits = 4;
             b.compression = 1;
         }),
         invalid(4, 1, 1)},
        {"compressed 24-bit", eight_bit([](InfoBmp& b) {
             b.bits = 24;
             b.compression = 1;
         }),
         invalid(24, 1, 1)},
        {"bit fields", eight_bit([](InfoBmp& b) { b.compression = 3; }), invalid(8, 1, 3)},
        {"zero width", eight_bit([](InfoBmp& b) { b.width = 0; }), size(0, 2)},
        {"zero height", eight_bit([](InfoBmp& b) { b.height = 0; }), size(2, 0)},
        {"negative width", eight_bit([](InfoBmp& b) { b.width = -2; }), size(-2, 2)},
        {"top-down height beyond the maximum", eight_bit([](InfoBmp& b) { b.height = -70000; }),
         size(2, -70000)},
        {"top-down run length", eight_bit([](InfoBmp& b) {
             // The negative height together with compression 1 makes this a top-down run-length
             // file, which has its own message.
             b.height = -2;
             b.compression = 1;
         }),
         "Invalid BMP image (top-down RLE)."},
        {"side beyond the maximum", eight_bit([](InfoBmp& b) {
             // A width of 100000 exceeds the side limit with a height of only 1.
             b.width = 100000;
             b.height = 1;
         }),
         size(100000, 1)},
        {"pixel count beyond the maximum", eight_bit([](InfoBmp& b) {
             // Each side fits in 16 bits, but the pixel count is refused.
             b.width = 65535;
             b.height = 65535;
         }),
         size(65535, 65535)},
        {"size larger than the data", eight_bit([](InfoBmp& b) {
             // This size is within the limits, but 4000 rows of 4000 bytes face 8 pixel bytes in
             // the file, so the refusal is a data error.
             b.width = 4000;
             b.height = 4000;
         }),
         kData},
        {"more colours declared than the file holds", eight_bit([](InfoBmp& b) {
             // With offset 0, the palette is read up to the declared count, which runs past the
             // end of the file.
             b.colours_used = 0x40000000;
             b.offset_override = 0;
         }),
         kData},
        {"palette index beyond the colour count", eight_bit([](InfoBmp& b) {
             // There are only two entries, so pixel values 2 and 3 are out of range.
             b.colours_used = 2;
             b.palette.resize(2);
         }),
         kIndex},
        {"index beyond a core palette cut short by the pixel data",
         core_bmp(3, 1, 8, grey_palette(2), {2, 0, 1, 0}), kIndex},
        {"1-bit index beyond a one-colour palette", eight_bit([](InfoBmp& b) {
             // 0x40 sets pixel 1 of the bottom row to index 1, but only index 0 is defined.
             b.bits = 1;
             b.colours_used = 1;
             b.palette.resize(1);
             b.pixels = {0x40, 0, 0, 0, 0, 0, 0, 0};
         }),
         kIndex},
        {"run-length index beyond the colour count", rle(8, {2, 9, 0, 1}), kIndex},
        {"absolute run index beyond the colour count", rle(4, {0, 3, 0x0F, 0, 0, 1}), kIndex},
        {"run length without end of bitmap", rle(8, {2, 1, 0, 0, 2, 1}), kData},
        {"run cut before its value", rle(8, {2}), kData},
        {"absolute run cut short", rle(8, {0, 4, 1, 2}), kData},
        {"delta cut short", rle(4, {0, 2, 1}), kData},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        write_file("bad.bmp", c.bytes);
        // The count is taken before create_image, so the image must be released before the count
        // can match.
        const long blocks_before = allocation_stats().blocks;
        Image* image = create_image();
        {
            MessageRecorder recorder;
            // The name already has an extension, so it is read as given.
            EXPECT_THROW(read_bmp(*image, "bad.bmp"), RenderAbort) << c.what;
            EXPECT_TRUE(recorder.contains(c.message + "\n")) << c.what << ": " << recorder.all();
        }
        EXPECT_EQ(image->rows.indices, nullptr) << c.what;
        EXPECT_EQ(image->colour_map, nullptr) << c.what;
        EXPECT_EQ(image->colour_count, 0) << c.what;
        release_image(image);
        EXPECT_EQ(allocation_stats().blocks, blocks_before) << c.what;
    }
}

TEST(BmpReadRefusal, MissingFileCannotBeOpened) {
    ScratchDirectory dir;
    Image* image = create_image();
    MessageRecorder recorder;
    // The lookup reports the miss as absent.bmp, then the reader gives its own opening error.
    EXPECT_THROW(read_bmp(*image, "absent"), RenderAbort);
    EXPECT_TRUE(recorder.contains("Could not find file 'absent.bmp'")) << recorder.all();
    EXPECT_TRUE(recorder.contains("Error opening BMP image.\n")) << recorder.all();
    release_image(image);
}

}  // namespace
}  // namespace tracer
