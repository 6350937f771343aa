#include "tracer/output/bmp_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The marker pixel (21, 5, 117 in file order) then zeros: a row never rendered. Written 64 KB
// of rows at a time (a row at a time went to the system 4 KB at a time; a bigger block costs
// more in fresh pages than it saves in calls), then flushed, so that the rendered lines can go
// straight to their places in the file.
bool write_marker_rows(std::FILE* f, int width, int height) {
    const std::size_t stride = std::size_t(bmp_row_stride(width));
    const int rows_per_chunk = int(std::max<std::size_t>(1, (std::size_t(64) << 10) / std::max<std::size_t>(stride, 1)));
    std::vector<std::uint8_t> chunk(stride * std::size_t(std::min(rows_per_chunk, std::max(height, 1))), 0);
    constexpr std::uint8_t kMarker[3] = {21, 5, 117};
    for (std::size_t at = 0; at < chunk.size(); at += stride)
        for (std::size_t k = 0; k < 3 && k < stride; ++k) chunk[at + k] = kMarker[k];
    for (int y = 0; y < height; y += rows_per_chunk) {
        const std::size_t bytes = stride * std::size_t(std::min(rows_per_chunk, height - y));
        if (std::fwrite(chunk.data(), 1, bytes, f) != bytes) return false;
    }
    return std::fflush(f) == 0;
}

// pwrite until every byte is written or it fails; the count written.
std::size_t write_at(int fd, const std::uint8_t* data, std::size_t bytes, long offset) {
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = pwrite(fd, data + done, bytes - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    return done;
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
    if (offset < 0) fatal_error("Error seeking in BMP image.");
    std::vector<std::uint8_t>& row = image->row;
    row.assign(std::size_t(bmp_row_stride(w)), 0);
    for (int x = 0; x < w; ++x) {
        row[3 * x] = channel_byte(line[x].blue);
        row[3 * x + 1] = channel_byte(line[x].green);
        row[3 * x + 2] = channel_byte(line[x].red);
    }
    // The stream holds nothing unwritten (the marker rows were flushed), so the row goes to its
    // place in one call, and is in the file as soon as it is written.
    const std::size_t bytes = std::size_t(3 * w + (w % 4));
    errno = 0;
    if (write_at(fileno(image->stream), row.data(), bytes, offset) != bytes) {
        // A file that cannot be positioned (a pipe) fails as a seek would have.
        if (errno == ESPIPE) fatal_error("Error seeking in BMP image.");
        fatal_error("Error writing to BMP image.");
    }
    ++image->next_line;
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
