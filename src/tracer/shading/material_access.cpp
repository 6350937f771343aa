#include "tracer/shading/material_access.h"

#include "tracer/materials/texture.h"

namespace tracer {

bool compute_pigment(Colour& out, const Pigment* pigment, const Vector3&, const Intersection*) {
    out = pigment->type == kPlainPattern ? pigment->colour : Colour{};
    return true;
}

Vector3 perturb_layer_normal(const Texture*, const Vector3& normal, const Vector3&, Intersection*) { return normal; }
Vector3 warp_normal_through(const Texture*, const Vector3& normal) { return normal; }
Vector3 unwarp_normal_through(const Texture*, const Vector3& normal) { return normal; }
double iridescence_turbulence(const Vector3&) { return 1.0; }

void evaluate_texture_combination(Colour& out, const Texture*, const Vector3&, const Vector3&, Ray*, double,
                                  Intersection*, bool) {
    out = Colour{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
}

void add_media_along_segment(const Ray&, const Intersection*, Colour&) {}
void attenuate_shadow_by_media(const Ray&, const Intersection*, Colour&) {}

}  // namespace tracer
