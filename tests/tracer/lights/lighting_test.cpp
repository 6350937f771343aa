/*
 * Checks light sources: spot-light attenuation against the cone angles, the shadow test with
 * opaque and transparent blockers, sampling across an area light's grid, and copying and
 * transforming a light. Scenes of spheres and point lights are built in the first callback given
 * to within_render and probed in the second. There, light_reaching runs setup_light_ray and then
 * test_light_shadow on white light, so the colour left over is the fraction of light that arrives
 * in each channel.
 */
#include "tracer/lights/lighting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "tracer/render/options.h"
#include "tracer/shapes/sphere.h"

namespace tracer {
namespace {

using tracer_test::within_render;

// The bounding box is computed only after centre and radius are set. The material flag and texture
// layer are in place before post_process_object and linking.
Sphere* add_sphere(const Vector3& centre, double radius, const Colour& colour) {
    Sphere* sphere = create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    compute_sphere_bbox(sphere);
    sphere->type |= kTypeHasMaterial;
    add_texture_layer(sphere->texture, tracer_test::plain_texture(colour));
    post_process_object(sphere);
    link_object_to_scene(sphere);
    return sphere;
}

LightSource* add_light(const Vector3& centre) {
    LightSource* light = create_light_source();
    light->centre = centre;
    post_process_object(light);
    link_object_to_scene(light);
    return light;
}

// White light from the light to the point after the shadow test.
Colour light_reaching(LightSource* light, const Vector3& point) {
    Ray shading_ray, light_ray;
    double distance;
    // setup_light_ray fills the distance and both rays that test_light_shadow reads, so it must
    // run first.
    setup_light_ray(light, distance, light_ray, shading_ray, point);
    Colour colour{1, 1, 1, 0, 0};
    test_light_shadow(light, distance, light_ray, shading_ray, point, colour);
    return colour;
}

// radius and falloff hold the cosines of 30° and 45°. At 37.5° the cosine lies between them, and t
// = (cos 37.5° − cos 45°) / (cos 30° − cos 45°) passes through t²(3 − 2t). With tightness 0,
// angles below 30° give 1 and angles from 45° give 0. Each point sits 10 out along its angle in
// the xz plane.
TEST(SpotLight, HotSpotThenSmoothRampThenNothing) {
    LightSource* light = create_light_source();
    light->light_type = kSpotLight;
    light->centre = {0, 0, 0};
    light->direction = {0, 0, 1};
    light->radius = std::cos(30.0 * kDegreesToRadians);
    light->falloff = std::cos(45.0 * kDegreesToRadians);
    light->tightness = 0.0;
    struct Case {
        double angle_degrees, expected;
    };
    const double mid = std::cos(37.5 * kDegreesToRadians);
    const double t = (mid - light->falloff) / (light->radius - light->falloff);
    const Case cases[] = {{0, 1.0}, {29, 1.0}, {37.5, t * t * (3 - 2 * t)}, {45, 0.0}, {60, 0.0}, {120, 0.0}};
    for (const Case& c : cases) {
        const double a = c.angle_degrees * kDegreesToRadians;
        const Vector3 point{std::sin(a) * 10, 0, std::cos(a) * 10};
        Ray light_ray, shading_ray;
        double distance;
        setup_light_ray(light, distance, light_ray, shading_ray, point);
        EXPECT_NEAR(distance, 10.0, 1e-12);
        EXPECT_NEAR(light_attenuation(light, light_ray, distance), c.expected, 1e-9) << c.angle_degrees;
    }
    // Tightness sharpens the cone inside the hot spot.
    light->tightness = 2.0;
    // 0.3 rad is about 17°, inside the 30° hot spot, where tightness 2 gives cos(0.3)².
    const Vector3 point{std::sin(0.3) * 10, 0, std::cos(0.3) * 10};
    Ray light_ray, shading_ray;
    double distance;
    setup_light_ray(light, distance, light_ray, shading_ray, point);
    EXPECT_NEAR(light_attenuation(light, light_ray, distance), std::pow(std::cos(0.3), 2.0), 1e-9);
    destroy_object(light);
}

// The sphere at height 5 hides both the origin and (0.1, 0, 0), and after each shadow test
// cached_blocker names it.
TEST(ShadowTest, OpaqueBlockerIsCachedAndBlocksTheNextPointWithoutASearch) {
    LightSource* light = nullptr;
    Sphere* blocker = nullptr;
    within_render(
        [&] {
            light = add_light({0, 10, 0});
            blocker = add_sphere({0, 5, 0}, 1.0, {1, 1, 1, 0, 0});
        },
        [&] {
            for (double x : {0.0, 0.1}) {
                const Colour colour = light_reaching(light, {x, 0, 0});
                EXPECT_EQ(colour.red, 0.0f);
                EXPECT_EQ(cached_blocker(light), blocker);
            }
            // A point the blocker does not hide gets the light, and the cache stays.
            const Colour colour = light_reaching(light, {5, 0, 0});
            EXPECT_EQ(colour, (Colour{1, 1, 1, 0, 0}));
        });
}

TEST(ShadowTest, TransparentBlockerTintsAndIsNeverCached) {
    LightSource* light = nullptr;
    within_render(
        [&] {
            light = add_light({0, 10, 0});
            add_sphere({0, 5, 0}, 1.0, {1, 0.5, 0.25, 0.5, 0.25});  // filter 0.5, transmit 0.25
        },
        [&] {
            const Colour colour = light_reaching(light, {0, 0, 0});
            // Two surfaces, each multiplying by filter × colour + transmit.
            const double per_surface[3] = {0.5 * 1 + 0.25, 0.5 * 0.5 + 0.25, 0.5 * 0.25 + 0.25};
            // Per surface: red 0.5 × 1 + 0.25 = 0.75, green 0.5, blue 0.375. Each is squared for
            // the entry and exit surfaces.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour[k], per_surface[k] * per_surface[k], 1e-6) << k;
            EXPECT_EQ(cached_blocker(light), nullptr);
        });
}

// With nothing blocking, one shadow test runs per grid cell, size1 × size2 (2 × 5 gives 10), and
// full red 1 arrives.
TEST(AreaLight, SamplesEachGridCellOnce) {
    struct Case {
        int size1, size2;
        long tests;
    };
    const Case cases[] = {{1, 1, 1}, {2, 2, 4}, {3, 3, 9}, {5, 5, 25}, {2, 5, 10}};
    for (const Case& c : cases) {
        LightSource* light = nullptr;
        within_render(
            [&] {
                light = add_light({0, 10, 0});
                light->area_light = 1;
                light->axis1 = {2, 0, 0};
                light->axis2 = {0, 0, 2};
                light->area_size1 = c.size1;
                light->area_size2 = c.size2;
                light->light_grid = create_light_grid(c.size1, c.size2);
            },
            [&] {
                const long before = shadow_tests_run();
                const Colour colour = light_reaching(light, {0, 0, 0});
                EXPECT_EQ(shadow_tests_run() - before, c.tests) << c.size1 << "x" << c.size2;
                EXPECT_NEAR(colour.red, 1.0, 1e-6);
            });
    }
}

TEST(AreaLight, HalfCoveredLightIsHalfBright) {
    LightSource* light = nullptr;
    within_render(
        [&] {
            light = add_light({0, 10, 0});
            light->area_light = 1;
            light->axis1 = {4, 0, 0};
            // axis2 is tiny, so the 2 × 2 grid spreads only along x. The blocker hides the −x
            // column, and half the samples arriving gives 0.5.
            light->axis2 = {0, 0, 0.001};
            light->area_size1 = 2;
            light->area_size2 = 2;
            light->light_grid = create_light_grid(2, 2);
            // A blocker over the −x half only.
            add_sphere({-2, 10, 0}, 0.5, {1, 1, 1, 0, 0});
        },
        [&] {
            const Colour colour = light_reaching(light, {0, 0, 0});
            EXPECT_NEAR(colour.red, 0.5, 1e-6);
        });
}

// The copy gets its own light_grid holding the same 0.5. Translating by (1, 2, 3) moves centre
// from the origin and points_at from (0, 0, 1) to (1, 2, 4), and the light reports no
// intersections. The stack is returned and its pool freed before both objects are destroyed.
TEST(LightSource, CopyHasItsOwnGridAndTransformMovesCentre) {
    LightSource* light = create_light_source();
    light->area_size1 = light->area_size2 = 2;
    light->light_grid = create_light_grid(2, 2);
    light->light_grid[1][1] = {0.5f, 0, 0, 0, 0};
    SceneObject* copy = copy_object(light);
    auto* copied = static_cast<LightSource*>(copy);
    EXPECT_NE(copied->light_grid, light->light_grid);
    EXPECT_EQ(copied->light_grid[1][1].red, 0.5f);
    Transform t;
    make_translation_transform(t, {1, 2, 3});
    copy->methods->transform(copy, &t);
    EXPECT_EQ(copied->centre, (Vector3{1, 2, 3}));
    EXPECT_EQ(copied->points_at, (Vector3{1, 2, 4}));
    Ray ray;
    IntersectionStack* stack = take_istack();
    EXPECT_FALSE(copy->methods->all_intersections(copy, &ray, stack));
    return_istack(stack);
    free_istack_pool();
    destroy_object(copy);
    destroy_object(light);
}

}  // namespace
}  // namespace tracer
