/*
 * Tests the sphere shape's hits, bounds, normals, inside test, u/v mapping, transform slot and
 * copy. Most cases are a unit sphere or the same sphere moved by placement(), which turns it into
 * an ellipsoid. One test fires over two thousand random rays to check that the sphere's
 * untransformed shortcut gives bit-identical depths and points to the full matrix path. The
 * fixture creates a fresh sphere and destroys it before ShapeTest checks that the tracer's blocks
 * balance.
 */
#include "tracer/shapes/sphere.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "shapes/shape_test_support.h"

namespace {

using namespace shapes_test;
using tracer::Sphere;

// Depths are listed nearest first, matching how hits_of sorts its results.
struct RayCase {
    const char* name;
    Vector3 origin, direction;
    std::vector<double> depths;
};

class SphereTest : public ShapeTest {
protected:
    void TearDown() override {
        tracer::destroy_object(sphere);
        ShapeTest::TearDown();
    }
    Sphere* sphere = tracer::create_sphere();
};

TEST_F(SphereTest, ConstructorGivesUnitSphereAtOrigin) {
    EXPECT_EQ(sphere->kind, tracer::kKindSphere);
    EXPECT_EQ(sphere->type, 0u);
    EXPECT_EQ(sphere->radius, 1.0);
    // Unlike the plane, a new sphere already owns a transform.
    ASSERT_NE(sphere->own_transform, nullptr);
    expect_box(sphere->bounding_box, {-1, -1, -1}, {2, 2, 2});
}

TEST_F(SphereTest, HitDepthsFollowTheRayTable) {
    // For the unit sphere, a ray from z = −5 meets it at depths 4 and 6. Offset 0.6 leaves a
    // half-chord of √(1 − 0.36) = 0.8, giving 5 ± 0.8. A ray starting inside reports only its
    // exit, a ray that only touches reports nothing, and a direction of length 2 halves the
    // depths.
    const RayCase cases[] = {
        {"through centre", {0, 0, -5}, {0, 0, 1}, {4, 6}},
        {"from the centre", {0, 0, 0}, {0, 0, 1}, {1}},
        {"tangent misses", {0, 1, -5}, {0, 0, 1}, {}},
        {"pointing away", {0, 0, 5}, {0, 0, 1}, {}},
        {"off-centre chord", {0, 0.6, -5}, {0, 0, 1}, {4.2, 5.8}},
        {"long direction counts in its own units", {0, 0, -5}, {0, 0, 2}, {2, 3}},
    };
    for (const RayCase& c : cases) {
        const auto depths = depths_of(hits_of(sphere, c.origin, c.direction));
        ASSERT_EQ(depths.size(), c.depths.size()) << c.name;
        for (std::size_t i = 0; i < depths.size(); ++i)
            EXPECT_NEAR(depths[i], c.depths[i], 1e-9) << c.name;
    }
}

// A sphere whose own transform is the identity is tested without reading the matrices: the
// depths and points must be the very bits the matrices give, zero signs included.
TEST_F(SphereTest, UntransformedSphereHitsAsThroughTheIdentity) {
    sphere->centre = {0.5, 0.0, -0.25};
    sphere->radius = 0.75;
    tracer::compute_sphere_bbox(sphere);
    // compute_sphere_bbox is what sets the untransformed flag, here from an own transform that is
    // still the identity.
    ASSERT_TRUE(sphere->untransformed);
    // Depth and point are packed per hit and compared as raw bits. So −0.0 against 0.0 counts as a
    // difference, and a different number of hits fails the four-iterator std::equal.
    auto bits = [](const std::vector<Hit>& hits) {
        std::vector<double> v;
        for (const Hit& h : hits) v.insert(v.end(), {h.depth, h.point.x, h.point.y, h.point.z});
        return v;
    };
    auto same_bits = [](const std::vector<double>& a, const std::vector<double>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) {
            return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
        });
    };
    std::vector<std::pair<Vector3, Vector3>> rays = {
        {{0.5, -0.0, -5}, {0, 0, 1}},           // a hit point with a zero coordinate
        {{-0.0, 0.0, -0.0}, {1, -0.0, 0.0}},    // negative zeros in origin and direction
        {{0.5, 0.0, -0.25}, {0.0, -1.0, -0.0}}, // from the centre
        {{0.5, 0.75, -5}, {0, 0, 1}},           // grazing
    };
    // A fixed seed keeps the random rays the same on every run.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        Vector3 origin{3 * unit(random), 3 * unit(random), 3 * unit(random)};
        // The aim point lies within 1 of the sphere's centre on each axis, so most rays head
        // towards the sphere.
        Vector3 aim{0.5 + unit(random), unit(random), -0.25 + unit(random)};
        // Some rays along an axis, so that direction components are exactly zero.
        if (i % 4 == 0) aim.y = origin.y = 0.0;
        // On every third ray the direction is lengthened by 2.5, so non-unit directions go through
        // both paths too.
        rays.push_back({origin, (aim - origin) * (i % 3 == 0 ? 2.5 : 1.0)});
    }
    for (const auto& [origin, direction] : rays) {
        const auto quick = bits(hits_of(sphere, origin, direction));
        // Clearing the flag forces the same sphere through its identity matrices. The flag is
        // restored afterwards so the next ray starts on the shortcut again.
        sphere->untransformed = false;
        const auto through_matrices = bits(hits_of(sphere, origin, direction));
        sphere->untransformed = true;
        EXPECT_TRUE(same_bits(quick, through_matrices)) << text(origin) << " " << text(direction);
    }
    // Any other transform, or one that only looks like the identity, takes the matrices.
    set_own_transform(sphere, placement());
    tracer::compute_sphere_bbox(sphere);
    EXPECT_FALSE(sphere->untransformed);
    // Both matrices are reset to the identity, but one entry of the inverse becomes −0.0, which is
    // equal in value and different in bits. The flag still stays off, so the check does not accept
    // a matrix that merely compares equal.
    tracer::matrix_identity(sphere->own_transform->matrix);
    tracer::matrix_identity(sphere->own_transform->inverse);
    sphere->own_transform->inverse[1][0] = -0.0;
    tracer::compute_sphere_bbox(sphere);
    EXPECT_FALSE(sphere->untransformed);
}

