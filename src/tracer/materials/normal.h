#pragma once
// Normal perturbation: a texture layer's pattern bends the surface normal, giving bumps
// without changing the geometry.

#include "tracer/materials/pattern_header.h"
#include "tracer/math/vector.h"

namespace tracer {

struct BlendMap;
struct Intersection;

struct TNormal : PatternHeader {
    float amount = 0.5f;  // bump size
    float delta = 0.02f;  // sampling distance of the slope-sampled kinds
};

TNormal* create_tnormal();                      // kind none, amount 0.5, delta 0.02
TNormal* copy_tnormal(const TNormal* tnormal);  // deep; null gives null
void destroy_tnormal(TNormal* tnormal);         // drops a reference; accepts null

// Bends the normal by the record at the point; with a hit the result is also stored in its
// perturbed normal. Unless the record keeps the normal length, the result is unit length.
void perturb_normal(Vector3& normal, const TNormal* tnormal, const Vector3& point,
                    Intersection* hit);

// Height of a pattern value through a slope map (Hermite between the two entries around it);
// without a map the value itself.
double slope_lookup(double value, const BlendMap* map);

// Completes a normal record (and the records of its blend map) before rendering.
void Post_Tnormal(TNormal* tnormal);

}  // namespace tracer
