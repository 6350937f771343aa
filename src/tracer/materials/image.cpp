#include "tracer/materials/image.h"

#include "tracer/materials/texture.h"

namespace tracer {

// No Image record can be built yet, so every image-driven record answers as a point outside its
// image does: a fully transmitting white that is no colour, the first material, an unchanged
// normal and a pattern value of 0.

bool image_map_colour(const Pigment*, const Vector3&, Colour& colour) {
    colour = {1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    return false;
}

Texture* material_map_select(const Texture* texture, const Vector3&) {
    return texture->materials;
}

void bump_map(const TNormal*, const Vector3&, Vector3&) {}

double image_pattern_value(const PatternHeader*, const Vector3&) {
    return 0.0;
}

bool image_is_opaque(const Image*) {
    return false;
}

bool image_is_once(const Image*) {
    return false;
}

Image* copy_image(Image* image) {
    return image;
}

void destroy_image(Image*) {}

}  // namespace tracer
