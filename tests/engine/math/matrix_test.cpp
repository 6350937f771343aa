/*
 * Tests KMatrix's storage and arithmetic. It is sixteen floats in column-major order with the
 * translation in elements 12 to 14. transform_point applies the top three rows as an affine map.
 * The tests also cover quarter-turn rotations about each axis and products that apply the
 * right-hand factor first.
 */
#include "engine/math/matrix.h"

#include <gtest/gtest.h>

#include <numbers>

#include "engine_fixture.h"

namespace engine {
namespace {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

TEST(KMatrix, NewMatrixIsTheIdentityWithTranslationInElements12To14) {
    KMatrix m;
    // i % 5 == 0 picks out 0, 5, 10 and 15, the diagonal of a 4×4 matrix stored as sixteen floats.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    KMatrix t = KMatrix::translation(1, 2, 3);
    EXPECT_EQ(t[12], 1.0f);
    EXPECT_EQ(t[13], 2.0f);
    EXPECT_EQ(t[14], 3.0f);
    EXPECT_TRUE(near_vector(t.translation_part(), {1, 2, 3}));
}

TEST(KMatrix, PointRuleUsesTheUpperThreeRowsWithoutDivision) {
    KMatrix m;
    // Filling with 1 to 16 gives every element a distinct value, so reading a wrong index shows up
    // as a wrong sum.
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    // x' = m0·x + m4·y + m8·z + m12 ...; the bottom row (4, 8, 12, 16) plays no part.
    EXPECT_TRUE(near_vector(transform_point(m, {1, 2, 3}),
                            {1 + 10 + 27 + 13, 2 + 12 + 30 + 14, 3 + 14 + 33 + 15}));
}

struct RotationCase {
    const char* axis;
    KMatrix matrix;
    KVector in, out;
};

TEST(KMatrix, RotationsTurnCounterClockwiseAboutTheirAxis) {
    const RotationCase cases[] = {
        {"x", KMatrix::rotation_x(kQuarterTurn), {0, 1, 0}, {0, 0, 1}},
        {"y", KMatrix::rotation_y(kQuarterTurn), {0, 0, 1}, {-1, 0, 0}},
        {"z", KMatrix::rotation_z(kQuarterTurn), {1, 0, 0}, {0, 1, 0}},
    };
    for (const RotationCase& c : cases) {
        EXPECT_TRUE(near_vector(transform_point(c.matrix, c.in), c.out)) << c.axis;
    }
    KMatrix y = KMatrix::rotation_y(0.3f);
    // For rotation_y the sine sits at element 2 and its negation at element 8. This pins the sign
    // convention beyond the quarter-turn cases.
    EXPECT_FLOAT_EQ(y[2], std::sin(0.3f));
    EXPECT_FLOAT_EQ(y[8], -std::sin(0.3f));
}

TEST(KMatrix, ProductAppliesTheRightFactorFirst) {
    // Tracing (1, 1, 1) through translation × scale: the scale acts first, giving (2, 2, 2), then
    // x moves by 1 to give (3, 2, 2). The reverse order moves to (2, 1, 1) first and then scales
    // to (4, 2, 2).
    KMatrix ts = KMatrix::translation(1, 0, 0) * KMatrix::scale(2, 2, 2);
    EXPECT_TRUE(near_vector(transform_point(ts, {1, 1, 1}), {3, 2, 2}));
    KMatrix st = KMatrix::scale(2, 2, 2) * KMatrix::translation(1, 0, 0);
    EXPECT_TRUE(near_vector(transform_point(st, {1, 1, 1}), {4, 2, 2}));
    // An identity on the left must leave the product exactly unchanged.
    EXPECT_EQ(KMatrix() * ts, ts);
}

}  // namespace
}  // namespace engine
