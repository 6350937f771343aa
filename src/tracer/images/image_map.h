#pragma once
// Projecting points onto images, looking pixels up, and the image-driven evaluations behind
// image-map pigments, material maps, the image pattern and bump maps.

#include "tracer/images/image.h"
#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace tracer {

// Image position of a point in pixels (x to the right, y down from the top row).
struct ImagePosition {
    double x = 0.0;
    double y = 0.0;
};

// Projects the point by the image's map type. False when the point falls outside a
// once-only image (or on the centre of a spherical map). A position that cannot be brought
// into the image ends the render with "Picture index out of range.".
bool map_image(const Vector3& point, const Image& image, ImagePosition& position);

// Adds the colour at (x, y) with the image's interpolation to the colour. Returns the palette
// index of the pixel (with interpolation, of the corner with the largest weight), or -1 for
// images without a palette.
int image_lookup(const Image& image, double x, double y, Colour& colour);

// Image-map pigment: the colour at the point. Outside a once-only image the colour is a fully
// transmitting white and the result false (no colour found).
bool image_map_colour(const Image& image, const Vector3& point, Colour& colour);

// Material map: the position in a material list of material_count entries (0 to count - 1)
// that the pixel at the point selects: the palette index (or red × 255 for colour images),
// reduced modulo the count when larger than it; an index equal to the count picks the last
// entry. Outside the image: 0. No materials: -1.
int material_map_index(const Image& image, const Vector3& point, int material_count);

// Image pattern: the palette index / 255 of palette images without use_index, otherwise the
// grey value of the pixel; 0 outside; clamped to [0, 1].
double image_pattern_value(const Image& image, const Vector3& point);

// Bump map of the given amount: tilts the normal by the height differences of the pixel at
// the point and two neighbours below it. Outside the image the normal is left as it is.
void bump_map(const Image& image, double amount, const Vector3& point, Vector3& normal);

}  // namespace tracer
