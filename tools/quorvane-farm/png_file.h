// Reading the renderer's PNG tiles (8-bit RGB, rows top first) through libpng. The joined picture
// is written by the renderer's own PNG writer, so that it is the same file a single render makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace farm {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // height rows of 3 × width bytes

    std::uint8_t* row(int y) { return rgb.data() + 3 * std::size_t(width) * std::size_t(y); }
    const std::uint8_t* row(int y) const { return rgb.data() + 3 * std::size_t(width) * std::size_t(y); }
};

// Reads a non-interlaced 8-bit RGB picture, as the renderer writes them. False with a message
// naming the file and the fault otherwise (not a PNG, cut short, damaged, another kind of
// picture, larger than the renderer ever writes); the picture is then unchanged.
bool read_png(const std::string& path, RgbPicture& picture, std::string& error);

// Writes the picture to the path (created or truncated) through the renderer's PNG writer and
// onto the disk. False with a message when it cannot; a half-written file may then be left, so
// callers write to a temporary name and rename it.
bool write_png(const std::string& path, const RgbPicture& picture, std::string& error);

}  // namespace farm
