#include "tracer/shading/material_access.h"

#include "tracer/materials/noise.h"
#include "tracer/materials/normal.h"
#include "tracer/materials/texture.h"
#include "tracer/materials/warps.h"

namespace tracer {

// compute_pigment itself lives with the pigments (materials/pigment.cpp).

Vector3 perturb_layer_normal(const Texture* layer, const Vector3& normal, const Vector3& point,
                             Intersection* hit) {
    Vector3 n = normal;
    perturb_normal(n, layer->normal, point, hit);
    // A record that keeps the normal length through its warps leaves the final length to us.
    if (layer->normal != nullptr && (layer->normal->flags & kDontScaleBumpsFlag)) n = normalize(n);
    return n;
}

Vector3 warp_normal_through(const Texture* texture, const Vector3& normal) {
    Vector3 n;
    warp_normal(n, normal, texture, (texture->flags & kDontScaleBumpsFlag) != 0);
    return n;
}

Vector3 unwarp_normal_through(const Texture* texture, const Vector3& normal) {
    Vector3 n;
    unwarp_normal(n, normal, texture, (texture->flags & kDontScaleBumpsFlag) != 0);
    return n;
}

double iridescence_turbulence(const Vector3& point) {
    return turbulence(point, 5, 2.0, 0.5, nullptr);
}

void evaluate_texture_combination(Colour& out, const Texture*, const Vector3&, const Vector3&, Ray*,
                                  double, Intersection*, bool) {
    out = Colour{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
}

void add_media_along_segment(const Ray&, const Intersection*, Colour&) {}
void attenuate_shadow_by_media(const Ray&, const Intersection*, Colour&) {}

}  // namespace tracer
