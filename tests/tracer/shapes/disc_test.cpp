/*
 * Checks the disc shape: its default unit disc facing +z, ray hits with a near-depth cut-off, the
 * annulus hole, the frame built from centre and normal, the transform slot and the half-space
 * inside test. Expected hits are depths only; `expect_depths` also checks that every hit's normal
 * equals `disc->normal` exactly.
 */
#include "tracer/shapes/disc.h"

#include <cmath>

#include "shapes/shape_test_support.h"

namespace {

using namespace shapes_test;
using tracer::Disc;

struct RayCase {
    const char* name;
    Vector3 origin, direction;
    std::vector<double> depths;
};

class DiscTest : public ShapeTest {
protected:
    void TearDown() override {
        tracer::destroy_object(disc);
        ShapeTest::TearDown();
    }
    void expect_depths(const RayCase& c) {
        const auto hits = hits_of(disc, c.origin, c.direction);
        ASSERT_EQ(hits.size(), c.depths.size()) << c.name;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].depth, c.depths[i], 1e-9) << c.name;
            EXPECT_VECTOR_NEAR(hits[i].point, c.origin + c.direction * c.depths[i], 1e-9);
            // Hits from either side report the stored normal unchanged, never flipped toward the
            // ray.
            EXPECT_VECTOR_NEAR(hits[i].normal, disc->normal, 0);
        }
    }
    Disc* disc = tracer::create_disc();
};

TEST_F(DiscTest, ConstructorGivesUnitDiscFacingZ) {
    EXPECT_EQ(disc->kind, tracer::kKindBasic);
    EXPECT_VECTOR_NEAR(disc->normal, Vector3(0, 0, 1), 0);
    EXPECT_EQ(disc->inner_radius_squared, 0.0);
    EXPECT_EQ(disc->outer_radius_squared, 1.0);
    ASSERT_NE(disc->own_transform, nullptr);
    // The box is a thin slab, 0.002 thick, centred on the disc's plane.
    expect_box(disc->bounding_box, {-1, -1, -0.001}, {2, 2, 0.002}, 1e-7);
}

// A hit nearer than a small minimum depth is dropped: 0.0005 away gives nothing, 0.002 away a hit.
// Depths count in direction units, so direction (0, 0, 2) gives 2.5 for a plane 5 away.
TEST_F(DiscTest, HitsWithinTheRadiusFromEitherSide) {
    const RayCase cases[] = {
        {"centre from below", {0, 0, -5}, {0, 0, 1}, {5}},
        {"from above", {0.5, 0.5, 5}, {0, 0, -1}, {5}},
        {"outside the radius", {2, 0, 5}, {0, 0, -1}, {}},
        {"parallel", {0, 0, 0.5}, {1, 0, 0}, {}},
        {"closer than the tolerance", {0, 0, -0.0005}, {0, 0, 1}, {}},
        {"just beyond the tolerance", {0, 0, -0.002}, {0, 0, 1}, {0.002}},
        {"pointing away", {0, 0, -5}, {0, 0, -1}, {}},
        {"long direction keeps its units", {0, 0, -5}, {0, 0, 2}, {2.5}},
    };
    for (const RayCase& c : cases) expect_depths(c);
}

TEST_F(DiscTest, AnnulusLetsRaysThroughItsHole) {
    // Inner radius squared 0.25 means a hole of radius 0.5. Both rims, at 0.5 and 1, still count
    // as hits.
    disc->inner_radius_squared = 0.25;
    tracer::compute_disc(disc);
    const RayCase cases[] = {
        {"through the centre", {0, 0, -5}, {0, 0, 1}, {}},
        {"inside the hole", {0.4, 0, -5}, {0, 0, 1}, {}},
        {"on the inner rim", {0.5, 0, -5}, {0, 0, 1}, {5}},
        {"on the ring", {0, -0.7, -5}, {0, 0, 1}, {5}},
        {"on the outer rim", {0, 1, -5}, {0, 0, 1}, {5}},
    };
    for (const RayCase& c : cases) expect_depths(c);
}

TEST_F(DiscTest, ComputeBuildsTheFrameOfCentreAndNormal) {
    disc->centre = {1, 2, 3};
    disc->normal = {2, 0, 0};  // normalised by the set-up
    disc->outer_radius_squared = 4.0;
    tracer::compute_disc(disc);
    EXPECT_VECTOR_NEAR(disc->normal, Vector3(1, 0, 0), 1e-15);
    // Radius 2 about (1, 2, 3) in the plane x = 1 gives y from 0 to 4 and z from 1 to 5.
    expect_box(disc->bounding_box, {0.999, 0, 1}, {0.002, 4, 4}, 1e-6);
    const RayCase cases[] = {
        {"along the normal", {-4, 2, 3}, {1, 0, 0}, {5}},
        {"within radius 2", {-4, 3.9, 3}, {1, 0, 0}, {5}},
        {"outside radius 2", {-4, 2, 5.1}, {1, 0, 0}, {}},
    };
    for (const RayCase& c : cases) expect_depths(c);
    EXPECT_TRUE(inside(disc, {0, 2, 3}));
    EXPECT_FALSE(inside(disc, {1.1, 2, 3}));
    EXPECT_FALSE(inside(disc, {2, 50, 3}));
}

// After the transform the ellipse has half-axes 0.5 along x and 2 along y, as the box shows. So x
// = 1.4 hits and 1.6 misses, while y = 3.9 still hits.
TEST_F(DiscTest, TransformSlotStretchesTheDiscIntoAnEllipse) {
    tracer::Transform t = placement();
    disc->methods->transform(disc, &t);
    EXPECT_VECTOR_NEAR(disc->centre, Vector3(1, 2, 3), 1e-12);
    EXPECT_VECTOR_NEAR(disc->normal, Vector3(0, 0, 1), 1e-12);
    expect_box(disc->bounding_box, {0.5, 0, 2.999}, {1, 4, 0.002}, 1e-6);
    const RayCase cases[] = {
        {"centre", {1, 2, -10}, {0, 0, 1}, {13}},
        {"far along world y", {1, 3.9, -10}, {0, 0, 1}, {13}},
        {"inside along world x", {1.4, 2, -10}, {0, 0, 1}, {13}},
        {"outside along world x", {1.6, 2, -10}, {0, 0, 1}, {}},
    };
    for (const RayCase& c : cases) expect_depths(c);
}

// Inside is the open half-space behind the normal, whatever the radius. Points on the plane are
// outside.
TEST_F(DiscTest, InsideIsBelowThePlane) {
    EXPECT_TRUE(inside(disc, {0, 0, -0.1}));
    EXPECT_TRUE(inside(disc, {50, 50, -1}));
    EXPECT_FALSE(inside(disc, {0, 0, 0}));
    EXPECT_FALSE(inside(disc, {0, 0, 0.1}));
}

}  // namespace
