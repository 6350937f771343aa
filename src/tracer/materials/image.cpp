#include "tracer/materials/image.h"

#include "tracer/images/image.h"
#include "tracer/images/image_map.h"
#include "tracer/materials/normal.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/texture.h"

namespace tracer {

// The material records hold their image in the pattern parameters; these pass it on to the
// image functions. A record without an image answers as a point outside its image does.

bool image_map_colour(const Pigment* pigment, const Vector3& point, Colour& colour) {
    const Image* image = pigment->vals.image;
    if (image == nullptr) {
        colour = {1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        return false;
    }
    return image_map_colour(*image, point, colour);
}

Texture* material_map_select(const Texture* texture, const Vector3& point) {
    Texture* chosen = texture->materials;
    if (chosen == nullptr || texture->vals.image == nullptr) return chosen;
    const int steps = material_map_index(*texture->vals.image, point, texture->material_count);
    for (int i = 0; i < steps && chosen->next_material != nullptr; ++i) chosen = chosen->next_material;
    return chosen;
}

void bump_map(const TNormal* tnormal, const Vector3& point, Vector3& normal) {
    if (tnormal->vals.image != nullptr) bump_map(*tnormal->vals.image, tnormal->amount, point, normal);
}

double image_pattern_value(const PatternHeader* header, const Vector3& point) {
    return header->vals.image != nullptr ? image_pattern_value(*header->vals.image, point) : 0.0;
}

bool image_is_opaque(const Image* image) { return image != nullptr && image_is_opaque(*image); }

bool image_is_once(const Image* image) { return image != nullptr && image->once != 0; }

Image* copy_image(Image* image) { return share_image(image); }

void destroy_image(Image* image) { release_image(image); }

}  // namespace tracer
