/*
 * Checks the cone and cylinder shapes through their set-up, ray hits, inside test, placement and
 * copy. Each test builds or reshapes the fixture's `shape` and calls `compute_cone` or
 * `compute_cylinder` before tracing, since the set-up derives the cut ratio, the cylinder flag,
 * the end order and the bounding box. Expected hits are listed nearest first, each with the part
 * it lands on, and are checked against `hits_of`. Boxes are given as a corner followed by a size.
 */
#include "tracer/shapes/cone.h"

#include <cmath>

#include "shapes/shape_test_support.h"

namespace {

using namespace shapes_test;
using tracer::Cone;
using tracer::kConeBaseCap;
using tracer::kConeSide;
using tracer::kConeTopCap;

// One expected hit: its depth along the ray and the part (`class_data`) it must report.
struct PartHit {
    double depth;
    int part;
};

struct RayCase {
    const char* name;
    Vector3 origin, direction;
    std::vector<PartHit> hits;
};

// ASSERT_EQ here returns only from this helper, so a count mismatch skips the per-hit checks but
// the caller's loop still runs the next case. The point check ties each depth to the direction's
// own length: the point is origin + direction·depth, not a unit distance.
void expect_hits(Cone* shape, const RayCase& c) {
    const auto hits = hits_of(shape, c.origin, c.direction);
    ASSERT_EQ(hits.size(), c.hits.size()) << c.name;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(hits[i].depth, c.hits[i].depth, 1e-9) << c.name;
        EXPECT_EQ(hits[i].class_data, c.hits[i].part) << c.name;
        EXPECT_VECTOR_NEAR(hits[i].point, c.origin + c.direction * c.hits[i].depth, 1e-9);
    }
}

class ConeTest : public ShapeTest {
protected:
    // Destroys whatever `shape` holds at the end, so tests that swap in a cylinder must destroy
    // the first object themselves before replacing it.
    void TearDown() override {
        tracer::destroy_object(shape);
        ShapeTest::TearDown();
    }
    // The truncated cone from radius 0.5 at z = 1 to radius 1 at z = 2: its full cone has
    // its tip at the origin and the cut at half its height.
    void make_truncated() {
        shape->apex = {0, 0, 2};
        shape->apex_radius = 1.0;
        shape->base = {0, 0, 1};
        shape->base_radius = 0.5;
        tracer::compute_cone(shape);
    }
    // Each test starts from the unit cone: radius 1 at the top, 0 at the base, z from 0 to 1.
    Cone* shape = tracer::create_cone();
};

TEST_F(ConeTest, ConstructorsGiveClosedUnitShapes) {
    EXPECT_EQ(shape->kind, tracer::kKindBasic);
    EXPECT_EQ(shape->flags, tracer::kClosedFlag);
    EXPECT_EQ(shape->apex_radius, 1.0);
    EXPECT_EQ(shape->base_radius, 0.0);
    // The unit shapes span x and y from −1 to 1 and z from 0 to 1.
    expect_box(shape->bounding_box, {-1, -1, 0}, {2, 2, 1});
    Cone* cylinder = tracer::create_cylinder();
    EXPECT_EQ(cylinder->flags, tracer::kClosedFlag | tracer::kCylinderFlag);
    EXPECT_EQ(cylinder->base_radius, 1.0);
    EXPECT_EQ(cylinder->cut_ratio, 0.0);
    expect_box(cylinder->bounding_box, {-1, -1, 0}, {2, 2, 1});
    tracer::destroy_object(cylinder);
}

TEST_F(ConeTest, TruncatedConeSetUp) {
    make_truncated();
    // The cut ratio is base_radius / apex_radius: 0.5 / 1.
    EXPECT_NEAR(shape->cut_ratio, 0.5, 1e-15);
    EXPECT_FALSE(shape->flags & tracer::kCylinderFlag);
    expect_box(shape->bounding_box, {-1, -1, 1}, {2, 2, 1});
}

