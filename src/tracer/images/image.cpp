/*
 * Allocates, frees and inspects an image record's pixel storage. Each kind keeps a zeroed array of
 * row pointers plus one zeroed pixel block reached through the first row, so freeing needs only
 * those two. The kind is worked out again from the colour map and format flags on every call
 * (image_kind), so rows must be freed while both still describe them. release_image frees the
 * pixels and the record once the last reference is dropped.
 */
#include "tracer/images/image.h"

#include "tracer/core/memory.h"

namespace tracer {

namespace {

constexpr const char* kRowDescription = "BMP image line";

// Points the planes of a colour row into one block of width values per channel.
template <class Line, class Sample>
void lay_out_planes(Line& line, Sample* block, int width, bool with_alpha) {
    // With width 4, red takes samples 0 to 3 of the row's span, green 4 to 7, blue 8 to 11 and
    // alpha, when present, 12 to 15.
    line.red = block;
    line.green = block + width;
    line.blue = block + 2 * width;
    line.alpha = with_alpha ? block + 3 * width : nullptr;
}

// All rows share one pixel block that starts at the first row: two allocations per image
// however tall it is. The row array is published before the block is taken, so that an
// allocation failure leaves a record that free_image_pixels can still take apart.
template <class Line, class Sample>
void allocate_colour_lines(Line*& lines, int width, int height, bool with_alpha) {
    lines = static_cast<Line*>(tracer_calloc(std::size_t(height), sizeof(Line), "BMP image"));
    // Row y starts row_size * y samples into the block, so row 0's red plane is the block itself,
    // the pointer free_colour_lines hands back.
    const std::size_t row_size = (with_alpha ? 4 : 3) * std::size_t(width);
    auto* block = static_cast<Sample*>(
        tracer_calloc(row_size * std::size_t(height), sizeof(Sample), kRowDescription));
    for (int y = 0; y < height; ++y)
        lay_out_planes(lines[y], block + row_size * std::size_t(y), width, with_alpha);
}

template <class Sample>
void allocate_single_rows(Sample**& rows, int width, int height) {
    // The array is zeroed, so rows[0] stays null until the block is assigned below.
    rows = static_cast<Sample**>(tracer_calloc(std::size_t(height), sizeof(Sample*), "BMP image"));
    auto* block = static_cast<Sample*>(
        tracer_calloc(std::size_t(width) * std::size_t(height), sizeof(Sample), kRowDescription));
    for (int y = 0; y < height; ++y) rows[y] = block + std::size_t(width) * std::size_t(y);
}

// The first row holds the pixel block; it is null when the block was never taken.
template <class Sample>
void free_single_rows(Sample** rows) {
    // Needs at least one row; allocate_image_rows makes no array for a side below 1.
    if (rows[0] != nullptr) tracer_free(rows[0]);
    tracer_free(rows);
}

template <class Line>
void free_colour_lines(Line* lines) {
    if (lines[0].red != nullptr) tracer_free(lines[0].red);
    tracer_free(lines);
}

template <class Sample>
bool any_non_zero(const Sample* plane, int width) {
    for (int x = 0; x < width; ++x)
        if (plane[x] != 0) return true;
    return false;
}

template <class Line>
bool any_alpha(const Line* lines, int width, int height) {
    for (int y = 0; y < height; ++y)
        if (lines[y].alpha != nullptr && any_non_zero(lines[y].alpha, width)) return true;
    return false;
}

void free_rows(Image& image) {
    // Union members share storage, so one null test covers every kind; the switch relies on
    // image_kind still naming the kind the rows were made for.
    if (image.rows.indices == nullptr) return;
    switch (image_kind(image)) {
        case ImageKind::Palette:
            free_single_rows(image.rows.indices);
            break;
        case ImageKind::Colour8:
            free_colour_lines(image.rows.lines);
            break;
        case ImageKind::Colour16:
            free_colour_lines(image.rows.lines16);
            break;
        case ImageKind::Grey16:
            free_single_rows(image.rows.grey16);
            break;
    }
    image.rows.indices = nullptr;
}

}  // namespace

Image* create_image() {
    return tracer_new<Image>("image file");
}

Image* share_image(Image* image) {
    if (image != nullptr) ++image->references;
    return image;
}

void release_image(Image* image) {
    // At zero the pixels are freed while the record is still whole, then it is destroyed in place
    // and its memory released.
    if (image == nullptr || --image->references > 0) return;
    free_image_pixels(*image);
    image->~Image();
    tracer_free(image);
}

void set_image_size(Image& image, int width, int height) {
    image.width = width;
    image.height = height;
    image.real_width = width;
    image.real_height = height;
}

void allocate_image_rows(Image& image, bool with_alpha) {
    free_rows(image);
    const int w = image.width, h = image.height;
    // A zero or negative side leaves rows null, which image_lookup treats as an image without
    // pixels.
    if (w <= 0 || h <= 0) return;
    switch (image_kind(image)) {
        case ImageKind::Palette:
            allocate_single_rows(image.rows.indices, w, h);
            break;
        case ImageKind::Colour8:
            allocate_colour_lines<ImageLine, std::uint8_t>(image.rows.lines, w, h, with_alpha);
            break;
        case ImageKind::Colour16:
            allocate_colour_lines<ImageLine16, std::uint16_t>(image.rows.lines16, w, h, with_alpha);
            break;
        case ImageKind::Grey16:
            allocate_single_rows(image.rows.grey16, w, h);
            break;
    }
}

void free_image_pixels(Image& image) {
    // Rows first: with the colour map already gone, image_kind would no longer see a palette image
    // and would free its index rows as colour planes.
    free_rows(image);
    if (image.colour_map != nullptr) {
        tracer_free(image.colour_map);
        image.colour_map = nullptr;
    }
}

bool image_is_opaque(const Image& image) {
    switch (image_kind(image)) {
        // Palette pixels take filter and transmit from their entries alone; pixel_colour adds no
        // filter_all or transmit_all to them.
        case ImageKind::Palette:
            for (int i = 0; i < image.colour_count; ++i)
                if (image.colour_map[i].filter != 0 || image.colour_map[i].transmit != 0)
                    return false;
            return true;
        case ImageKind::Colour8:
        case ImageKind::Colour16:
        case ImageKind::Grey16:
            break;
    }
    if (image.filter_all != 0.0 || image.transmit_all != 0.0) return false;
    if (image.rows.indices == nullptr) return true;
    switch (image_kind(image)) {
        case ImageKind::Colour8:
            return !any_alpha(image.rows.lines, image.width, image.height);
        case ImageKind::Colour16:
            return !any_alpha(image.rows.lines16, image.width, image.height);
        default:
            return true;
    }
}

}  // namespace tracer
