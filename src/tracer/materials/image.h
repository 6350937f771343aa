#pragma once
// Image-driven evaluations used by the material records: they pass the record's image on to
// the image maps. A record that names no image behaves as a point outside an image.

#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Image;
struct Pigment;
struct Texture;
struct TNormal;
struct PatternHeader;

// Colour of an image-map pigment (kind 4) at the point; false when the point has no image colour.
bool image_map_colour(const Pigment* pigment, const Vector3& point, Colour& colour);
// The texture of a material map (texture kind 4) chosen by the image at the point.
Texture* material_map_select(const Texture* texture, const Vector3& point);
// Bends the normal by the bump map's image at the point.
void bump_map(const TNormal* tnormal, const Vector3& point, Vector3& normal);
// Value of the image pattern at the point, in [0, 1].
double image_pattern_value(const PatternHeader* header, const Vector3& point);

bool image_is_opaque(const Image* image);
bool image_is_once(const Image* image);  // not repeated beyond [0, 1]
Image* copy_image(Image* image);         // one more reference
void destroy_image(Image* image);        // drops a reference; accepts null

}  // namespace tracer
