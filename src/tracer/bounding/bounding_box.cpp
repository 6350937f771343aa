/*
 * Sets float boxes so that they hold the double bounds they were given, and recomputes a box after
 * a transform from its eight corners.
 */
#include "tracer/bounding/bounding_box.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tracer/math/transform.h"

namespace tracer {

namespace {

float float_at_most(double value) {
    float f = float(value);
    // Rounding to the nearest float may land above value, so one step down gives the largest float
    // not above it. For example, float(0.1) lies slightly above 0.1 and is stepped down.
    if (double(f) > value) f = std::nextafter(f, -FLT_MAX);
    return f;
}

float float_at_least(double value) {
    float f = float(value);
    if (double(f) < value) f = std::nextafter(f, FLT_MAX);
    return f;
}

}  // namespace

void set_box_bounds(BoundingBox& box, const Vector3& lo, const Vector3& hi) {
    for (int k = 0; k < 3; ++k) {
        box.corner[k] = float_at_most(lo[k]);
        // The length is measured from the rounded-down corner rather than from lo, so the part
        // below lo is covered too. The loop then widens it until corner plus length reaches hi in
        // double, since the float length may still fall short.
        box.lengths[k] = float_at_least(hi[k] - double(box.corner[k]));
        while (double(box.corner[k]) + double(box.lengths[k]) < hi[k])
            box.lengths[k] = std::nextafter(box.lengths[k], FLT_MAX);
    }
}

void recompute_transformed_box(BoundingBox& box, const Transform& transform) {
    Vector3 lo{2e10, 2e10, 2e10}, hi{-2e10, -2e10, -2e10};
    // i runs from 1 to 8, and its three low bits cover every pattern. At 8 no bit is set, which
    // gives the corner itself, so all eight corners are visited.
    for (int i = 1; i <= 8; ++i) {
        Vector3 corner{box.corner[0], box.corner[1], box.corner[2]};
        if (i & 1) corner.x += box.lengths[0];
        if (i & 2) corner.y += box.lengths[1];
        if (i & 4) corner.z += box.lengths[2];
        const Vector3 p = transform_point(transform, corner);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        // Keeps the result of a transform within ±1e10, the extent of the default unbounded box.
        lo[k] = std::max(lo[k], -1e10);
        hi[k] = std::min(hi[k], 1e10);
    }
    set_box_bounds(box, lo, hi);
}

}  // namespace tracer
