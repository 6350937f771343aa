/*
 * Checks the Transform helpers: rotation, scaling, translation and composition, each of which
 * keeps a forward matrix and its inverse, verified by expect_inverse_pair multiplying them.
 * Points, directions and normals are checked in both directions. The tests also cover axis
 * rotation, the coordinate frame built from a base, a direction, a radius and a length, the
 * general inverse MInvers and its failure on a singular matrix, and heap copies.
 */
#include "tracer/math/transform.h"

#include <gtest/gtest.h>

#include "tracer/core/messages.h"

namespace tracer {
namespace {

void expect_near(const Vector3& actual, const Vector3& expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

// Copies the forward matrix because matrix_multiply leaves the product in its first argument. The
// product of matrix and inverse must equal the identity to within 1e-12.
void expect_inverse_pair(const Transform& t) {
    Matrix product;
    std::copy(&t.matrix[0][0], &t.matrix[0][0] + 16, &product[0][0]);
    matrix_multiply(product, t.inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
}

TEST(Transform, RotationAboutXMapsYOntoZAndBack) {
    Transform t;
    make_rotation_transform(t, {90.0, 0.0, 0.0});
    expect_near(transform_point(t, {0, 1, 0}), {0, 0, 1});
    expect_near(inverse_transform_point(t, {0, 0, 1}), {0, 1, 0});
    expect_inverse_pair(t);
}

TEST(Transform, RotationOrderIsXThenYThenZ) {
    Transform t;
    make_rotation_transform(t, {90.0, 90.0, 0.0});
    // (0,1,0) goes to (0,0,1) about x, then about y to (1,0,0).
    expect_near(transform_point(t, {0, 1, 0}), {1, 0, 0});
    expect_inverse_pair(t);
}

// compose_transforms(t, s) leaves t as t followed by s: (1, 1, 1) is scaled to (2, 2, 2) and then
// shifted to (3, 2, 2).
TEST(Transform, ComposeAppliesFirstThenSecond) {
    Transform t, s;
    make_scaling_transform(t, {2, 2, 2});
    make_translation_transform(s, {1, 0, 0});
    compose_transforms(t, s);
    expect_near(transform_point(t, {1, 1, 1}), {3, 2, 2});
    expect_near(inverse_transform_point(t, {3, 2, 2}), {1, 1, 1});
    expect_inverse_pair(t);
}

TEST(Transform, DirectionsIgnoreTranslation) {
    Transform t;
    make_translation_transform(t, {5, 6, 7});
    expect_near(transform_direction(t, {0, 0, 1}), {0, 0, 1});
    expect_near(inverse_transform_direction(t, {1, 0, 0}), {1, 0, 0});
}

// Normals go by the inverse transpose: scaling y by 2 halves a y normal to 0.5, the inverse
// doubles it to 2, and neither result is normalised.
TEST(Transform, NormalsUseInverseTransposeAndStayUnnormalised) {
    Transform t;
    make_scaling_transform(t, {1, 2, 1});
    expect_near(transform_normal(t, {0, 1, 0}), {0, 0.5, 0});
    expect_near(inverse_transform_normal(t, {0, 1, 0}), {0, 2, 0});
}

// A rotation of 0.5 radians about (0, 0, 2) must equal a z rotation given in degrees, so the axis
// length does not matter.
TEST(Transform, AxisRotationMatchesAxisRotations) {
    Transform about_axis, about_z;
    make_axis_rotation_transform(about_axis, {0, 0, 2}, 0.5);
    make_rotation_transform(about_z, {0, 0, 0.5 / kDegreesToRadians});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(about_axis.matrix[i][j], about_z.matrix[i][j], 1e-12);
    expect_inverse_pair(about_axis);
}

TEST(Transform, CoordinateTransformDownwardsUsesXAxisHalfTurn) {
    Transform t;
    Vector3 direction{0, 0, -0.99999999999};
    // direction is taken by reference and snapped to exactly −1 in z; the frame for a
    // straight-down axis then uses a half turn about x.
    make_coordinate_transform(t, {1, 2, 3}, direction, 2.0, 5.0);
    EXPECT_EQ(direction.z, -1.0);  // snapped in place
    // The unit frame's far end (0,0,1) lies length 5 along −z from the origin.
    expect_near(transform_point(t, {0, 0, 1}), {1, 2, -2}, 1e-9);
    // Radius 2 in x; the half turn about x keeps x.
    expect_near(transform_point(t, {1, 0, 0}), {3, 2, 3}, 1e-9);
    expect_inverse_pair(t);
}

TEST(Transform, CoordinateTransformTiltedAxis) {
    Transform t;
    Vector3 direction = normalize(Vector3{1, 1, 1});
    make_coordinate_transform(t, {0, 0, 0}, direction, 1.0, 3.0);
    expect_near(transform_point(t, {0, 0, 1}), direction * 3.0, 1e-9);
    expect_inverse_pair(t);
}

// MInvers, working from the matrix alone, must agree with the inverse the builders kept in step
// while composing rotation, scaling and translation.
TEST(Transform, MInversInvertsAGeneralMatrix) {
    Transform t;
    make_rotation_transform(t, {10, 20, 30});
    Transform s;
    make_scaling_transform(s, {1, 3, 0.5});
    compose_transforms(t, s);
    make_translation_transform(s, {4, -2, 1});
    compose_transforms(t, s);
    Matrix inverse;
    MInvers(inverse, t.matrix);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(inverse[i][j], t.inverse[i][j], 1e-12);
}

TEST(Transform, MInversOfSingularMatrixIsFatal) {
    Matrix m;
    matrix_identity(m);
    // Zeroing row 1 makes the matrix singular, and MInvers reports that by throwing RenderAbort.
    m[1][0] = m[1][1] = m[1][2] = m[1][3] = 0.0;
    Matrix out;
    EXPECT_THROW(MInvers(out, m), RenderAbort);
}

TEST(Transform, CopiesAreIndependentAndNullCopiesToNull) {
    // Null passes through copy_transform and destroy_transform. Resetting the original after
    // copying leaves the copy's translation intact.
    EXPECT_EQ(copy_transform(nullptr), nullptr);
    destroy_transform(nullptr);
    Transform* t = create_transform();
    make_translation_transform(*t, {1, 2, 3});
    Transform* copy = copy_transform(t);
    make_translation_transform(*t, {0, 0, 0});
    expect_near(transform_point(*copy, {0, 0, 0}), {1, 2, 3});
    destroy_transform(t);
    destroy_transform(copy);
}

}  // namespace
}  // namespace tracer
