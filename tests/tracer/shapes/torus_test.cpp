/*
 * Checks the torus shape against hand-worked numbers. A fixture builds one torus of major radius 2
 * and minor radius 0.5, which by its box lies in the xz plane around the y axis. Each test asks
 * that torus for hits, normals, uv, inside answers or its box, first untransformed and then under
 * placement().
 */
#include "tracer/shapes/torus.h"

#include <cmath>

#include "shapes/shape_test_support.h"

namespace {

using namespace shapes_test;
using tracer::Torus;

// One row of a ray table: the depths the ray must hit at, in order, measured in lengths of
// direction.
struct RayCase {
    const char* name;
    Vector3 origin, direction;
    std::vector<double> depths;
};

// The outward tube normal at 60° on the tube at x = −2, and a ray coming in against it.
const Vector3 kSlantedNormal{-0.5, std::sqrt(3.0) / 2.0, 0.0};
// The origin lies 3.5 out along the normal from the tube centre (−2, 0, 0). Coming back along that
// normal, the ray meets the tube at 3.5 − 0.5 = 3 and 3.5 + 0.5 = 4.
Vector3 slanted_origin() {
    return Vector3{-2, 0, 0} + kSlantedNormal * 3.5;
}
Vector3 slanted_direction() {
    return kSlantedNormal * -1.0;
}

class TorusTest : public ShapeTest {
protected:
    TorusTest() {
        torus->major_radius = 2.0;
        torus->minor_radius = 0.5;
        // The box is derived from the radii, so it has to be recomputed after they are set.
        tracer::compute_torus_box(torus);
    }
    void TearDown() override {
        tracer::destroy_object(torus);
        ShapeTest::TearDown();
    }
    // Each hit point must also equal origin + direction × depth, which ties the point to the same
    // unnormalised direction as the depth.
    void expect_depths(const RayCase& c, double tolerance = 1e-7) {
        const auto hits = hits_of(torus, c.origin, c.direction);
        ASSERT_EQ(hits.size(), c.depths.size()) << c.name;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].depth, c.depths[i], tolerance) << c.name;
            EXPECT_VECTOR_NEAR(hits[i].point, c.origin + c.direction * hits[i].depth, 1e-9);
        }
    }
    Torus* torus = tracer::create_torus();
};

TEST_F(TorusTest, ConstructorAndBox) {
    Torus* fresh = tracer::create_torus();
    EXPECT_EQ(fresh->type, 0x8u);
    EXPECT_EQ(fresh->kind, tracer::kKindBasic);
    EXPECT_EQ(fresh->major_radius, 0.0);
    EXPECT_EQ(fresh->minor_radius, 0.0);
    // With no size the torus is never hit.
    EXPECT_TRUE(hits_of(fresh, {-5, 0, 0}, {1, 0, 0}).empty());
    EXPECT_TRUE(hits_of(fresh, {0, 5, 0}, {0, -1, 0}).empty());
    tracer::destroy_object(fresh);
    // The outer radius 2 + 0.5 = 2.5 spans x and z, and the tube's half-height 0.5 spans y, giving
    // corner (−2.5, −0.5, −2.5) and size (5, 1, 5).
    expect_box(torus->bounding_box, {-2.5, -0.5, -2.5}, {5, 1, 5});
}

// Along x from −5 the ray crosses x = −2.5, −1.5, 1.5 and 2.5, giving depths 2.5, 3.5, 6.5 and
// 7.5. Doubling the direction halves every depth.
TEST_F(TorusTest, HitDepthsFollowTheRayTable) {
    const RayCase cases[] = {
        {"through the centre along x: four hits", {-5, 0, 0}, {1, 0, 0}, {2.5, 3.5, 6.5, 7.5}},
        {"through the centre along z", {0, 0, 5}, {0, 0, -1}, {2.5, 3.5, 6.5, 7.5}},
        {"down through the hole", {0, 5, 0}, {0, -1, 0}, {}},
        {"down through the tube", {2, 5, 0}, {0, -1, 0}, {4.5, 5.5}},
        {"down outside", {0, 5, 3}, {0, -1, 0}, {}},
        {"from inside the tube", {2, 0, 0}, {0, 1, 0}, {0.5}},
        {"from the centre", {0, 0, 0}, {1, 0, 0}, {1.5, 2.5}},
        {"above the torus", {-5, 1, 0}, {1, 0, 0}, {}},
        {"long direction keeps its units", {-5, 0, 0}, {2, 0, 0}, {1.25, 1.75, 3.25, 3.75}},
        {"across the tube along a radius of it", slanted_origin(), slanted_direction(), {3, 4}},
    };
    for (const RayCase& c : cases) expect_depths(c);
}

// The quartic cannot tell a start on the surface from a hit there: such roots are dropped.
TEST_F(TorusTest, RayStartingOnTheSurfaceSkipsItsOrigin) {
    expect_depths({"leaving outwards", {2.5, 0, 0}, {1, 0, 0}, {}});
    // Going inwards from x = 2.5, the ray meets x = 1.5, −1.5 and −2.5 at 1, 4 and 5, and no root
    // at 0 is reported.
    expect_depths({"leaving inwards", {2.5, 0, 0}, {-1, 0, 0}, {1, 4, 5}});
}

