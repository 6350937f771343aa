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

}  // namespace engine
