/*
 * Wraps libpng's write path so a picture can be written one RGB row at a time: begin writes the
 * header, write_row adds rows, finish ends the image, and release frees libpng's structures. A
 * libpng failure makes the call return false instead of printing, and it sticks, so the later
 * calls return false too. write_png runs the same sequence over a whole buffer.
 */
#include "tracer/output/png_writer.h"

#include <png.h>

#include <cctype>
#include <csetjmp>

namespace tracer {

namespace {

// libpng reports a failure by jumping back to the setjmp of the call that made it; nothing is
// printed, the call returns false instead.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped.
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool is_png_name(const std::string& path) {
    // The test ignores case, so "X.PNG" counts; names shorter than four characters never match.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

PngRowWriter::~PngRowWriter() { release(); }

void PngRowWriter::release() {
    if (png_ != nullptr) {
        png_structp png = png_;
        png_infop info = info_;
        // When no info struct was made, null is passed so only the write struct is destroyed.
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
    png_ = nullptr;
    info_ = nullptr;
}

// Each of these calls holds only plain values across its setjmp, so a jump back from libpng
// skips no destructor.
bool PngRowWriter::begin(std::FILE* stream, int width, int height) {
    // A second begin frees the structures of the first.
    release();
    failed_ = stream == nullptr || width < 1 || height < 1;
    if (failed_) return false;
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
        failed_ = true;
        return false;
    }
    // The jump target is set only after both structures exist; a libpng error in the calls below
    // returns here with failed_ set.
    if (setjmp(png_jmpbuf(png_))) {
        failed_ = true;
        return false;
    }
    png_init_io(png_, stream);
    png_set_IHDR(png_, info_, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_, info_);
    return true;
}

bool PngRowWriter::write_row(const std::uint8_t* rgb) {
    if (failed_ || png_ == nullptr) return false;
    if (setjmp(png_jmpbuf(png_))) {
        failed_ = true;
        return false;
    }
    png_write_row(png_, rgb);
    return true;
}

bool PngRowWriter::finish() {
    if (failed_ || png_ == nullptr) return false;
    if (setjmp(png_jmpbuf(png_))) {
        failed_ = true;
        return false;
    }
    png_write_end(png_, nullptr);
    return true;
}

bool write_png(std::FILE* stream, int width, int height, const std::uint8_t* rgb) {
    PngRowWriter writer;
    if (!writer.begin(stream, width, height)) return false;
    const std::size_t stride = 3 * std::size_t(width);
    // The buffer is read top row first, packed at 3 × width bytes per row with no padding.
    for (int y = 0; y < height; ++y)
        if (!writer.write_row(rgb + stride * std::size_t(y))) return false;
    return writer.finish();
}

}  // namespace tracer
