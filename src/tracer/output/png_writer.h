#pragma once
// PNG pictures through libpng: 8-bit RGB, rows top first.

#include <cstdint>
#include <cstdio>
#include <string>

namespace tracer {

// True for a name ending in ".png" (any letter case).
bool is_png_name(const std::string& path);

// Writes the whole picture to the open stream; false when libpng or the stream fails.
bool write_png(std::FILE* stream, int width, int height, const std::uint8_t* rgb);

}  // namespace tracer
