#pragma once
// The shading's view of the material records: layer normals, warps of nested textures,
// combined textures and media (pigment colours come from compute_pigment itself). Kept in one place so the shading code reads as the
// lighting model and nothing else.

#include "tracer/math/colour.h"
#include "tracer/objects/object.h"

namespace tracer {

struct Pigment;
struct Texture;

// The layer's normal perturbation applied to a normal.
Vector3 perturb_layer_normal(const Texture* layer, const Vector3& normal, const Vector3& point, Intersection* hit);
// A normal carried forwards / backwards through a texture's warps.
Vector3 warp_normal_through(const Texture* texture, const Vector3& normal);
Vector3 unwarp_normal_through(const Texture* texture, const Vector3& normal);
// Turbulence that varies an iridescent film's thickness.
double iridescence_turbulence(const Vector3& point);
// Average, UV-mapped, material-mapped and pattern textures.
void evaluate_texture_combination(Colour& out, const Texture* texture, const Vector3& point,
                                  const Vector3& raw_normal, Ray* ray, double weight, Intersection* hit, bool shadow);
// Participating media inside the interiors a ray is in.
void add_media_along_segment(const Ray& ray, const Intersection* hit, Colour& colour);
void attenuate_shadow_by_media(const Ray& ray, const Intersection* hit, Colour& filter);

}  // namespace tracer