// Radius grows as z/2 between z = 1 and z = 2. Across at z = 1.5 the radius is 0.75, giving depths
// 5 ∓ 0.75. At x = 0.75 the side is met where z/2 = 0.75, z = 1.5, depth 6.5. Below z = 1 lies
// only the cut-away part of the full cone, so nothing is hit. From inside only the far cap counts.
TEST_F(ConeTest, TruncatedConeHits) {
    make_truncated();
    const RayCase cases[] = {
        {"along the axis: both caps", {0, 0, -5}, {0, 0, 1}, {{6, kConeBaseCap}, {7, kConeTopCap}}},
        {"across the middle", {-5, 0, 1.5}, {1, 0, 0}, {{4.25, kConeSide}, {5.75, kConeSide}}},
        {"below the cut", {-5, 0, 0.5}, {1, 0, 0}, {}},
        {"through the small cap", {0.25, 0, -5}, {0, 0, 1}, {{6, kConeBaseCap}, {7, kConeTopCap}}},
        {"in through the side, out of the top",
         {0.75, 0, -5},
         {0, 0, 1},
         {{6.5, kConeSide}, {7, kConeTopCap}}},
        {"from inside", {0, 0, 1.5}, {0, 0, 1}, {{0.5, kConeTopCap}}},
    };
    for (const RayCase& c : cases) expect_hits(shape, c);
}

TEST_F(ConeTest, OpenConeSeenFromInsideHasNoCaps) {
    make_truncated();
    // Clearing the closed flag drops both caps; axis rays then pass through the open ends without
    // a hit.
    shape->flags &= ~tracer::kClosedFlag;
    const RayCase cases[] = {
        {"from inside along the axis", {0, 0, 1.5}, {0, 0, 1}, {}},
        {"along the axis from below", {0, 0, -5}, {0, 0, 1}, {}},
        {"across the middle", {-5, 0, 1.5}, {1, 0, 0}, {{4.25, kConeSide}, {5.75, kConeSide}}},
    };
    for (const RayCase& c : cases) expect_hits(shape, c);
}

TEST_F(ConeTest, SideNormalFollowsTheSlope) {
    make_truncated();
    const auto hits = hits_of(shape, {-5, 0, 1.5}, {1, 0, 0});
    ASSERT_EQ(hits.size(), 2u);
    // The surface x² + y² = z²/4 has the gradient (2x, 2y, −z/2).
    EXPECT_VECTOR_NEAR(hits[0].normal, Vector3(-2, 0, -1) * (1.0 / std::sqrt(5.0)), 1e-12);
    EXPECT_VECTOR_NEAR(hits[1].normal, Vector3(2, 0, -1) * (1.0 / std::sqrt(5.0)), 1e-12);
    const auto caps = hits_of(shape, {0, 0, -5}, {0, 0, 1});
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_VECTOR_NEAR(caps[0].normal, Vector3(0, 0, -1), 1e-12);
    EXPECT_VECTOR_NEAR(caps[1].normal, Vector3(0, 0, 1), 1e-12);
}

// Given the narrow end as apex, the set-up swaps the ends so that the apex always carries the
// larger radius.
TEST_F(ConeTest, NarrowApexSwapsEnds) {
    shape->apex = {0, 0, 1};
    shape->apex_radius = 0.5;
    shape->base = {0, 0, 2};
    shape->base_radius = 1.0;
    tracer::compute_cone(shape);
    EXPECT_VECTOR_NEAR(shape->apex, Vector3(0, 0, 2), 0);
    EXPECT_EQ(shape->apex_radius, 1.0);
    EXPECT_VECTOR_NEAR(shape->base, Vector3(0, 0, 1), 0);
    EXPECT_EQ(shape->base_radius, 0.5);
    expect_hits(
        shape,
        {"across the middle", {-5, 0, 1.5}, {1, 0, 0}, {{4.25, kConeSide}, {5.75, kConeSide}}});
}

