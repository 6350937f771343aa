/*
 * Checks the plane shape against fixed expectations: its defaults, hit depths from a table of
 * rays, the hits of a plane moved by placement(), its inside test and its transform slot. Each
 * test gets a fresh default plane from the fixture and reads hits through hits_of. The fixture
 * destroys the plane before ShapeTest's tear-down counts the tracer's blocks.
 */
#include "tracer/shapes/plane.h"

#include "shapes/shape_test_support.h"

namespace {

using namespace shapes_test;

class PlaneTest : public ShapeTest {
protected:
    // The plane is made after ShapeTest took its block count, so it must be destroyed before the
    // base tear-down compares counts, or it would show up as a leak.
    void TearDown() override {
        tracer::destroy_object(plane);
        ShapeTest::TearDown();
    }
    tracer::Plane* plane = tracer::create_plane();
};

TEST_F(PlaneTest, ConstructorGivesUnboundedGroundPlane) {
    EXPECT_EQ(plane->kind, tracer::kKindPlane);
    EXPECT_VECTOR_NEAR(plane->normal, Vector3(0, 1, 0), 0);
    EXPECT_EQ(plane->distance, 0.0);
    EXPECT_EQ(plane->own_transform, nullptr);
    expect_box(plane->bounding_box, {-1e10, -1e10, -1e10}, {2e10, 2e10, 2e10}, 1e3);
}

TEST_F(PlaneTest, HitDepthsFollowTheRayTable) {
    struct Case {
        const char* name;
        double distance;
        Vector3 origin, direction;
        std::vector<double> depths;
    };
    // Depth is counted in units of the direction. Slanted: 3 down at 0.8 per unit gives 3 / 0.8 =
    // 3.75. Distance −1 puts the plane at y = 1, so 5 − 1 = 4. Direction −2 reaches y = 0 at 5 / 2
    // = 2.5. A ray parallel to the plane, one starting on it and one too far away give no hit, and
    // the normal stays (0, 1, 0) even from below.
    const Case cases[] = {
        {"from above", 0, {0, 5, 0}, {0, -1, 0}, {5}},
        {"from below", 0, {0, -2, 0}, {0, 1, 0}, {2}},
        {"slanted", 0, {0, 3, 0}, {0.6, -0.8, 0}, {3.75}},
        {"parallel", 0, {0, 1, 0}, {1, 0, 0}, {}},
        {"starting on the plane", 0, {0, 0, 0}, {0, -1, 0}, {}},
        {"beyond the far limit", 0, {0, 2e7, 0}, {0, -1, 0}, {}},
        {"offset plane y = 1", -1, {0, 5, 0}, {0, -1, 0}, {4}},
        {"long direction keeps its units", 0, {0, 5, 0}, {0, -2, 0}, {2.5}},
    };
    for (const Case& c : cases) {
        plane->distance = c.distance;
        const auto hits = hits_of(plane, c.origin, c.direction);
        ASSERT_EQ(hits.size(), c.depths.size()) << c.name;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].depth, c.depths[i], 1e-12) << c.name;
            EXPECT_VECTOR_NEAR(hits[i].point, c.origin + c.direction * c.depths[i], 1e-12);
            EXPECT_VECTOR_NEAR(hits[i].normal, Vector3(0, 1, 0), 0);
        }
    }
}

// placement() sends object y = 0 to world x = 1 and object +y to world −x. So a ray from x = 5
// going −x meets the plane at depth 4 with normal (−1, 0, 0), the same ray at speed 2 meets it at
// depth 2, and a ray along y never does.
TEST_F(PlaneTest, PlacedPlaneTurnsIntoTheWorldPlaneXEqualsOne) {
    set_own_transform(plane, placement());
    auto hits = hits_of(plane, {5, 2, 3}, {-1, 0, 0});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].depth, 4, 1e-9);
    EXPECT_VECTOR_NEAR(hits[0].point, Vector3(1, 2, 3), 1e-9);
    EXPECT_VECTOR_NEAR(hits[0].normal, Vector3(-1, 0, 0), 1e-9);
    hits = hits_of(plane, {5, 7, -1}, {-2, 0, 0});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].depth, 2, 1e-9);
    EXPECT_TRUE(hits_of(plane, {5, 2, 3}, {0, 1, 0}).empty());
}

TEST_F(PlaneTest, InsideIsTheNegativeHalfSpace) {
    struct Case {
        Vector3 point;
        bool identity, placed;
    };
    const Case cases[] = {
        {{0, -1, 0}, true, false}, {{0, 1, 0}, false, false},  {{0, 0, 0}, true, false},
        {{2, 0, 0}, true, true},   {{1.5, 9, 9}, false, true},
    };
    // Unplaced, a point with y ≤ 0 is inside, so the origin lying on the plane counts as inside.
    for (const Case& c : cases) EXPECT_EQ(inside(plane, c.point), c.identity) << text(c.point);
    set_own_transform(plane, placement());
    for (const Case& c : cases)
        EXPECT_EQ(inside(plane, c.point), c.placed) << "placed " << text(c.point);
}

// Going through the methods table instead of set_own_transform, the slot creates the own transform
// and still leaves the box at its unbounded size.
TEST_F(PlaneTest, TransformSlotKeepsTheBoxUnbounded) {
    tracer::Transform t = placement();
    plane->methods->transform(plane, &t);
    ASSERT_NE(plane->own_transform, nullptr);
    expect_box(plane->bounding_box, {-1e10, -1e10, -1e10}, {2e10, 2e10, 2e10}, 1e3);
}

}  // namespace
