/*
 * Reads the renderer's PNG tiles with libpng and writes joined pictures through the renderer's
 * writer. read_png opens the file and checks the 8-byte signature itself. It then creates the
 * libpng structs and hands over to read_body, whose setjmp catches libpng errors: on_error stores
 * the message in a string owned by read_png and jumps back. Pixels are decoded into a local
 * picture that is moved into the caller's picture only on success. write_png checks the buffer
 * size, writes, then flushes and fsyncs before closing.
 */
#include "png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "job_plan.h"
#include "tracer/output/png_writer.h"

namespace farm {

namespace {


// Lets the unique_ptr close the file on every return path, including after a libpng error.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports its faults through this; the text is kept for the message and the jump back
// to the setjmp in read_body ends the read.
void on_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    // Jumps back to read_body's setjmp, which then returns nonzero so read_body reports false.
    png_longjmp(png, 1);
}

// libpng warnings are dropped; only errors end a read.
void on_warning(png_structp, png_const_charp) {}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Destroys whatever was created; the info struct is passed only when it exists.
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The part of a read between setjmp and the end. Everything it fills lives in the caller, so a
// jump out of libpng loses nothing.
bool read_body(Reader& reader, std::FILE* file, RgbPicture& out, std::string& fault) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_init_io(reader.png, file);
    // The signature bytes were already consumed by read_png, so libpng is told to start after
    // them.
    png_set_sig_bytes(reader.png, 8);
    // No picture the renderer writes is larger on either side.
    png_set_user_limits(reader.png, kLargestSide, kLargestSide);
    png_read_info(reader.png, reader.info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(reader.png, reader.info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
    // Rows are copied as 3 bytes a pixel, so palette, grey, alpha, 16-bit and interlaced files are
    // all refused rather than misread.
    if (bit_depth != 8 || colour_type != PNG_COLOR_TYPE_RGB || interlace != PNG_INTERLACE_NONE) {
        fault = "it is not an 8-bit RGB picture as the renderer writes them";
        return false;
    }
    out.width = int(width);
    out.height = int(height);
    // For a 256 x 256 tile this is 3 × 256 × 256 = 196608 bytes; each row below is decoded
    // straight into its place.
    out.rgb.assign(3 * std::size_t(width) * height, 0);
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(reader.png, out.row(int(y)), nullptr);
    png_read_end(reader.png, nullptr);
    return true;
}

}  // namespace

bool read_png(const std::string& path, RgbPicture& picture, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    png_byte signature[8] = {};
    // A file shorter than 8 bytes or with a different signature gets the same "not a PNG" message.
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = "'" + path + "' is not a PNG picture";
        return false;
    }
    std::string fault;
    Reader reader;
    // The address of fault becomes libpng's error pointer, which on_error writes through.
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fault, on_error, on_warning);
    if (reader.png != nullptr) reader.info = png_create_info_struct(reader.png);
    // If the read struct failed, info stays null, so this one check covers both allocations.
    if (reader.info == nullptr) {
        error = "cannot read '" + path + "': out of memory";
        return false;
    }
    RgbPicture read;
    if (!read_body(reader, file.get(), read, fault)) {
        // An error with no text from libpng is reported as a damaged picture.
        error = "cannot read '" + path + "': " + (fault.empty() ? "damaged picture" : fault);
        return false;
    }
    picture = std::move(read);
    return true;
}

bool write_png(const std::string& path, const RgbPicture& picture, std::string& error) {
    // A 4 x 2 picture, for example, must carry exactly 24 bytes.
    if (picture.width < 1 || picture.height < 1 ||
        picture.rgb.size() != 3 * std::size_t(picture.width) * std::size_t(picture.height)) {
        error = "cannot write '" + path + "': the picture's pixels do not match its size";
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!tracer::write_png(file.get(), picture.width, picture.height, picture.rgb.data())) {
        error = "cannot write '" + path + "': libpng could not write the picture";
        return false;
    }
    // On the disk before anyone renames it into place.
    const bool flushed = std::fflush(file.get()) == 0 && ::fsync(fileno(file.get())) == 0;
    // errno is saved here because fclose may change it. The message then uses fclose's errno when
    // the flush succeeded, and the flush's errno otherwise.
    const int flush_error = errno;
    // release hands the FILE to fclose directly, so the unique_ptr does not close it a second
    // time.
    if (std::fclose(file.release()) != 0 || !flushed) {
        error = "cannot write '" + path + "': " + std::strerror(flushed ? errno : flush_error);
        return false;
    }
    return true;
}

}  // namespace farm