TEST_F(SphereTest, PlacedSphereIsTheStretchedTurnedEllipsoid) {
    set_own_transform(sphere, placement());
    tracer::compute_sphere_bbox(sphere);
    // World semi-axes: 0.5 along x, 2 along y, 1 along z around (1, 2, 3).
    expect_box(sphere->bounding_box, {0.5, 0, 2}, {1, 4, 2});
    // placement() gives world semi-axes of 0.5 in x, 2 in y and 1 in z around (1, 2, 3). A ray
    // from x = −10 crosses 0.5…1.5 at depths 10.5 and 11.5, a ray from y = −10 crosses 0…4 at 10
    // and 14, and a ray from z = −10 crosses 2…4 at 12 and 14. x = 0.4 lies outside 0.5…1.5 and
    // misses.
    const RayCase cases[] = {
        {"along x", {-10, 2, 3}, {1, 0, 0}, {10.5, 11.5}},
        {"along y", {1, -10, 3}, {0, 1, 0}, {10, 14}},
        {"along z", {1, 2, -10}, {0, 0, 1}, {12, 14}},
        {"outside the squeezed axis", {0.4, 2, -10}, {0, 0, 1}, {}},
    };
    for (const RayCase& c : cases) {
        const auto hits = hits_of(sphere, c.origin, c.direction);
        ASSERT_EQ(hits.size(), c.depths.size()) << c.name;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].depth, c.depths[i], 1e-9) << c.name;
            EXPECT_VECTOR_NEAR(hits[i].point, c.origin + c.direction * c.depths[i], 1e-9);
        }
    }
}

TEST_F(SphereTest, NormalsAreUnitGradients) {
    auto first_normal = [&](const Vector3& origin, const Vector3& direction) {
        const auto hits = hits_of(sphere, origin, direction);
        EXPECT_FALSE(hits.empty());
        return hits.empty() ? Vector3{} : hits[0].normal;
    };
    // The first hit on the unit sphere lies where the ray enters, so the normal there points back
    // along the ray.
    EXPECT_VECTOR_NEAR(first_normal({0, 0, -5}, {0, 0, 1}), Vector3(0, 0, -1), 1e-12);
    EXPECT_VECTOR_NEAR(first_normal({5, 0, 0}, {-1, 0, 0}), Vector3(1, 0, 0), 1e-12);

    set_own_transform(sphere, placement());
    tracer::compute_sphere_bbox(sphere);
    EXPECT_VECTOR_NEAR(first_normal({-10, 2, 3}, {1, 0, 0}), Vector3(-1, 0, 0), 1e-9);
    // Object point (1/√2, 1/√2, 0) lands at (1 − 0.5/√2, 2 + 2/√2, 3); the gradient of the
    // ellipsoid there is (−4, 1, 0) / √17.
    const double h = 1.0 / std::sqrt(2.0);
    const Vector3 target{1.0 - 0.5 * h, 2.0 + 2.0 * h, 3.0};
    const Vector3 expected = Vector3{-4, 1, 0} * (1.0 / std::sqrt(17.0));
    // The ray starts 5 units out along the expected normal and heads straight back, so its nearest
    // hit is the target point itself.
    EXPECT_VECTOR_NEAR(first_normal(target + expected * 5.0, expected * -1.0), expected, 1e-9);
}

