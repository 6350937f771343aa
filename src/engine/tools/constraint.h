#pragma once
// Where a drag lands: the pointer's ray is met with a plane or a line, and the tools work with
// the differences between the points found at press and during the drag.

#include "engine/scene/ray.h"

namespace engine {

enum KConstraintTag : int { kConstraintPlane = 0, kConstraintLine = 1 };

// Below this determinant a ray and a line are taken as parallel.
inline constexpr float kParallelDeterminant = 0.00001f;

struct KConstraint {
    int tag = kConstraintPlane;
    // Plane n·x = d.
    KVector normal{0, 0, 1};
    float distance = 0.0f;
    // Line through origin along a unit direction.
    KVector origin{0, 0, 0};
    KVector direction{1, 0, 0};

    static KConstraint plane(const KVector& normal, float distance);
    // The plane through point with that unit normal.
    static KConstraint plane_through(const KVector& point, const KVector& normal);
    static KConstraint line(const KVector& origin, const KVector& direction);
};

// The plane's point on the ray, or the line's point closest to the ray; any other tag answers
// (0, 0, 0). A ray parallel to the plane never meets it: the plane's point nearest the ray's
// origin stands in, so that a drag stays finite.
KVector constrain(const KConstraint& constraint, const KRay& ray);

}  // namespace engine
