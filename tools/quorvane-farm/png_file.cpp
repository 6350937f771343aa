#include "png_file.h"

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace farm {

namespace {

// No picture the renderer writes is larger on either side.
constexpr png_uint_32 kLargestSide = 16384;

int channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 0;
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports its faults through these; the text is kept for the message and the jump back
// to the setjmp in the caller ends the read or write.
struct Report {
    std::string text;
};

void on_error(png_structp png, png_const_charp message) {
    static_cast<Report*>(png_get_error_ptr(png))->text = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// The part of a read between setjmp and the end: nothing here owns memory that a jump out of
// libpng could lose, since every object it fills lives in the caller.
bool read_body(Reader& reader, std::FILE* file, bool whole, PngPicture& out, Report& report) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_init_io(reader.png, file);
    png_set_user_limits(reader.png, kLargestSide, kLargestSide);
    png_read_info(reader.png, reader.info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    png_get_IHDR(reader.png, reader.info, &width, &height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
    out.width = int(width);
    out.height = int(height);
    out.bit_depth = bit_depth;
    out.colour_type = colour_type;
    if (!whole) return true;
    if (channels_of(colour_type) == 0 || (bit_depth != 8 && bit_depth != 16)) {
        report.text = "only 8- or 16-bit grey and RGB pictures are read, without a palette";
        return false;
    }
    if (interlace != PNG_INTERLACE_NONE) {
        report.text = "interlaced pictures are not read";
        return false;
    }
    const std::size_t row_bytes = out.row_bytes();
    if (png_get_rowbytes(reader.png, reader.info) != row_bytes) {
        report.text = "the rows are not as long as the header says";
        return false;
    }
    out.samples.assign(row_bytes * height, 0);
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(reader.png, out.row(int(y)), nullptr);
    png_read_end(reader.png, reader.info);
    double gamma = 0.0;
    out.has_gamma = png_get_gAMA(reader.png, reader.info, &gamma) != 0;
    out.gamma = gamma;
    int intent = 0;
    out.has_srgb = png_get_sRGB(reader.png, reader.info, &intent) != 0;
    out.srgb_intent = intent;
    png_textp texts = nullptr;
    const int count = png_get_text(reader.png, reader.info, &texts, nullptr);
    for (int i = 0; i < count; ++i)
        out.texts.emplace_back(texts[i].key, std::string(texts[i].text ? texts[i].text : "", texts[i].text_length));
    return true;
}

bool read(const std::string& path, bool whole, PngPicture& picture, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = "'" + path + "' is not a PNG picture";
        return false;
    }
    Report report;
    Reader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &report, on_error, on_warning);
    if (reader.png != nullptr) reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr) {
        error = "cannot read '" + path + "': out of memory";
        return false;
    }
    png_set_sig_bytes(reader.png, sizeof signature);
    PngPicture read_picture;
    if (!read_body(reader, file.get(), whole, read_picture, report)) {
        error = "cannot read '" + path + "': " + (report.text.empty() ? "damaged picture" : report.text);
        return false;
    }
    picture = std::move(read_picture);
    return true;
}

bool write_body(Writer& writer, std::FILE* file, const PngPicture& picture, std::vector<png_text>& texts) {
    if (setjmp(png_jmpbuf(writer.png))) return false;
    png_init_io(writer.png, file);
    png_set_IHDR(writer.png, writer.info, png_uint_32(picture.width), png_uint_32(picture.height), picture.bit_depth,
                 picture.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.has_srgb) png_set_sRGB(writer.png, writer.info, picture.srgb_intent);
    if (picture.has_gamma) png_set_gAMA(writer.png, writer.info, picture.gamma);
    if (!texts.empty()) png_set_text(writer.png, writer.info, texts.data(), int(texts.size()));
    png_write_info(writer.png, writer.info);
    for (int y = 0; y < picture.height; ++y) png_write_row(writer.png, picture.row(y));
    png_write_end(writer.png, writer.info);
    return true;
}

}  // namespace

std::size_t PngPicture::row_bytes() const {
    return std::size_t(width) * std::size_t(channels_of(colour_type)) * std::size_t(bit_depth / 8);
}

bool read_png(const std::string& path, PngPicture& picture, std::string& error) {
    return read(path, true, picture, error);
}

bool read_png_size(const std::string& path, int& width, int& height, std::string& error) {
    PngPicture header;
    if (!read(path, false, header, error)) return false;
    width = header.width;
    height = header.height;
    return true;
}

bool write_png(const std::string& path, const PngPicture& picture, std::string& error) {
    if (picture.width < 1 || picture.height < 1 || channels_of(picture.colour_type) == 0 ||
        (picture.bit_depth != 8 && picture.bit_depth != 16) ||
        picture.samples.size() != picture.row_bytes() * std::size_t(picture.height)) {
        error = "cannot write '" + path + "': the picture's samples do not match its size";
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    Report report;
    Writer writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &report, on_error, on_warning);
    if (writer.png != nullptr) writer.info = png_create_info_struct(writer.png);
    if (writer.info == nullptr) {
        error = "cannot write '" + path + "': out of memory";
        return false;
    }
    std::vector<png_text> texts(picture.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(picture.texts[i].first.c_str());
        texts[i].text = const_cast<char*>(picture.texts[i].second.c_str());
        texts[i].text_length = picture.texts[i].second.size();
    }
    if (!write_body(writer, file.get(), picture, texts)) {
        error = "cannot write '" + path + "': " + (report.text.empty() ? "libpng failed" : report.text);
        return false;
    }
    // Written through to the disk before anyone renames it into place.
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get()) && ::fsync(fileno(file.get())) == 0;
    const int flush_error = errno;
    if (std::fclose(file.release()) != 0 || !flushed) {
        error = "cannot write '" + path + "': " + std::strerror(flushed ? errno : flush_error);
        return false;
    }
    return true;
}

}  // namespace farm