// On the x axis the tube centres sit at x = ±2. So the hit at −2.5 faces −x, the one at −1.5 faces
// +x, and the far side mirrors this.
TEST_F(TorusTest, NormalsPointAwayFromTheTubeCentre) {
    const auto hits = hits_of(torus, {-5, 0, 0}, {1, 0, 0});
    ASSERT_EQ(hits.size(), 4u);
    const Vector3 expected[] = {{-1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i) EXPECT_VECTOR_NEAR(hits[i].normal, expected[i], 1e-7);
    const auto top = hits_of(torus, {2, 5, 0}, {0, -1, 0});
    ASSERT_EQ(top.size(), 2u);
    EXPECT_VECTOR_NEAR(top[0].normal, Vector3(0, 1, 0), 1e-7);
    EXPECT_VECTOR_NEAR(top[1].normal, Vector3(0, -1, 0), 1e-7);
    const auto slanted = hits_of(torus, slanted_origin(), slanted_direction());
    ASSERT_EQ(slanted.size(), 2u);
    EXPECT_VECTOR_NEAR(slanted[0].normal, kSlantedNormal, 1e-7);
    EXPECT_VECTOR_NEAR(slanted[1].normal, kSlantedNormal * -1.0, 1e-7);
}

TEST_F(TorusTest, UVComesWithEachHit) {
    const auto hits = hits_of(torus, {-5, 0, 0}, {1, 0, 0});
    ASSERT_EQ(hits.size(), 4u);
    // The two hits on the negative-x side share u 0, and those on the positive side share u 0.5.
    // Hits on the outer rim have v 0.5, and those facing the hole have v 1.
    const double expected[4][2] = {{0.0, 0.5}, {0.0, 1.0}, {0.5, 1.0}, {0.5, 0.5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(hits[i].uv.u, expected[i][0], 1e-7) << i;
        EXPECT_NEAR(hits[i].uv.v, expected[i][1], 1e-7) << i;
    }
}

TEST_F(TorusTest, InsideIsWithinTheTube) {
    struct Case {
        Vector3 point;
        bool identity, placed;
    };
    // Untransformed, a point is inside when it lies within 0.5 of the radius-2 circle. So 2.4 and
    // 2.6 straddle the tube's edge, as do heights 0.4 and 0.6 at z = 2.
    const Case cases[] = {
        {{2, 0, 0}, true, false},    {{0, 0, 0}, false, false},  {{2.4, 0, 0}, true, false},
        {{2.6, 0, 0}, false, false}, {{0, 0.4, 2}, true, false}, {{0, 0.6, 2}, false, false},
        {{1, 6, 3}, false, true},    {{1, 2, 3}, false, false},  {{1.2, 6, 3}, false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(inside(torus, c.point), c.identity) << text(c.point);
    set_own_transform(torus, placement());
    for (const Case& c : cases)
        EXPECT_EQ(inside(torus, c.point), c.placed) << "placed " << text(c.point);
}

TEST_F(TorusTest, PlacedTorusHitsInWorldDepths) {
    set_own_transform(torus, placement());
    tracer::compute_torus_box(torus);
    // Object x runs along world y (stretched twice), object y along world −x (halved).
    expect_box(torus->bounding_box, {0.75, -3, 0.5}, {0.5, 10, 5});
    // World y = −3, −1, 5 and 7 are object x = −2.5, −1.5, 1.5 and 2.5, so from y = −10 the depths
    // are 7, 9, 15 and 17.
    expect_depths({"along world y", {1, -10, 3}, {0, 1, 0}, {7, 9, 15, 17}}, 1e-6);
    expect_depths({"through the hole along world x", {-10, 2, 3}, {1, 0, 0}, {}});
    // World y 6 is object x 2, the tube centre. The tube's object y of ±0.5 is halved to world x
    // 0.75 and 1.25.
    expect_depths({"through the tube along world x", {-10, 6, 3}, {1, 0, 0}, {10.75, 11.25}}, 1e-6);
    const auto hits = hits_of(torus, {1, -10, 3}, {0, 1, 0});
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_VECTOR_NEAR(hits[0].normal, Vector3(0, -1, 0), 1e-7);
    EXPECT_VECTOR_NEAR(hits[3].normal, Vector3(0, 1, 0), 1e-7);
    const auto tube = hits_of(torus, {-10, 6, 3}, {1, 0, 0});
    ASSERT_EQ(tube.size(), 2u);
    EXPECT_VECTOR_NEAR(tube[0].normal, Vector3(-1, 0, 0), 1e-7);
}

// The transform slot on its own must refresh the box, with no compute_torus_box call.
TEST_F(TorusTest, TransformSlotRecomputesTheBox) {
    tracer::Transform t = placement();
    torus->methods->transform(torus, &t);
    expect_box(torus->bounding_box, {0.75, -3, 0.5}, {0.5, 10, 5});
}

}  // namespace
