#pragma once
// PNG pictures through libpng: 8-bit RGB, rows top first, written a row at a time so that a
// picture of any size never has to be held whole.

#include <cstdint>
#include <cstdio>
#include <string>

struct png_struct_def;
struct png_info_def;

namespace tracer {

// True for a name ending in ".png" (any letter case).
bool is_png_name(const std::string& path);

// One PNG being written to an open stream: begin, then `height` rows, then finish. Every call
// is false once libpng or the stream has failed; the stream stays the caller's.
class PngRowWriter {
public:
    PngRowWriter() = default;
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;
    ~PngRowWriter();

    bool begin(std::FILE* stream, int width, int height);
    bool write_row(const std::uint8_t* rgb);  // 3 × width bytes
    bool finish();                            // after the last row

private:
    void release();

    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    bool failed_ = false;
};

// Writes the whole picture to the open stream; false when libpng or the stream fails.
bool write_png(std::FILE* stream, int width, int height, const std::uint8_t* rgb);

}  // namespace tracer