// With equal radii the set-up marks the shape as a cylinder. Depths, parts and normals must then
// equal the real cylinder's exactly, not just within a tolerance.
TEST_F(ConeTest, EqualRadiiBehaveExactlyAsACylinder) {
    shape->apex = {0, 0, 2};
    shape->base = {0, 0, 1};
    shape->apex_radius = shape->base_radius = 0.5;
    tracer::compute_cone(shape);
    EXPECT_TRUE(shape->flags & tracer::kCylinderFlag);
    Cone* cylinder = tracer::create_cylinder();
    cylinder->apex = {0, 0, 2};
    cylinder->base = {0, 0, 1};
    cylinder->apex_radius = cylinder->base_radius = 0.5;
    tracer::compute_cylinder(cylinder);
    const struct {
        Vector3 origin, direction;
    } rays[] = {
        {{0, 0, -5}, {0, 0, 1}},          {{-5, 0, 1.5}, {1, 0, 0}},
        {{0.2, 0.1, 1.5}, {0.6, 0, 0.8}}, {{-5, -5, 0}, tracer::normalize(Vector3{1, 1, 0.3})},
        {{0, 0, 1.5}, {0, 1, 0}},
    };
    for (const auto& r : rays) {
        const auto a = hits_of(shape, r.origin, r.direction);
        const auto b = hits_of(cylinder, r.origin, r.direction);
        ASSERT_EQ(a.size(), b.size()) << text(r.origin);
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].depth, b[i].depth);
            EXPECT_EQ(a[i].class_data, b[i].class_data);
            EXPECT_VECTOR_NEAR(a[i].normal, b[i].normal, 0);
        }
    }
    for (const Vector3& p : {Vector3{0, 0, 1.5}, Vector3{0.49, 0, 1.01}, Vector3{0.51, 0, 1.5}})
        EXPECT_EQ(inside(shape, p), inside(cylinder, p)) << text(p);
    tracer::destroy_object(cylinder);
}

// The unit cylinder has radius 1 over z from 0 to 1. A downward ray meets the top cap first, so
// the hits stay in depth order. With the direction (2, 0, 0) the depths halve to 2 and 3.
TEST_F(ConeTest, CylinderHits) {
    tracer::destroy_object(shape);
    shape = tracer::create_cylinder();
    const RayCase cases[] = {
        {"along the axis: caps only", {0, 0, -5}, {0, 0, 1}, {{5, kConeBaseCap}, {6, kConeTopCap}}},
        {"along the axis downwards",
         {0.5, 0, 5},
         {0, 0, -1},
         {{4, kConeTopCap}, {5, kConeBaseCap}}},
        {"across", {-5, 0, 0.5}, {1, 0, 0}, {{4, kConeSide}, {6, kConeSide}}},
        {"from inside", {0, 0, 0.5}, {1, 0, 0}, {{1, kConeSide}}},
        {"above the top", {-5, 0, 1.5}, {1, 0, 0}, {}},
        {"long direction keeps its units",
         {-5, 0, 0.5},
         {2, 0, 0},
         {{2, kConeSide}, {3, kConeSide}}},
    };
    for (const RayCase& c : cases) expect_hits(shape, c);
    shape->flags &= ~tracer::kClosedFlag;
    expect_hits(shape, {"open along the axis", {0, 0, -5}, {0, 0, 1}, {}});
}

