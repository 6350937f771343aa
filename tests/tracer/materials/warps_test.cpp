/*
 * Checks the pattern warps: each kind's default values, the fatal error for an unknown type, deep
 * list copies, and how warp_point maps a point through repeat, black hole, turbulence, transform
 * and mapping warps in list order, plus warp_normal and unwarp_normal. The fixture owns a
 * PatternHeader whose warp list is built with add. add appends at the tail, so list order matches
 * call order, and TearDown frees the list. warped runs warp_point on the header, so each test
 * reads as an input point and its expected pattern-space point.
 */
#include "tracer/materials/warps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "materials/materials_test_support.h"
#include "tracer/materials/noise.h"

namespace tracer {
namespace {

using testing::expect_vector_near;

class WarpTest : public testing::MaterialsTest {
protected:
    void TearDown() override {
        destroy_warps(header.warps);
        MaterialsTest::TearDown();
    }

    // Appends a warp of the type to the test header and returns it as its record.
    template <class T>
    T* add(int type) {
        Warp* warp = create_warp(type);
        // Walks to the last link so warps apply in the order they were added.
        Warp** tail = &header.warps;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = warp;
        // The cast assumes create_warp returns a record of the class matching type, so callers
        // must pair them, e.g. kRepeatWarp with RepeatWarp.
        return static_cast<T*>(warp);
    }

    Vector3 warped(const Vector3& p) {
        Vector3 out;
        warp_point(out, p, &header);
        return out;
    }

