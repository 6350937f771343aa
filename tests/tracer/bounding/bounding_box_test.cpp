/*
 * Tests the axis-aligned boxes kept as a float corner plus float lengths. They check the default
 * unbounded box, recomputing a box after a transform, rounding outwards when double bounds are
 * stored, and clamping huge boxes.
 */
#include "tracer/bounding/bounding_box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tracer/math/transform.h"
#include "tracer/shapes/box.h"
#include "tracer/shapes/sphere.h"
#include "tracer/objects/object.h"

namespace {

using tracer::BoundingBox;

// Boxes are stored as corner and lengths rather than low and high corners, so both parts are
// checked on each axis within the given tolerance.
void expect_box(const BoundingBox& box, const tracer::Vector3& corner,
                const tracer::Vector3& lengths, double tolerance) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.corner[k], corner[k], tolerance) << "corner axis " << k;
        EXPECT_NEAR(box.lengths[k], lengths[k], tolerance) << "length axis " << k;
    }
}

TEST(BoundingBox, DefaultIsUnbounded) {
    const BoundingBox box;
    // The default box runs from -1e10 to 1e10 on every axis, so its volume is 8e30, far above the
    // 2e10 asked for.
    expect_box(box, {-1e10, -1e10, -1e10}, {2e10, 2e10, 2e10}, 0);
    EXPECT_GT(tracer::box_volume(box), 2e10);
}

TEST(RecomputeTransformedBox, RotatedBoxGrowsToHoldItsCorners) {
    BoundingBox box{{-1, -1, -1}, {2, 2, 2}};
    tracer::Transform t;
    tracer::make_rotation_transform(t, {0, 0, 45});
    // Each corner of the 2-wide cube, such as (1, 1), turns by 45° about z to (0, √2), so x and y
    // reach ±√2 while z keeps its span of 2.
    tracer::recompute_transformed_box(box, t);
    const double r = std::sqrt(2.0);
    expect_box(box, {-r, -r, -1}, {2 * r, 2 * r, 2}, 1e-6);
}

TEST(RecomputeTransformedBox, ScaleAndTranslationMoveTheBox) {
    BoundingBox box{{0, 0, 0}, {1, 2, 3}};
    tracer::Transform t, step;
    tracer::make_scaling_transform(t, {2, -1, 0.5});
    tracer::make_translation_transform(step, {10, 20, 30});
    // The numbers show scaling applied first and then the translation. In x, 0..1 becomes 0..2 and
    // then 10..12. In y, 0..2 is flipped to -2..0 and ends at 18..20, so the corner takes the
    // lower end. In z, 0..3 becomes 0..1.5 and then 30..31.5.
    tracer::compose_transforms(t, step);
    tracer::recompute_transformed_box(box, t);
    expect_box(box, {10, 18, 30}, {2, 2, 1.5}, 1e-6);
}

// Boxes are floats; a double bound must round outwards or the box cuts a sliver off its shape.
void expect_holds(const BoundingBox& box, const tracer::Vector3& lo, const tracer::Vector3& hi, const char* what) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(double(box.corner[k]), lo[k]) << what << " axis " << k;
        EXPECT_GE(double(box.corner[k]) + double(box.lengths[k]), hi[k]) << what << " axis " << k;
        // ... and by no more than a rounding step or two.
        EXPECT_NEAR(double(box.corner[k]), lo[k], 1e-6) << what << " axis " << k;
        EXPECT_NEAR(double(box.corner[k]) + double(box.lengths[k]), hi[k], 1e-6) << what << " axis " << k;
    }
}

TEST(BoundingBox, BoundsRoundOutwardsToFloats) {
    // 0.1, -0.3, 1/3, 2/3, 0.7 and 3.3 have no exact float, so each bound must round.
    const tracer::Vector3 lo{0.1, -0.3, 1.0 / 3.0}, hi{0.7, 2.0 / 3.0, 3.3};
    BoundingBox box;
    tracer::set_box_bounds(box, lo, hi);
    expect_holds(box, lo, hi, "set_box_bounds");

    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = {0.1, 0.2, 0.3};
    sphere->radius = 0.7;
    // The sphere's box is centre ± radius on each axis.
    tracer::compute_sphere_bbox(sphere);
    expect_holds(sphere->bounding_box, {0.1 - 0.7, 0.2 - 0.7, 0.3 - 0.7}, {0.1 + 0.7, 0.2 + 0.7, 0.3 + 0.7},
                 "sphere");
    tracer::destroy_object(sphere);

    tracer::Box* cube = tracer::create_box();
    cube->corner1 = lo;
    cube->corner2 = hi;
    tracer::compute_box_bbox(cube);
    expect_holds(cube->bounding_box, lo, hi, "box");
    tracer::destroy_object(cube);

    // Moved by a step that no float holds.
    BoundingBox moved{{0, 0, 0}, {1, 1, 1}};
    tracer::Transform t;
    tracer::make_translation_transform(t, {0.1, 0.2, 0.3});
    tracer::recompute_transformed_box(moved, t);
    expect_holds(moved, {0.1, 0.2, 0.3}, {1.1, 1.2, 1.3}, "moved box");
}

TEST(RecomputeTransformedBox, HugeBoxesAreClampedToTenBillion) {
    BoundingBox box{{-2e10f, -2e10f, -2e10f}, {4e10f, 4e10f, 4e10f}};
    tracer::Transform identity;
    // Both the matrix and its inverse are set to identity by hand.
    tracer::matrix_identity(identity.matrix);
    tracer::matrix_identity(identity.inverse);
    tracer::recompute_transformed_box(box, identity);
    // The ±2e10 box is cut back to ±1e10 even with no movement. Floats near 1e10 are 1024 apart,
    // hence the tolerance of 1e3.
    expect_box(box, {-1e10, -1e10, -1e10}, {2e10, 2e10, 2e10}, 1e3);
}

}  // namespace
