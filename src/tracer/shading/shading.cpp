#include "tracer/shading/shading.h"

#include "tracer/materials/texture.h"
#include "tracer/render/options.h"

namespace tracer {

// Until lights and the layered shading exist, a hit shows the plain colour of its texture's
// first pigment, and everything else is black.
void shade_hit(Intersection* hit, Colour& colour, Ray*, double) {
    colour = Colour{};
    const Texture* texture = hit->object != nullptr ? hit->object->texture : nullptr;
    if (texture != nullptr && texture->type == kPlainPattern && texture->pigment != nullptr &&
        texture->pigment->type == kPlainPattern)
        colour = texture->pigment->colour;
}

void background_colour(Ray*, Colour& colour) {
    colour = g_options.output_alpha ? Colour{0.0f, 0.0f, 0.0f, 0.0f, 1.0f} : g_scene.background;
}

void do_atmosphere(Ray*, Intersection*, Colour&, double) {}

void initialize_lighting_lists() {}
void free_lighting_lists() {}

}  // namespace tracer
