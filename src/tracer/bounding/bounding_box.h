#pragma once
// World-space axis-aligned box of an object, kept in floats to halve its size.

#include "tracer/math/vector.h"

namespace tracer {

struct BoundingBox {
    float corner[3] = {-1e10f, -1e10f, -1e10f};
    float lengths[3] = {2e10f, 2e10f, 2e10f};
};

inline BoundingBox unbounded_box() {
    return BoundingBox{};
}

inline double box_volume(const BoundingBox& b) {
    return double(b.lengths[0]) * double(b.lengths[1]) * double(b.lengths[2]);
}

struct Transform;

// The smallest float box holding [lo, hi] on every axis: the corner is rounded down and the
// length up, so a box never loses a sliver of what it has to contain. Every box is set
// through here, since boxes cull rays.
void set_box_bounds(BoundingBox& box, const Vector3& lo, const Vector3& hi);

// The world box of the box's eight corners carried through the transform, clamped to ±1e10.
void recompute_transformed_box(BoundingBox& box, const Transform& transform);

}  // namespace tracer
