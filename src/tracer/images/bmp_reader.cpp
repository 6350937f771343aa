#include "tracer/images/bmp_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tracer/core/files.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace tracer {

namespace {

constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRunLength8 = 1;
constexpr std::uint32_t kRunLength4 = 2;

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

[[noreturn]] void data_error() {
    fatal_error("Error reading data from BMP image.");
}

// The open file with a running position, so that every claim of the header can be checked
// against the bytes that are really there. Closes the file however the reading ends.
class BmpStream {
public:
    explicit BmpStream(std::FILE* file) : file_(file) {
        struct stat info;
        size_ = fstat(fileno(file), &info) == 0 ? std::int64_t(info.st_size) : 0;
    }
    ~BmpStream() { std::fclose(file_); }
    BmpStream(const BmpStream&) = delete;
    BmpStream& operator=(const BmpStream&) = delete;

    std::int64_t position() const { return position_; }
    std::int64_t remaining() const { return size_ - position_; }

    // False at the end of the file.
    bool try_byte(std::uint8_t& out) {
        const int c = std::getc(file_);
        if (c == EOF) return false;
        ++position_;
        out = std::uint8_t(c);
        return true;
    }
    // Each of the reads below ends the render when the file has fewer bytes left.
    std::uint8_t byte() {
        std::uint8_t out;
        if (!try_byte(out)) data_error();
        return out;
    }
    std::uint16_t u16() {
        const std::uint16_t low = byte();
        return std::uint16_t(low | byte() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | std::uint32_t(u16()) << 16;
    }
    void bytes(std::uint8_t* out, std::size_t count) {
        if (std::fread(out, 1, count, file_) != count) data_error();
        position_ += std::int64_t(count);
    }
    void skip(std::int64_t count) { seek(position_ + count); }
    void seek(std::int64_t to) {
        if (to < 0 || to > size_ || std::fseek(file_, long(to), SEEK_SET) != 0) data_error();
        position_ = to;
    }

private:
    std::FILE* file_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

struct BmpHeader {
    std::uint32_t data_offset = 0;
    std::uint32_t header_size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int planes = 0;
    int bits = 0;
    std::uint32_t compression = kUncompressed;
    std::uint32_t colours_used = 0;
    int palette_entry_size = 4;
    bool top_down = false;  // a negative height in the file: rows stored top row first
};

// Takes the pixels back out of the image unless the whole file was read, so that a fatal
// error part way leaves nothing allocated behind.
class PixelGuard {
public:
    explicit PixelGuard(Image& image) : image_(image) {}
    ~PixelGuard() {
        if (kept_) return;
        free_image_pixels(image_);
        image_.colour_count = 0;
        set_image_size(image_, 0, 0);
    }
    PixelGuard(const PixelGuard&) = delete;
    PixelGuard& operator=(const PixelGuard&) = delete;
    void keep() { kept_ = true; }

private:
    Image& image_;
    bool kept_ = false;
};

std::FILE* open_bmp(const std::string& file_name) {
    const std::string path = find_input_file(file_name, kFileTypeBmp, true);
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (file == nullptr) fatal_error("Error opening BMP image.");
    return file;
}

void read_magic(BmpStream& in) {
    std::uint8_t b = 0, m = 0;
    if (!in.try_byte(b) || !in.try_byte(m) || b != 'B' || m != 'M')
        fatal_error("Error reading magic number of BMP image.");
}

BmpHeader read_header(BmpStream& in) {
    BmpHeader h;
    in.skip(8);  // file size and reserved words
    h.data_offset = in.u32();
    h.header_size = in.u32();
    if (h.header_size == kCoreHeaderSize) {
        h.width = in.u16();
        h.height = in.u16();
        h.planes = in.u16();
        h.bits = in.u16();
        h.palette_entry_size = 3;
        return h;
    }
    // A shorter header would have its fields read out of the palette and pixels.
    if (h.header_size < kInfoHeaderSize) data_error();
    h.width = std::int32_t(in.u32());
    h.height = std::int32_t(in.u32());
    if (h.height < 0) {
        h.top_down = true;
        h.height = -h.height;
    }
    h.planes = in.u16();
    h.bits = in.u16();
    h.compression = in.u32();
    in.skip(12);  // image size and resolution
    h.colours_used = in.u32();
    in.skip(4);  // important colours
    in.skip(std::int64_t(h.header_size) - kInfoHeaderSize);
    return h;
}

bool layout_accepted(const BmpHeader& h) {
    if (h.planes != 1) return false;
    switch (h.bits) {
        case 1:
        case 24:
            return h.compression == kUncompressed;
        case 4:
            return h.compression == kUncompressed || h.compression == kRunLength4;
        case 8:
            return h.compression == kUncompressed || h.compression == kRunLength8;
        default:
            return false;
    }
}

// Empty and absurd sizes are refused before any memory is taken for them.
bool size_accepted(const BmpHeader& h) {
    return h.width >= 1 && h.height >= 1 && h.width <= kMaxBmpSide && h.height <= kMaxBmpSide &&
           h.width * h.height <= kMaxBmpPixels;
}

// Palette entries the file declares; only asked of accepted layouts, whose depths are small.
std::int64_t declared_palette_size(const BmpHeader& h) {
    if (h.bits == 24) return 0;
    return h.colours_used == 0 ? std::int64_t(1) << h.bits : std::int64_t(h.colours_used);
}

// Palette entries kept: no more than the depth can index (writers that declare more colours
// than that still store them, and the surplus is never referred to), and for the core header,
// whose palette size is implied by the depth, no more than fit before the pixel data.
std::int64_t kept_palette_size(const BmpHeader& h, std::int64_t palette_start) {
    std::int64_t count = std::min(declared_palette_size(h), h.bits == 24 ? 0 : std::int64_t(1) << h.bits);
    if (h.header_size == kCoreHeaderSize && h.data_offset != 0 && h.data_offset >= palette_start)
        count = std::min(count, (std::int64_t(h.data_offset) - palette_start) / h.palette_entry_size);
    return count;
}

void validate(const BmpHeader& h) {
    if (!layout_accepted(h))
        fatal_error("Invalid BMP image (depth=%d planes=%d compression=%d).", h.bits, h.planes,
                    int(h.compression));
    // Run-length data runs up the picture by its own commands, so a flipped one cannot be read.
    if (h.top_down && h.compression != kUncompressed) fatal_error("Invalid BMP image (top-down RLE).");
    if (!size_accepted(h))
        fatal_error("Invalid BMP image (width=%lld height=%lld).", static_cast<long long>(h.width),
                    static_cast<long long>(h.top_down ? -h.height : h.height));
}

void read_colour_map(BmpStream& in, const BmpHeader& h, Image& image) {
    const std::int64_t start = in.position();
    const int count = int(kept_palette_size(h, start));
    // Without a pixel offset to go by, the pixels follow every declared entry.
    const std::int64_t end = start + declared_palette_size(h) * h.palette_entry_size;
    if (count == 0) return;
    if (std::int64_t(count) * h.palette_entry_size > in.remaining()) data_error();
    image.colour_map = static_cast<ImageColour*>(
        tracer_calloc(std::size_t(count), sizeof(ImageColour), "BMP color map"));
    image.colour_count = count;
    for (int i = 0; i < count; ++i) {
        ImageColour& entry = image.colour_map[i];
        entry.blue = in.byte();
        entry.green = in.byte();
        entry.red = in.byte();
        if (h.palette_entry_size == 4) in.byte();
    }
    if (std::int64_t(h.data_offset) < in.position()) in.seek(end);
}

// The pixel data starts at the header's offset; writers that leave the offset at zero or
// point it into the palette are read from the end of the palette instead.
void seek_pixel_data(BmpStream& in, const BmpHeader& h) {
    if (std::int64_t(h.data_offset) >= in.position()) in.seek(h.data_offset);
}

std::int64_t row_stride(const BmpHeader& h) {
    return (h.width * h.bits + 31) / 32 * 4;
}

// Stores one decoded palette index; pixels outside the image are dropped, and an index the
// colour map does not hold refuses the file.
void put_index(Image& image, std::int64_t x, std::int64_t y, unsigned index) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    if (index >= unsigned(image.colour_count)) fatal_error("Invalid BMP image (palette index out of range).");
    image.rows.indices[y][x] = std::uint8_t(index);
}

unsigned index_in_row(const std::uint8_t* row, int bits, int x) {
    switch (bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
            return (x & 1) != 0 ? row[x >> 1] & 0x0Fu : unsigned(row[x >> 1] >> 4);
        default:
            return row[x];
    }
}

void read_uncompressed(BmpStream& in, const BmpHeader& h, Image& image) {
    std::vector<std::uint8_t> row(std::size_t(row_stride(h)));
    for (int i = 0; i < image.height; ++i) {
        const int y = h.top_down ? i : image.height - 1 - i;
        in.bytes(row.data(), row.size());
        if (h.bits == 24) {
            const ImageLine& line = image.rows.lines[y];
            for (int x = 0; x < image.width; ++x) {
                line.blue[x] = row[3 * x];
                line.green[x] = row[3 * x + 1];
                line.red[x] = row[3 * x + 2];
            }
        } else {
            for (int x = 0; x < image.width; ++x)
                put_index(image, x, y, index_in_row(row.data(), h.bits, x));
        }
    }
}

// The k-th pixel of a 4-bit byte pair run or absolute run: high nibble first.
unsigned nibble(std::uint8_t value, int k) {
    return (k & 1) != 0 ? value & 0x0Fu : unsigned(value >> 4);
}

void read_run_length(BmpStream& in, const BmpHeader& h, Image& image) {
    const bool four_bit = h.bits == 4;
    std::int64_t x = 0, y = image.height - 1;
    for (;;) {
        const std::uint8_t count = in.byte();
        const std::uint8_t value = in.byte();
        if (count != 0) {
            for (int k = 0; k < count; ++k)
                put_index(image, x + k, y, four_bit ? nibble(value, k) : value);
            x += count;
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                --y;
                break;
            case 1:  // end of bitmap
                return;
            case 2: {  // delta: right, then up the picture
                const std::uint8_t right = in.byte();
                const std::uint8_t up = in.byte();
                x += right;
                y -= up;
                break;
            }
            default: {  // absolute run, padded to a 16-bit boundary
                const int n = value;
                int bytes_read = 0;
                std::uint8_t packed = 0;
                for (int k = 0; k < n; ++k) {
                    if (!four_bit || (k & 1) == 0) {
                        packed = in.byte();
                        ++bytes_read;
                    }
                    put_index(image, x + k, y, four_bit ? nibble(packed, k) : packed);
                }
                if ((bytes_read & 1) != 0) in.byte();
                x += n;
                break;
            }
        }
    }
}

}  // namespace

void read_bmp(Image& image, const std::string& file_name) {
    free_image_pixels(image);
    image.colour_count = 0;
    BmpStream in(open_bmp(file_name));
    read_magic(in);
    const BmpHeader h = read_header(in);
    validate(h);

    PixelGuard guard(image);
    read_colour_map(in, h, image);
    seek_pixel_data(in, h);
    // Uncompressed data must be all there before its rows are allocated.
    if (h.compression == kUncompressed && row_stride(h) * h.height > in.remaining()) data_error();

    set_image_size(image, int(h.width), int(h.height));
    // The file gives 8-bit samples whatever the caller had set.
    image.format_flags &= ~(kImage16BitFlag | kImageGreyFlag);
    allocate_image_rows(image, false);

    switch (h.compression) {
        case kUncompressed:
            read_uncompressed(in, h, image);
            break;
        case kRunLength8:
        case kRunLength4:
            read_run_length(in, h, image);
            break;
        default:
            fatal_error("Unknown compression scheme in BMP image.");
    }
    guard.keep();
}

}  // namespace tracer
