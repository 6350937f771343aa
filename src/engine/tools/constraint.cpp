/*
 * Builds plane and line constraints and meets a pointer ray with them; constrain dispatches on the
 * tag to the plane crossing or to the line's point nearest the ray.
 */
#include "engine/tools/constraint.h"

#include <cmath>

namespace engine {

KConstraint KConstraint::plane(const KVector& normal, float distance) {
    KConstraint c;
    c.tag = kConstraintPlane;
    c.normal = normal;
    c.distance = distance;
    return c;
}

KConstraint KConstraint::plane_through(const KVector& point, const KVector& normal) {
    // d = n·point puts point on the plane: normal (0, 0, 1) through (2, 3, 5) gives z = 5.
    return plane(normal, dot(normal, point));
}

KConstraint KConstraint::line(const KVector& origin, const KVector& direction) {
    KConstraint c;
    c.tag = kConstraintLine;
    c.origin = origin;
    c.direction = direction;
    return c;
}

namespace {

KVector on_plane(const KConstraint& c, const KRay& ray) {
    const float height = dot(c.normal, ray.origin) - c.distance;
    const float facing = dot(c.normal, ray.direction);
    if (std::fabs(facing) <= kNormaliseEpsilon) {
        const float n2 = dot(c.normal, c.normal);
        // The foot of the ray's origin on the plane; a zero normal leaves the origin itself.
        return n2 > 0.0f ? ray.origin - c.normal * (height / n2) : ray.origin;
    }
    // Example: origin (0, 0, 10), direction (0, 0, −1), plane z = 0: height 10, facing −1, point
    // (0, 0, 0).
    return ray.origin - ray.direction * (height / facing);
}

// Closest points of the line origin + s·a and the ray O + t·D.
KVector on_line(const KConstraint& c, const KRay& ray) {
    const KVector& a = c.direction;
    const KVector& d = ray.direction;
    const KVector w = c.origin - ray.origin;
    const float aa = dot(a, a), ad = dot(a, d), dd = dot(d, d);
    const float aw = dot(a, w), dw = dot(d, w);
    const float determinant = aa * dd - ad * ad;
    float s;
    if (determinant < kParallelDeterminant) {
        const float len = length(a);
        // For a unit direction, −a·w is the parameter of the foot of the ray's origin on the line.
        s = len > 0.0f ? -aw / len : 0.0f;
    } else {
        // Neither parameter is limited, so the ray counts as a full line here.
        s = (ad * dw - dd * aw) / determinant;
    }
    return c.origin + a * s;
}

}  // namespace

KVector constrain(const KConstraint& constraint, const KRay& ray) {
    switch (constraint.tag) {
        case kConstraintPlane:
            return on_plane(constraint, ray);
        case kConstraintLine:
            return on_line(constraint, ray);
        default:
            return {0, 0, 0};
    }
}

}  // namespace engine