// Points on the side or on a cap plane are outside the closed cylinder but count as inside once it
// is open; points beyond the radius or below the base are outside either way.
TEST_F(ConeTest, InsideKeepsTheSurfaceOutWhenClosedAndInWhenOpen) {
    tracer::destroy_object(shape);
    shape = tracer::create_cylinder();
    struct Case {
        Vector3 point;
        bool closed, open;
    };
    const Case cases[] = {
        {{0, 0, 0.5}, true, true}, {{1, 0, 0.5}, false, true},    {{0, 0, 1}, false, true},
        {{0, 0, 0}, false, true},  {{1.1, 0, 0.5}, false, false}, {{0, 0, -0.1}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(inside(shape, c.point), c.closed) << text(c.point);
    shape->flags &= ~tracer::kClosedFlag;
    for (const Case& c : cases)
        EXPECT_EQ(inside(shape, c.point), c.open) << "open " << text(c.point);
}

// At z = 1.5 the radius is 0.75, so 0.7 lies within and 0.8 beyond; z = 0.9 and 2.1 lie past the
// two ends.
TEST_F(ConeTest, InsideOfATruncatedCone) {
    make_truncated();
    EXPECT_TRUE(inside(shape, {0, 0, 1.5}));
    EXPECT_TRUE(inside(shape, {0.7, 0, 1.5}));
    EXPECT_FALSE(inside(shape, {0.8, 0, 1.5}));
    EXPECT_FALSE(inside(shape, {0, 0, 0.9}));
    EXPECT_FALSE(inside(shape, {0, 0, 2.1}));
}

// The builder writes the placement into the own transform and then runs the set-up.
TEST_F(ConeTest, PlacedCylinderKeepsItsPlacement) {
    tracer::destroy_object(shape);
    shape = tracer::create_cylinder();
    set_own_transform(shape, placement());
    tracer::compute_cone(shape);
    // The box shows the placement's effect on the unit cylinder: x half-width 0.5, y half-width 2,
    // centred on (1, 2), z from 3 to 4. The ray depths follow from these extents, e.g. along y
    // from −10 across 0 to 4 gives 10 and 14.
    expect_box(shape->bounding_box, {0.5, 0, 3}, {1, 4, 1});
    const RayCase cases[] = {
        {"along world z: caps", {1, 2, -10}, {0, 0, 1}, {{13, kConeBaseCap}, {14, kConeTopCap}}},
        {"along world x: squeezed side",
         {-10, 2, 3.5},
         {1, 0, 0},
         {{10.5, kConeSide}, {11.5, kConeSide}}},
        {"along world y: stretched side",
         {1, -10, 3.5},
         {0, 1, 0},
         {{10, kConeSide}, {14, kConeSide}}},
    };
    for (const RayCase& c : cases) expect_hits(shape, c);
    const auto side = hits_of(shape, {-10, 2, 3.5}, {1, 0, 0});
    ASSERT_EQ(side.size(), 2u);
    EXPECT_VECTOR_NEAR(side[0].normal, Vector3(-1, 0, 0), 1e-9);
    const auto caps = hits_of(shape, {1, 2, -10}, {0, 0, 1});
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_VECTOR_NEAR(caps[0].normal, Vector3(0, 0, -1), 1e-9);
    EXPECT_TRUE(inside(shape, {1, 2, 3.5}));
    EXPECT_TRUE(inside(shape, {1, 3.9, 3.5}));
    EXPECT_FALSE(inside(shape, {1.6, 2, 3.5}));
}

TEST_F(ConeTest, PlacedTiltedConeFromItsEnds) {
    // A cone lying along world x after the placement's quarter turn: object axis from
    // (0, 0, 0) to (0, −2, 0) maps onto world (1, 2, 3) → (2, 2, 3).
    shape->base = {0, 0, 0};
    shape->base_radius = 0.0;
    shape->apex = {0, -2, 0};
    shape->apex_radius = 1.0;
    set_own_transform(shape, placement());
    tracer::compute_cone(shape);
    // Along world x a quarter off the axis: in through the side where the radius is 0.25, out
    // through the wide end.
    expect_hits(
        shape,
        {"near the axis", {-10, 2.5, 3}, {1, 0, 0}, {{11.25, kConeSide}, {12, kConeTopCap}}});
    // Half way along (world x = 1.5) the object radius is 0.5: world y ± 1, z ± 0.5.
    expect_hits(shape,
                {"across in z", {1.5, 2, -10}, {0, 0, 1}, {{12.5, kConeSide}, {13.5, kConeSide}}});
    // Along world y at x = 1.5 the side lies at y = 2 ± 1, so depths 11 and 13.
    expect_hits(shape,
                {"across in y", {1.5, -10, 3}, {0, 1, 0}, {{11, kConeSide}, {13, kConeSide}}});
}

// The first block keeps the default unequal radii and gets the general message. The second, with
// equal radii, takes the cylinder path and its own message. Both abort by throwing `RenderAbort`.
TEST_F(ConeTest, DegenerateAxesAreFatal) {
    {
        MessageCapture capture;
        shape->apex = shape->base = {1, 1, 1};
        EXPECT_THROW(tracer::compute_cone(shape), tracer::RenderAbort);
        EXPECT_NE(capture.text.find("Degenerate cone/cylinder."), std::string::npos)
            << capture.text;
    }
    {
        MessageCapture capture;
        shape->apex_radius = shape->base_radius = 1.0;
        EXPECT_THROW(tracer::compute_cone(shape), tracer::RenderAbort);
        EXPECT_NE(capture.text.find("Degenerate cylinder, base point = apex point."),
                  std::string::npos)
            << capture.text;
    }
}

TEST_F(ConeTest, CopyKeepsTheShapeAndItsOwnTransform) {
    make_truncated();
    tracer::SceneObject* copy = tracer::copy_object(shape);
    // The copy holds its own transform. Destroying the original before tracing the copy shows the
    // copy does not rely on the original's memory.
    EXPECT_NE(copy->own_transform, shape->own_transform);
    tracer::destroy_object(shape);
    shape = static_cast<Cone*>(copy);
    expect_hits(
        shape,
        {"across the middle", {-5, 0, 1.5}, {1, 0, 0}, {{4.25, kConeSide}, {5.75, kConeSide}}});
}

}  // namespace
