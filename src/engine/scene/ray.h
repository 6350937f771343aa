#pragma once
// Pick rays and the ray/box test that picking uses: entities are picked by their world boxes,
// not by their triangles.

#include "engine/math/vector.h"

namespace engine {

struct KRay {
    KVector origin;
    KVector direction;
};

// Separating-axis test of a ray against the axis-aligned box given by centre and half-extent.
bool ray_hits_box(const KRay& ray, const KVector& centre, const KVector& half_extent);

// Distance t along the ray (origin + t·direction, t ≥ 0) to where it enters the box given by its
// corners; 0 when the origin is inside. False when it misses.
bool ray_box_distance(const KRay& ray, const KVector& minimum, const KVector& maximum, float& t);
// Distance t ≥ 0 along the ray to the triangle a b c (either side); false when it misses.
bool ray_triangle_distance(const KRay& ray, const KVector& a, const KVector& b, const KVector& c,
                           float& t);

}  // namespace engine
