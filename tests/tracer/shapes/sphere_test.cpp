#include "tracer/shapes/sphere.h"

#include <cmath>

#include "shapes/shape_test_support.h"

namespace {

using namespace shapes_test;
using tracer::Sphere;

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
    ASSERT_NE(sphere->own_transform, nullptr);
    expect_box(sphere->bounding_box, {-1, -1, -1}, {2, 2, 2});
}

TEST_F(SphereTest, HitDepthsFollowTheRayTable) {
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

TEST_F(SphereTest, PlacedSphereIsTheStretchedTurnedEllipsoid) {
    set_own_transform(sphere, placement());
    tracer::compute_sphere_bbox(sphere);
    // World semi-axes: 0.5 along x, 2 along y, 1 along z around (1, 2, 3).
    expect_box(sphere->bounding_box, {0.5, 0, 2}, {1, 4, 2});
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
    EXPECT_VECTOR_NEAR(first_normal({0, 0, -5}, {0, 0, 1}), Vector3(0, 0, -1), 1e-12);
    EXPECT_VECTOR_NEAR(first_normal({5, 0, 0}, {-1, 0, 0}), Vector3(1, 0, 0), 1e-12);

    set_own_transform(sphere, placement());
    EXPECT_VECTOR_NEAR(first_normal({-10, 2, 3}, {1, 0, 0}), Vector3(-1, 0, 0), 1e-9);
    // Object point (1/√2, 1/√2, 0) lands at (1 − 0.5/√2, 2 + 2/√2, 3); the gradient of the
    // ellipsoid there is (−4, 1, 0) / √17.
    const double h = 1.0 / std::sqrt(2.0);
    const Vector3 target{1.0 - 0.5 * h, 2.0 + 2.0 * h, 3.0};
    const Vector3 expected = Vector3{-4, 1, 0} * (1.0 / std::sqrt(17.0));
    EXPECT_VECTOR_NEAR(first_normal(target + expected * 5.0, expected * -1.0), expected, 1e-9);
}

TEST_F(SphereTest, InsideIsStrictlyWithinTheRadius) {
    struct Case {
        Vector3 point;
        bool identity, placed;
    };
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
    sphere->methods->transform(sphere, &t);
    expect_box(sphere->bounding_box, {0.5, 0, 2}, {1, 4, 2});
}

TEST_F(SphereTest, CopyOutlivesItsSource) {
    set_own_transform(sphere, placement());
    tracer::SceneObject* copy = tracer::copy_object(sphere);
    EXPECT_NE(copy->own_transform, sphere->own_transform);
    tracer::destroy_object(sphere);
    sphere = static_cast<Sphere*>(copy);
    const auto depths = depths_of(hits_of(sphere, {1, 2, -10}, {0, 0, 1}));
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_NEAR(depths[0], 12, 1e-9);
    EXPECT_NEAR(depths[1], 14, 1e-9);
}

}  // namespace