TEST_F(SphereTest, InsideIsStrictlyWithinTheRadius) {
    struct Case {
        Vector3 point;
        bool identity, placed;
    };
    // Unplaced, the point (1, 0, 0) on the surface counts as outside, while 0.99 counts as inside.
    // Placed, the limits are x from 0.5 to 1.5 and y from 0 to 4, which is why 1.4 and 3.9 are
    // inside while 1.6 and 4.1 are outside.
    const Case cases[] = {
        {{0, 0, 0}, true, false},    {{0.99, 0, 0}, true, false}, {{1, 0, 0}, false, false},
        {{1, 0.1, 3}, false, true},  {{2, 0, 0}, false, false},   {{1, 2, 3}, false, true},
        {{1.4, 2, 3}, false, true},  {{1.6, 2, 3}, false, false}, {{1, 3.9, 3}, false, true},
        {{1, 4.1, 3}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(inside(sphere, c.point), c.identity) << text(c.point);
    set_own_transform(sphere, placement());
    for (const Case& c : cases)
        EXPECT_EQ(inside(sphere, c.point), c.placed) << "placed " << text(c.point);
}

TEST_F(SphereTest, UVMapsLongitudeAndLatitude) {
    struct Case {
        Vector3 point;
        double u, v;
    };
    // u runs around y starting at +x: +z gives 0.25, −x gives 0.5 and −z gives 0.75. v goes from 0
    // at the −y pole through 0.5 at the equator to 1 at the +y pole, and both poles get u = 0.
    const Case cases[] = {
        {{1, 0, 0}, 0.0, 0.5},   {{-1, 0, 0}, 0.5, 0.5}, {{0, 0, 1}, 0.25, 0.5},
        {{0, 0, -1}, 0.75, 0.5}, {{0, 1, 0}, 0.0, 1.0},  {{0, -1, 0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        tracer::Intersection hit;
        hit.point = c.point;
        hit.object = sphere;
        tracer::UVVector uv;
        sphere->methods->uv_coordinates(uv, sphere, &hit);
        EXPECT_NEAR(uv.u, c.u, 1e-12) << text(c.point);
        EXPECT_NEAR(uv.v, c.v, 1e-12) << text(c.point);
    }
}

// With the hit left at the centre, where no direction exists, uv_coordinates writes nothing, so
// the preset 7 and 8 survive.
TEST_F(SphereTest, UVAtTheCentreLeavesTheResultAlone) {
    tracer::Intersection hit;
    hit.object = sphere;
    tracer::UVVector uv{7, 8};
    sphere->methods->uv_coordinates(uv, sphere, &hit);
    EXPECT_EQ(uv.u, 7);
    EXPECT_EQ(uv.v, 8);
}

TEST_F(SphereTest, TransformSlotMovesTheBox) {
    tracer::Transform t = placement();
    // Applying placement() through the slot gives the same box as setting the own transform and
    // recomputing.
    sphere->methods->transform(sphere, &t);
    expect_box(sphere->bounding_box, {0.5, 0, 2}, {1, 4, 2});
}

TEST_F(SphereTest, CopyOutlivesItsSource) {
    set_own_transform(sphere, placement());
    tracer::compute_sphere_bbox(sphere);
    // The copy gets its own transform, so destroying the source leaves the copy usable.
    tracer::SceneObject* copy = tracer::copy_object(sphere);
    EXPECT_NE(copy->own_transform, sphere->own_transform);
    tracer::destroy_object(sphere);
    // The copy takes the fixture's place, so tear-down destroys it and the block count still
    // balances.
    sphere = static_cast<Sphere*>(copy);
    const auto depths = depths_of(hits_of(sphere, {1, 2, -10}, {0, 0, 1}));
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_NEAR(depths[0], 12, 1e-9);
    EXPECT_NEAR(depths[1], 14, 1e-9);
}

}  // namespace
