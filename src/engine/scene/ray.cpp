/*
 * Ray geometry for picking: a yes/no test against a box given by centre and half-extent, and two
 * tests that return the parameter t along origin + t·direction, one to a box given by its corners
 * and one to a triangle. The functions share no state, and t is measured in multiples of
 * direction, which need not be unit length.
 */
#include "engine/scene/ray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {

// Answers false at the first separating axis found. Example: centre 0, h (1,1,1), origin (0,5,0),
// direction (1,0,0): on y, |5| > 1 and 5·0 ≥ 0, so the ray misses.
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

bool ray_box_distance(const KRay& ray, const KVector& minimum, const KVector& maximum, float& t) {
    float near = 0.0f;
    float far = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis];
        const float d = ray.direction[axis];
        if (std::fabs(d) < 1e-12f) {
            if (o < minimum[axis] || o > maximum[axis]) return false;
            continue;
        }
        // Example: origin 0, direction (1,0,0), box x 2..4: t0 is 2 and t1 is 4, y and z are
        // parallel with the origin inside, so t is 2; near starts at 0, which clips hits behind
        // the origin.
        float t0 = (minimum[axis] - o) / d;
        float t1 = (maximum[axis] - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far) return false;
    }
    t = near;
    return true;
}

bool ray_triangle_distance(const KRay& ray, const KVector& a, const KVector& b, const KVector& c,
                           float& t) {
    const KVector e1 = b - a;
    const KVector e2 = c - a;
    const KVector p = cross(ray.direction, e2);
    const float det = dot(e1, p);
    // A determinant near zero means the ray runs along the triangle's plane; its sign is not
    // checked, so both faces are hit.
    if (std::fabs(det) < 1e-12f) return false;
    const float inverse = 1.0f / det;
    const KVector s = ray.origin - a;
    const float u = dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f) return false;
    const KVector q = cross(s, e1);
    const float v = dot(ray.direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f) return false;
    const float hit = dot(e2, q) * inverse;
    if (hit < 0.0f) return false;
    t = hit;
    return true;
}

}  // namespace engine
