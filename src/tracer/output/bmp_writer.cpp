#include "tracer/output/bmp_writer.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/output/png_writer.h"
#include "tracer/render/options.h"

namespace tracer {

namespace {

constexpr int kHeaderSize = 54;
constexpr std::size_t kMaxPath = 260;

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

bool write_header(std::FILE* f, int width, int height) {
    const std::uint32_t stride = bmp_row_stride(width);
    const std::uint32_t image_size = stride * std::uint32_t(height);
    std::uint8_t h[kHeaderSize] = {};
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, image_size + kHeaderSize);
    put32(h + 10, kHeaderSize);
    put32(h + 14, 40);
    put32(h + 18, std::uint32_t(width));
    put32(h + 22, std::uint32_t(height));
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 34, image_size);
    return std::fwrite(h, 1, kHeaderSize, f) == kHeaderSize;
}

// The marker pixel (21, 5, 117 in file order) then zeros: a row never rendered.
bool write_marker_rows(std::FILE* f, int width, int height) {
    std::vector<std::uint8_t> row(bmp_row_stride(width), 0);
    if (!row.empty()) row[0] = 21;
    if (row.size() > 1) row[1] = 5;
    if (row.size() > 2) row[2] = 117;
    for (int y = 0; y < height; ++y)
        if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) return false;
    return true;
}

std::uint8_t channel_byte(float c) { return std::uint8_t(long(std::floor(double(c) * 255.0)) % 256); }

}  // namespace

int bmp_row_stride(int width) { return ((24 * width + 31) / 32) * 4; }

OutputName build_output_name() {
    OutputName out;
    if (!g_options.output_file_name.empty()) {
        out.path = g_options.output_file_name;
        const std::size_t slash = out.path.find_last_of('/');
        out.name = slash == std::string::npos ? out.path : out.path.substr(slash + 1);
        return out;
    }
    out.name = std::string("") + ".bmp";
    if (out.name.size() > kMaxPath) out.name.resize(kMaxPath);
    char cwd[PATH_MAX];
    std::string directory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
    if (directory.empty() || directory.back() != '/') directory += '/';
    out.path = directory + out.name;
    if (out.path.size() > kMaxPath) out.path.resize(kMaxPath);
    return out;
}

OutputImage* open_output_image(const std::string& path, int width, int height) {
    OutputImage* image = tracer_new<OutputImage>("output image");
    image->name = path;
    image->width = width;
    image->height = height;
    image->png = is_png_name(path);
    image->stream = std::fopen(path.c_str(), "wb");
    if (image->png) {
        image->png_rows = std::make_unique<PngRowWriter>();
        image->opened = image->png_rows->begin(image->stream, width, height);
    } else if (image->stream != nullptr && write_header(image->stream, width, height) &&
               write_marker_rows(image->stream, width, height)) {
        image->opened = true;
    }
    if (!image->opened) {
        close_output_file(image);
        fatal_error("Cannot open output file.");
    }
    return image;
}

void write_output_line(OutputImage* image, const Colour* line) {
    const int w = image->width;
    if (image->png) {
        if (image->next_line >= image->height) return;
        std::vector<std::uint8_t>& row = image->row;
        row.resize(3 * std::size_t(w));
        for (int x = 0; x < w; ++x) {
            row[3 * x] = channel_byte(line[x].red);
            row[3 * x + 1] = channel_byte(line[x].green);
            row[3 * x + 2] = channel_byte(line[x].blue);
        }
        if (!image->png_rows->write_row(row.data())) fatal_error("Error writing to PNG image.");
        ++image->next_line;
        return;
    }
    const long offset = kHeaderSize + long(image->height - image->next_line - 1) * (3L * w + (w % 4));
    if (std::fseek(image->stream, offset, SEEK_SET) != 0) fatal_error("Error seeking in BMP image.");
    std::vector<std::uint8_t>& row = image->row;
    row.assign(std::size_t(bmp_row_stride(w)), 0);
    for (int x = 0; x < w; ++x) {
        row[3 * x] = channel_byte(line[x].blue);
        row[3 * x + 1] = channel_byte(line[x].green);
        row[3 * x + 2] = channel_byte(line[x].red);
    }
    const std::size_t bytes = std::size_t(3 * w + (w % 4));
    if (std::fwrite(row.data(), 1, bytes, image->stream) != bytes) fatal_error("Error writing to BMP image.");
    ++image->next_line;
    std::fflush(image->stream);
}

void finish_output_image(OutputImage* image) {
    if (image == nullptr || !image->png || image->next_line < image->height) return;
    if (!image->png_rows->finish() || std::fflush(image->stream) != 0) fatal_error("Error writing to PNG image.");
}

void close_output_file(OutputImage* image) {
    if (image == nullptr) return;
    if (image->stream != nullptr) {
        // Half a PNG is no picture at all: what was written of an unfinished one goes.
        if (image->png && image->next_line < image->height && std::fflush(image->stream) == 0) {
            [[maybe_unused]] const int emptied = ftruncate(fileno(image->stream), 0);
        }
        std::fclose(image->stream);
    }
    image->~OutputImage();
    tracer_free(image);
}

}  // namespace tracer
