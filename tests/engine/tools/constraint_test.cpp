/*
 * Tests constrain, which maps a pick ray onto a plane or line constraint. For a plane it gives the
 * crossing point, for a line the line's point nearest the ray, and for a ray parallel to either,
 * the point nearest the ray's origin. An unknown tag gives the origin.
 */
#include "engine/tools/constraint.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace engine {
namespace {

// A normal of y through (0, 3, 0) gives distance 3. The ray up y from (1, −5, 2) crosses at (1, 3,
// 2), and the diagonal ray from the origin reaches y = 3 at (3, 3, 0).
TEST(KConstraint, PlaneMeetsTheRayWhereItCrosses) {
    const KConstraint plane = KConstraint::plane_through({0, 3, 0}, {0, 1, 0});
    EXPECT_EQ(plane.tag, kConstraintPlane);
    EXPECT_FLOAT_EQ(plane.distance, 3.0f);
    EXPECT_TRUE(near_vector(constrain(plane, {{1, -5, 2}, {0, 1, 0}}), {1, 3, 2}));
    EXPECT_TRUE(near_vector(constrain(plane, {{0, 0, 0}, normalise({1, 1, 0})}), {3, 3, 0}));
}

// The ray runs within the plane x = 2's direction and never crosses it. The answer is the plane's
// point nearest the origin (−4, 1, 7), which is (2, 1, 7) and finite.
TEST(KConstraint, RayAlongThePlaneTakesThePlanesPointNearestItsOrigin) {
    const KConstraint plane = KConstraint::plane({1, 0, 0}, 2.0f);
    const KVector point = constrain(plane, {{-4, 1, 7}, {0, -1, 0}});
    EXPECT_TRUE(std::isfinite(point.x));
    EXPECT_TRUE(near_vector(point, {2, 1, 7}));
}

TEST(KConstraint, LineGivesItsPointClosestToTheRay) {
    const KConstraint line = KConstraint::line({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(line.tag, kConstraintLine);
    // A ray looking down the y axis at x = 2.5, whatever its height.
    EXPECT_TRUE(near_vector(constrain(line, {{2.5f, -10, 4}, {0, 1, 0}}), {2.5f, 0, 0}));
    // A slanted ray crossing the line's neighbourhood.
    EXPECT_TRUE(near_vector(constrain(line, {{0, -1, 1}, normalise({1, 1, -1})}), {1, 0, 0}));
}

TEST(KConstraint, RayAlongTheLineTakesTheLinesPointNearestTheRayOrigin) {
    const KConstraint line = KConstraint::line({1, 1, 0}, {0, 0, 1});
    EXPECT_TRUE(near_vector(constrain(line, {{0, 0, 5}, {0, 0, -1}}), {1, 1, 5}));
}

// Tag 7 matches no constraint kind.
TEST(KConstraint, UnknownKindAnswersTheOrigin) {
    KConstraint other = KConstraint::line({1, 1, 1}, {1, 0, 0});
    other.tag = 7;
    EXPECT_TRUE(near_vector(constrain(other, {{3, 3, 3}, {0, 1, 0}}), {0, 0, 0}));
}

}  // namespace
}  // namespace engine
