#pragma once
// The output picture: an uncompressed 24-bit BMP written line by line while rendering.
// Every row starts as a marker row, so a stopped render shows which rows never came. A name
// ending in ".png" gives a PNG instead, also written line by line.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tracer/math/colour.h"
#include "tracer/output/png_writer.h"

namespace tracer {

struct OutputImage {
    std::string name;
    int width = 0;
    int height = 0;
    int mode = 1;  // 1 = write
    int next_line = 0;
    std::FILE* stream = nullptr;
    bool opened = false;
    std::vector<std::uint8_t> row;  // one file row, reused for every line
    // A name ending in ".png" asks for a PNG: its lines are written as they come (red, green,
    // blue bytes, top row first); a picture that never got its last line is left empty.
    bool png = false;
    std::unique_ptr<PngRowWriter> png_rows;
};

// Row stride: 3 × width rounded up to a multiple of 4.
int bmp_row_stride(int width);

// The output file name (".bmp") and the full path in the current directory.
struct OutputName {
    std::string name;
    std::string path;
};
OutputName build_output_name();

// Opens the file and writes the header and the marker rows; failure is a fatal error.
OutputImage* open_output_image(const std::string& path, int width, int height);
// Writes the next line; lines land from the top row down in arrival order.
void write_output_line(OutputImage* image, const Colour* line);
// Writes what a format keeps until the end (a PNG once every line is there); failure is a
// fatal error. Closing without it leaves an unfinished PNG empty.
void finish_output_image(OutputImage* image);
void close_output_file(OutputImage* image);

}  // namespace tracer
