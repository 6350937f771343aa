#include "tracer/bounding/bounding_box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tracer/math/transform.h"

namespace {

using tracer::BoundingBox;

void expect_box(const BoundingBox& box, const tracer::Vector3& corner,
                const tracer::Vector3& lengths, double tolerance) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.corner[k], corner[k], tolerance) << "corner axis " << k;
        EXPECT_NEAR(box.lengths[k], lengths[k], tolerance) << "length axis " << k;
    }
}

TEST(BoundingBox, DefaultIsUnbounded) {
    const BoundingBox box;
    expect_box(box, {-1e10, -1e10, -1e10}, {2e10, 2e10, 2e10}, 0);
    EXPECT_GT(tracer::box_volume(box), 2e10);
}

TEST(RecomputeTransformedBox, RotatedBoxGrowsToHoldItsCorners) {
    BoundingBox box{{-1, -1, -1}, {2, 2, 2}};
    tracer::Transform t;
    tracer::make_rotation_transform(t, {0, 0, 45});
    tracer::recompute_transformed_box(box, t);
    const double r = std::sqrt(2.0);
    expect_box(box, {-r, -r, -1}, {2 * r, 2 * r, 2}, 1e-6);
}

TEST(RecomputeTransformedBox, ScaleAndTranslationMoveTheBox) {
    BoundingBox box{{0, 0, 0}, {1, 2, 3}};
    tracer::Transform t, step;
    tracer::make_scaling_transform(t, {2, -1, 0.5});
    tracer::make_translation_transform(step, {10, 20, 30});
    tracer::compose_transforms(t, step);
    tracer::recompute_transformed_box(box, t);
    expect_box(box, {10, 18, 30}, {2, 2, 1.5}, 1e-6);
}

TEST(RecomputeTransformedBox, HugeBoxesAreClampedToTenBillion) {
    BoundingBox box{{-2e10f, -2e10f, -2e10f}, {4e10f, 4e10f, 4e10f}};
    tracer::Transform identity;
    tracer::matrix_identity(identity.matrix);
    tracer::matrix_identity(identity.inverse);
    tracer::recompute_transformed_box(box, identity);
    expect_box(box, {-1e10, -1e10, -1e10}, {2e10, 2e10, 2e10}, 1e3);
}

}  // namespace