    // Holds the test's warp list. Everything added here is freed in TearDown, so tests free only
    // the copies they make themselves.
    PatternHeader header;
};

TEST_F(WarpTest, NewWarpsCarryTheirDefaults) {
    auto* turb = add<TurbulenceWarp>(kTurbulenceWarp);
    EXPECT_EQ(turb->octaves, 6);
    EXPECT_EQ(turb->lambda, 2.0f);
    EXPECT_EQ(turb->omega, 0.5f);
    EXPECT_EQ(turb->turbulence, Vector3{});
    auto* repeat = add<RepeatWarp>(kRepeatWarp);
    EXPECT_EQ(repeat->axis, -1);
    EXPECT_EQ(repeat->flip, (Vector3{1.0, 1.0, 1.0}));
    auto* hole = add<BlackHoleWarp>(kBlackHoleWarp);
    EXPECT_EQ(hole->radius, 1.0);
    // The derived fields agree with radius 1: its square and its reciprocal are both 1.
    EXPECT_EQ(hole->radius_squared, 1.0);
    EXPECT_EQ(hole->inverse_radius, 1.0);
    EXPECT_EQ(hole->falloff, 2.0);
    EXPECT_EQ(hole->strength, 1.0);
    auto* transform = add<TransformWarp>(kTransformWarp);
    EXPECT_EQ(transform->transform.matrix[0][0], 1.0);
    EXPECT_EQ(transform->transform.inverse[3][3], 1.0);
    EXPECT_EQ(transform->transform.matrix[3][0], 0.0);
    auto* torus = add<MappingWarp>(kToroidalWarp);
    EXPECT_EQ(torus->orientation, (Vector3{0.0, 0.0, 1.0}));
    EXPECT_EQ(torus->major_radius, 1.0);
    EXPECT_EQ(torus->distance_exponent, 0.0);
}

TEST_F(WarpTest, UnknownWarpTypeIsFatal) {
    EXPECT_THROW(create_warp(10), RenderAbort);
    // The unknown type's number appears in the logged message before the abort.
    EXPECT_NE(messages.find("Unknown Warp type 10."), std::string::npos);
}

TEST_F(WarpTest, CopiesAreEntryByEntryAndIndependent) {
    add<RepeatWarp>(kRepeatWarp)->width = 3.0f;
    add<BlackHoleWarp>(kBlackHoleWarp)->strength = 4.0;
    Warp* copy = copy_warps(header.warps);
    ASSERT_NE(copy, header.warps);
    EXPECT_EQ(copy->type, kRepeatWarp);
    EXPECT_EQ(static_cast<RepeatWarp*>(copy)->width, 3.0f);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_NE(copy->next, header.warps->next);
    EXPECT_EQ(static_cast<BlackHoleWarp*>(copy->next)->strength, 4.0);
    EXPECT_EQ(copy->next->next, nullptr);
    // Changing the copy's width leaves the original at 3, so the two records are separate.
    static_cast<RepeatWarp*>(copy)->width = 9.0f;
    EXPECT_EQ(static_cast<RepeatWarp*>(header.warps)->width, 3.0f);
    destroy_warps(copy);
}

TEST_F(WarpTest, RepeatMapsEachCopyOntoTheFirst) {
    auto* repeat = add<RepeatWarp>(kRepeatWarp);
    repeat->axis = 0;
    repeat->width = 2.0f;
    // A point on a boundary starts the next copy.
    expect_vector_near(warped({4.0, 1.0, 2.0}), {0.0, 1.0, 2.0});
    // −1.5 falls in copy −1, so the width is added once, giving 0.5.
    expect_vector_near(warped({-1.5, 1.0, 2.0}), {0.5, 1.0, 2.0});
    // Odd copies are flipped (the flipped axis shifted back into the copy) and offset per copy.
    repeat->flip = {-1.0, 1.0, -1.0};
    repeat->offset = {0.0, 1.0, 0.0};
    // x = 3.5 lies in copy 1 at local 1.5. That copy is odd, so x is negated to −1.5 and shifted
    // by the width to 0.5, z is negated to −2, and y gains one offset to 2. At x = 4.5, copy 2 is
    // even: nothing is flipped, local x is 0.5, and y gains two offsets to 3.
    expect_vector_near(warped({3.5, 1.0, 2.0}), {0.5, 2.0, -2.0});
    expect_vector_near(warped({4.5, 1.0, 2.0}), {0.5, 3.0, 2.0});
    // Without a width there is nothing to repeat.
    repeat->width = 0.0f;
    expect_vector_near(warped({3.5, 1.0, 2.0}), {3.5, 1.0, 2.0});
}

TEST_F(WarpTest, BlackHolePushesPointsOutwardInsideItsRadius) {
    auto* hole = add<BlackHoleWarp>(kBlackHoleWarp);
    struct Case {
        const char* what;
        Vector3 point;
        double expected_x;
    } cases[] = {
        {"inside: f = ((1 - r) / 1)^2", {0.5, 0.0, 0.0}, 0.625},
        {"on the radius", {1.0, 0.0, 0.0}, 1.0},
        {"beyond the radius", {2.0, 0.0, 0.0}, 2.0},
        {"at the centre", {0.0, 0.0, 0.0}, 0.0},
    };
    // At x = 0.5 the distance r is 0.5, so f = 0.25 and the point moves out by f times its offset
    // from the centre: 0.5 + 0.25 × 0.5 = 0.625. On and beyond the radius f is 0, and the centre
    // has no offset to scale.
    for (const Case& c : cases) EXPECT_NEAR(warped(c.point).x, c.expected_x, 1e-12) << c.what;

    hole->inverse = 1;
    // The inverse subtracts the same amount: 0.5 − 0.125 = 0.375.
    EXPECT_NEAR(warped({0.5, 0.0, 0.0}).x, 0.375, 1e-12) << "inverse pulls the point inward";
    EXPECT_NEAR(warped({2.0, 0.0, 0.0}).x, 2.0, 1e-12);
    hole->inverse = 0;
    // Strength 10 would give f = 2.5, which is clamped to 1 and so doubles the offset to 1.0.
    hole->strength = 10.0;
    EXPECT_NEAR(warped({0.5, 0.0, 0.0}).x, 1.0, 1e-12) << "the factor is at most 1";
    hole->kind = 1;
    EXPECT_NEAR(warped({0.5, 0.0, 0.0}).x, 0.5, 1e-12) << "any other kind switches it off";
}

TEST_F(WarpTest, RepeatedBlackHolesJitterFromTheCellWithoutTouchingTheSeed) {
    auto* hole = add<BlackHoleWarp>(kBlackHoleWarp);
    hole->repeat = 1;
    hole->repeat_vector = {4.0, 0.0, 0.0};
    // 8.5 lies in cell 2, whose centre is at 8, so the offset 0.5 becomes 0.625 exactly as at the
    // origin.
    EXPECT_NEAR(warped({8.5, 0.0, 0.0}).x, 8.625, 1e-12) << "the copy of cell 2 sits at x = 8";
    hole->jitter = 1;
    hole->turbulence = {0.5, 0.5, 0.5};
    // The jitter comes from the cell rather than the global seed: two different seeds give the
    // same point, and the seed is left as it was set.
    set_seed(777);
    const Vector3 a = warped({8.5, 0.1, 0.0});
    EXPECT_EQ(get_seed(), 777u);
    set_seed(1);
    const Vector3 b = warped({8.5, 0.1, 0.0});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, (Vector3{8.5, 0.1, 0.0}));
}

TEST_F(WarpTest, TurbulenceWarpsAddScaledVectorTurbulence) {
    auto* turb = add<TurbulenceWarp>(kTurbulenceWarp);
    turb->turbulence = {0.5, 0.0, 2.0};
    turb->octaves = 3;
    const Vector3 p{0.3, -0.7, 1.1};
    // Each axis of the noise vector is scaled by its own turbulence component, so the zero y
    // component leaves y untouched. octaves, lambda 2 and omega 0.5 go to vector_turbulence.
    const Vector3 d = vector_turbulence(p, 3, 2.0, 0.5);
    expect_vector_near(warped(p), {p.x + 0.5 * d.x, p.y, p.z + 2.0 * d.z}, 1e-12);
}

TEST_F(WarpTest, PatternTurbulenceIsLeftToKindsThatApplyItThemselves) {
    auto* turb = add<TurbulenceWarp>(kClassicTurbulenceWarp);
    turb->turbulence = {0.5, 0.5, 0.5};
    const Vector3 p{0.3, -0.7, 1.1};
    // The classic kind does nothing for these pattern types. For bozo it adds the noise scaled by
    // the turbulence vector.
    for (int kind : {kNoPattern, kMarblePattern, kWoodPattern}) {
        header.type = static_cast<std::uint16_t>(kind);
        EXPECT_EQ(warped(p), p) << kind;
    }
    header.type = kBozoPattern;
    const Vector3 d = vector_turbulence(p, *turb);
    expect_vector_near(warped(p), p + d * 0.5, 1e-12);
}

TEST_F(WarpTest, TransformWarpsCarryThePointByTheInverse) {
    // warp_point takes a point into pattern space, so a transform warp subtracts the translation
    // rather than adding it.
    make_translation_transform(add<TransformWarp>(kTransformWarp)->transform, {1.0, 2.0, 3.0});
    expect_vector_near(warped({1.0, 1.0, 1.0}), {0.0, -1.0, -2.0});
}

TEST_F(WarpTest, WarpsApplyInListOrder) {
    auto* repeat = add<RepeatWarp>(kRepeatWarp);
    repeat->axis = 0;
    repeat->width = 2.0f;
    make_translation_transform(add<TransformWarp>(kTransformWarp)->transform, {0.5, 0.0, 0.0});
    // 2.25 first repeats to 0.25 in copy 1, and the inverse translation then subtracts 0.5. In the
    // other order the point would stay at 1.75.
    expect_vector_near(warped({2.25, 0.0, 0.0}), {-0.25, 0.0, 0.0});  // repeat first, then shift
}

TEST_F(WarpTest, MappingWarpsWrapThePointRoundTheirSurface) {
    auto* map = add<MappingWarp>(kCylindricalWarp);
    expect_vector_near(warped({0.0, 2.0, 5.0}), {0.25, 5.0, 2.0});
    // One record is reused for each mapping kind, keeping the default orientation (0, 0, 1) until
    // the planar case sets y.
    map->type = kSphericalWarp;
    expect_vector_near(warped({0.0, 0.0, 2.0}), {0.0, 0.0, 2.0});
    map->type = kToroidalWarp;
    expect_vector_near(warped({2.0, 0.0, 0.0}), {0.0, 0.0, 1.0});
    map->type = kPlanarWarp;
    map->orientation = {0.0, 1.0, 0.0};
    EXPECT_NEAR(warped({3.0, 4.0, 5.0}).z, 4.0, 1e-12)
        << "distance from the plane along the orientation";
}

TEST_F(WarpTest, ResultsAreClampedAndNeverNaN) {
    make_scaling_transform(add<TransformWarp>(kTransformWarp)->transform, {1e-30, 1e-30, 1.0});
    // Scaling by 1e-30 sends ±1 through the inverse to ±1e30, which is clamped to ±1e17. A NaN
    // input comes out as the origin.
    expect_vector_near(warped({1.0, -1.0, 0.5}), {1e17, -1e17, 0.5});
    expect_vector_near(warped({std::nan(""), 0.0, 0.0}), {0.0, 0.0, 0.0});
}

// The list is a scaling by (2, 1, 1) followed by a 30° rotation about z. With the flag true,
// warp_normal applies inverse_transform_normal of each warp in turn: (1, 1, 0) becomes (2, 1, 0),
// then that is rotated. unwarp_normal reverses both steps to recover n. With the flag false, both
// results come out normalised.
TEST_F(WarpTest, NormalsFollowTheTransformsIntoPatternSpaceAndBack) {
    make_scaling_transform(add<TransformWarp>(kTransformWarp)->transform, {2.0, 1.0, 1.0});
    Transform rotate;
    make_rotation_transform(rotate, {0.0, 0.0, 30.0});
    add<TransformWarp>(kTransformWarp)->transform = rotate;
    const Vector3 n{1.0, 1.0, 0.0};

    Vector3 forward, back;
    warp_normal(forward, n, &header, true);
    const Vector3 scaled{2.0, 1.0, 0.0};
    expect_vector_near(forward, inverse_transform_normal(rotate, scaled), 1e-12);
    unwarp_normal(back, forward, &header, true);
    expect_vector_near(back, n, 1e-12);

    warp_normal(forward, n, &header, false);
    EXPECT_NEAR(length(forward), 1.0, 1e-12);
    unwarp_normal(back, forward, &header, false);
    expect_vector_near(back, normalize(n), 1e-12);
}

}  // namespace
}  // namespace tracer
