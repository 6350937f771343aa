// PNG pictures as plain rows of samples, through libpng: read whole, write whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace farm {

// A picture as libpng stores it, without any conversion: the samples of each row packed as in
// the file (8 or 16 bits a sample, big-endian for 16), plus the ancillary chunks that say how to
// read the colours, so that a picture put together from tiles carries the same ones.
struct PngPicture {
    int width = 0;
    int height = 0;
    int bit_depth = 8;
    int colour_type = 2;  // PNG_COLOR_TYPE_RGB
    std::vector<std::uint8_t> samples;  // height rows of row_bytes()
    bool has_gamma = false;
    double gamma = 0.0;
    bool has_srgb = false;
    int srgb_intent = 0;
    std::vector<std::pair<std::string, std::string>> texts;  // key, text

    std::size_t row_bytes() const;
    std::uint8_t* row(int y) { return samples.data() + std::size_t(y) * row_bytes(); }
    const std::uint8_t* row(int y) const { return samples.data() + std::size_t(y) * row_bytes(); }
};

// Reads a non-interlaced grey, grey-alpha, RGB or RGBA picture; palette pictures and interlaced
// ones are refused, since no tile is written that way. False with a message naming the file and
// the fault when the file cannot be read; the picture is then unchanged.
bool read_png(const std::string& path, PngPicture& picture, std::string& error);

// Reads only the size; false with a message as read_png.
bool read_png_size(const std::string& path, int& width, int& height, std::string& error);

// Writes the picture to the path (which it creates or truncates). False with a message when it
// cannot; a half-written file may then be left, so callers write to a temporary name.
bool write_png(const std::string& path, const PngPicture& picture, std::string& error);

}  // namespace farm
