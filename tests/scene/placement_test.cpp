// Placements typed as numbers and the matrices they stand for, both ways.

#include "scene/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace scene {
namespace {

void expect_near(const engine::KVector& a, const engine::KVector& b, float tolerance,
                 const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(Placement, MatricesAreTranslationRotationsZYXThenScale) {
    const Placement p{{1, -2, 3}, {0, 0, 90}, {2, 1, 1}};
    const engine::KMatrix m = matrix_of(p);
    // (1, 0, 0): scaled to (2, 0, 0), turned about z to (0, 2, 0), moved to (1, 0, 3).
    const engine::KVector moved = engine::transform_point(m, {1, 0, 0});
    expect_near(moved, {1, 0, 3}, 1e-5f, "x axis point");
    const engine::KVector up = engine::transform_point(matrix_of({{}, {90, 0, 0}, {1, 1, 1}}),
                                                       {0, 1, 0});
    expect_near(up, {0, 0, 1}, 1e-6f, "x turn takes y to z");
    // The engine's y turn takes x towards +z.
    const engine::KVector turned = engine::transform_point(matrix_of({{}, {0, 90, 0}, {1, 1, 1}}),
                                                           {1, 0, 0});
    expect_near(turned, {0, 0, 1}, 1e-6f, "y turn takes x to z");
}

TEST(Placement, ReadsBackWhatItMadeForAnglesScalesAndMirrors) {
    const Placement cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {{1.5f, -2, 0.25f}, {30, -45, 120}, {1, 2, 3}},
        {{-4, 4, 4}, {-170, 80, -10}, {0.5f, 0.5f, 0.5f}},
        {{0, 0, 1}, {10, 20, 30}, {-1, 2, 1}},
    };
    for (const Placement& p : cases) {
        const Placement back = placement_of(matrix_of(p));
        expect_near(back.position, p.position, 1e-5f, "position");
        expect_near(back.rotation, p.rotation, 1e-3f, "rotation");
        expect_near(back.scale, p.scale, 1e-5f, "scale");
    }
}

TEST(Placement, StraightAlongYTheTurnIsTakenAboutZ) {
    // At y = 90° an x turn and a z turn do the same; the reading puts it all in z.
    const engine::KMatrix m = matrix_of({{}, {0, 90, 40}, {1, 1, 1}});
    const Placement back = placement_of(m);
    EXPECT_NEAR(back.rotation.y, 90, 1e-2);
    EXPECT_EQ(back.rotation.x, 0);
    const engine::KMatrix again = matrix_of(back);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(again[i], m[i], 1e-4) << i;
}

TEST(Placement, AFlattenedAxisKeepsTheOthersReadable) {
    const Placement back = placement_of(matrix_of({{1, 2, 3}, {0, 0, 45}, {2, 2, 0}}));
    expect_near(back.scale, {2, 2, 0}, 1e-5f, "scale");
    expect_near(back.rotation, {0, 0, 45}, 1e-3f, "rotation");
}

}  // namespace
}  // namespace scene
