#pragma once
// The image record behind image maps, material maps, bump maps and the image pattern.
// Reference counted; pixel rows are stored top row first.

#include <cstdint>

#include "tracer/math/vector.h"

namespace tracer {

// Projections of a point onto the image; any other value projects as planar.
inline constexpr int kPlanarMap = 0;
inline constexpr int kSphericalMap = 1;
inline constexpr int kCylindricalMap = 2;
inline constexpr int kToroidalMap = 5;

// Interpolation between neighbouring pixels; any other value looks up without it.
inline constexpr int kNoInterpolation = 0;
inline constexpr int kBilinearInterpolation = 2;
inline constexpr int kNormalizedDistanceInterpolation = 4;

// format_flags bits.
inline constexpr std::uint32_t kImage16BitFlag = 0x20000;  // channels are 16-bit
inline constexpr std::uint32_t kImageGreyFlag = 0x40000;   // with the 16-bit flag: one grey plane

// A palette entry: red, green, blue, filter and transmit, each 0 to 255.
struct ImageColour {
    std::uint16_t red = 0, green = 0, blue = 0, filter = 0, transmit = 0;
};

// One row of an 8-bit colour image: a plane per channel; alpha is null when the image has
// none. The pixels of every row share one block that starts at the first row's red plane.
struct ImageLine {
    std::uint8_t* red = nullptr;
    std::uint8_t* green = nullptr;
    std::uint8_t* blue = nullptr;
    std::uint8_t* alpha = nullptr;
};

// One row of a 16-bit colour image, laid out as ImageLine.
struct ImageLine16 {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    std::uint16_t* alpha = nullptr;
};

// The pixel rows; which member holds them follows from the image's kind (image_kind). The
// rows point into one pixel block that starts at the first row.
union ImageRows {
    std::uint8_t** indices;  // palette image: one palette index per pixel
    ImageLine* lines;        // 8-bit colour planes
    ImageLine16* lines16;    // 16-bit colour planes
    std::uint16_t** grey16;  // 16-bit grey
};

struct Image {
    std::int32_t references = 1;
    std::int32_t map_type = kPlanarMap;
    std::int32_t interpolation = kNoInterpolation;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double real_width = 0.0;  // width and height again, for the projection arithmetic
    double real_height = 0.0;
    std::int32_t colour_count = 0;
    std::uint8_t once = 0;             // not repeated: points mapping outside [0, 1] get no colour
    std::uint8_t use_index = 0;        // 1: palette images give grey values, not indices
    Vector3 gradient{1.0, -1.0, 0.0};  // planar axes: positive feeds u, negative v
    double major_radius = 0.0;         // toroidal projection
    double offset_u = 0.0;
    double offset_v = 0.0;
    double filter_all = 0.0;            // added to filter of every non-palette pixel
    double transmit_all = 0.0;          // added to transmit of every non-palette pixel
    ImageColour* colour_map = nullptr;  // colour_count entries; null for colour images
    std::uint32_t format_flags = 0;
    ImageRows rows{nullptr};
};

enum class ImageKind { Palette, Colour8, Colour16, Grey16 };

// A palette image is one with a colour map; the others are told apart by format_flags.
inline ImageKind image_kind(const Image& image) {
    if (image.colour_map != nullptr) return ImageKind::Palette;
    if ((image.format_flags & kImage16BitFlag) == 0) return ImageKind::Colour8;
    return (image.format_flags & kImageGreyFlag) != 0 ? ImageKind::Grey16 : ImageKind::Colour16;
}

Image* create_image();             // one reference, the defaults above, no pixels
Image* share_image(Image* image);  // one more reference to the same image; accepts null
void release_image(Image* image);  // drops a reference, frees at the last; accepts null

// Sets width and height with their real counterparts.
void set_image_size(Image& image, int width, int height);
// Allocates zeroed rows for the image's size and kind (set the colour map or the format flags
// first); colour images get an alpha plane when asked. Any rows held before are freed.
void allocate_image_rows(Image& image, bool with_alpha);
// Frees the rows and the colour map; the image keeps its settings.
void free_image_pixels(Image& image);

// False when some pixel lets light through: a palette entry with filter or transmit, a
// filter_all or transmit_all, or a non-zero alpha.
bool image_is_opaque(const Image& image);

}  // namespace tracer
