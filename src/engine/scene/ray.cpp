#include "engine/scene/ray.h"

#include <cmath>

namespace engine {

bool ray_hits_box(const KRay& ray, const KVector& centre, const KVector& h) {
    const KVector d = ray.origin - centre;
    const KVector& r = ray.direction;
    // The origin lies outside the slab of an axis and the ray heads away from it.
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) > h[axis] && d[axis] * r[axis] >= 0.0f) return false;
    }
    // The three cross-axis conditions.
    if (h.y * std::fabs(r.z) + h.z * std::fabs(r.y) < std::fabs(d.y * r.z - d.z * r.y))
        return false;
    if (h.x * std::fabs(r.z) + h.z * std::fabs(r.x) < std::fabs(d.x * r.z - d.z * r.x))
        return false;
    if (h.x * std::fabs(r.y) + h.y * std::fabs(r.x) < std::fabs(d.x * r.y - d.y * r.x))
        return false;
    return true;
}

}  // namespace engine
