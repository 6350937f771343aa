/*
 * Checks the tracer's shading, refraction, interior fade, texture layering, trace-level limits and
 * combined-texture code by building tiny scenes and comparing the traced colours with values
 * worked out by hand. Most tests run `within_render` with two closures: the first builds the scene
 * and sets `g_scene` or `g_options`, and the second traces a single ray, usually from the origin
 * along +z into a unit sphere. Every scene object goes through `finish_object` before the render,
 * so post-processing and scene linking happen in the same order each time. Tests that expect a
 * render to abort use a `TestHost` and read the logged messages through a `MessageRecorder`.
 */
#include "tracer/shading/shading.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/patterns.h"
#include "tracer/shapes/sphere.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;
using tracer_test::trace_from_origin;
using tracer_test::within_render;

// A unit sphere at (0, 0, 4) whose texture the test shapes; the ray along +z meets it
// head-on at (0, 0, 3) with normal (0, 0, −1).
Texture* add_target(const Colour& colour, Sphere** out = nullptr, const Vector3& centre = {0, 0, 4}) {
    // The sphere's bounding box has to be recomputed after the centre moves, because the test
    // places the sphere away from where `create_sphere` put it.
    Sphere* sphere = create_sphere();
    sphere->centre = centre;
    compute_sphere_bbox(sphere);
    sphere->type |= kTypeHasMaterial;
    Texture* texture = tracer_test::plain_texture(colour);
    // The plain texture becomes the sphere's only layer here; callers that want more layers chain
    // them through the returned texture's `next`.
    add_texture_layer(sphere->texture, texture);
    if (out != nullptr) *out = sphere;
    return texture;
}

// Post-processing runs before linking because later code in the tests depends on its results, such
// as the interior that the Fresnel test removes afterwards.
void finish_object(SceneObject* object) {
    post_process_object(object);
    link_object_to_scene(object);
}

LightSource* add_light(const Vector3& centre, const Colour& colour = {1, 1, 1, 0, 0}) {
    LightSource* light = create_light_source();
    light->centre = centre;
    light->colour = colour;
    finish_object(light);
    return light;
}

void expect_colour(const Colour& actual, double r, double g, double b, double tolerance = 1e-5) {
    EXPECT_NEAR(actual.red, r, tolerance);
    EXPECT_NEAR(actual.green, g, tolerance);
    EXPECT_NEAR(actual.blue, b, tolerance);
}

TEST(Shading, AmbientPlusDiffuseWithBrilliance) {
    struct Case {
        float brilliance;
        double cosine_factor;
    };
    // The light sits 60° off the normal: N·L = 0.5.
    const Case cases[] = {{1.0f, 0.5}, {2.0f, 0.25}, {0.5f, std::sqrt(0.5)}};
    for (const Case& c : cases) {
        Colour result;
        within_render(
            [&] {
                Sphere* sphere;
                Texture* t = add_target({1, 0.5f, 0.25f, 0, 0}, &sphere);
                t->finish->brilliance = c.brilliance;
                finish_object(sphere);
                const double a = 60 * kDegreesToRadians;
                // The light sits 100 units from the hit point (0, 0, 3), tilted 60° from the
                // normal toward the camera side, so only the angle matters and not the distance.
                add_light(Vector3{0, 0, 3} + 100.0 * Vector3{0, std::sin(a), -std::cos(a)});
                g_scene.ambient_light = {1, 1, 1, 0, 0};
            },
            [&] { result = trace_from_origin({0, 0, 1}); });
        // The expected value assumes the target's finish gives ambient 0.1 and diffuse 0.6, with
        // the diffuse term raised to the brilliance. For example, brilliance 2 gives 0.5² = 0.25,
        // so k = 0.1 + 0.15 = 0.25, which is then scaled by each colour channel.
        const double k = 0.1 + 0.6 * c.cosine_factor;
        expect_colour(result, k, 0.5 * k, 0.25 * k);
    }
}

TEST(Shading, PhongAndSpecularPeakWhereTheyShould) {
    struct Case {
        float phong, specular;
        Vector3 light_direction;
        double expected;
    };
    // Light straight back along the view: the mirror direction and the half vector both meet
    // it exactly, so each highlight gives its full amount.
    const Case cases[] = {
        {0.7f, 0.0f, {0, 0, -1}, 0.7},
        {0.0f, 0.4f, {0, 0, -1}, 0.4},
        // 10° away, phong size 40: 0.7 × cos(10°)^40 of the mirror direction.
        {0.7f, 0.0f, {0, std::sin(10 * kDegreesToRadians), -std::cos(10 * kDegreesToRadians)},
         0.7 * std::pow(std::cos(10 * kDegreesToRadians), 40.0)},
    };
    for (const Case& c : cases) {
        Colour result;
        within_render(
            [&] {
                Sphere* sphere;
                // A black pigment with no diffuse leaves the highlight as the only light in the
                // result, so the expected grey is the highlight's strength alone.
                Texture* t = add_target({0, 0, 0, 0, 0}, &sphere);
                t->finish->diffuse = 0;
                t->finish->phong = c.phong;
                t->finish->specular = c.specular;
                // The roughness is set for the specular cases; it plays no part in the 10° case
                // because that case's specular is zero.
                t->finish->roughness_exponent = 20;
                finish_object(sphere);
                add_light(Vector3{0, 0, 3} + 50.0 * c.light_direction);
            },
            [&] { result = trace_from_origin({0, 0, 1}); });
        expect_colour(result, c.expected, c.expected, c.expected, 1e-4);
    }
}

TEST(Shading, ShadowLeavesOnlyAmbient) {
    Colour lit, shadowed;
    for (bool blocked : {false, true}) {
        within_render(
            [&] {
                Sphere* sphere;
                add_target({1, 1, 1, 0, 0}, &sphere);
                finish_object(sphere);
                // The light straight down −z lights the front point head-on, so N·L = 1 and the
                // lit colour is 0.1 + 0.6 = 0.7.
                add_light({0, 0, -100});
                g_scene.ambient_light = {1, 1, 1, 0, 0};
                if (blocked) {
                    // A blocker behind the camera, between the light and the target.
                    Sphere* blocker;
                    // The blocker at z = −10 is behind the camera's +z ray, so it never shows in
                    // the primary hit but still lies on the shadow ray toward the light.
                    add_target({1, 1, 1, 0, 0}, &blocker, {0, 0, -10});
                    finish_object(blocker);
                }
            },
            [&] { (blocked ? shadowed : lit) = trace_from_origin({0, 0, 1}); });
    }
    expect_colour(lit, 0.7, 0.7, 0.7);
    // The shadowed point keeps only the 0.1 ambient share of the white ambient light.
    expect_colour(shadowed, 0.1, 0.1, 0.1);
}

TEST(Shading, Type0ReflectionBlendsMinAndMaxByAngle) {
    // A mirror with only reflection reflects the background head-on with min.
    Colour result;
    within_render(
        [&] {
            Sphere* sphere;
            Texture* t = add_target({0, 0, 0, 0, 0}, &sphere);
            t->finish->diffuse = 0;
            // Ambient, diffuse and pigment are all zeroed, so the result comes only from the
            // reflected background.
            t->finish->ambient[0] = t->finish->ambient[1] = t->finish->ambient[2] = 0;
            for (int k = 0; k < 3; ++k) {
                t->finish->reflection_min[k] = 0.25f;
                t->finish->reflection_max[k] = 1.0f;
            }
            finish_object(sphere);
            g_scene.background = {0.8f, 0.4f, 0.2f, 0, 0};
        },
        [&] { result = trace_from_origin({0, 0, 1}); });
    // Head-on the reflection uses `reflection_min`: 0.25 × (0.8, 0.4, 0.2) = (0.2, 0.1, 0.05).
    expect_colour(result, 0.2, 0.1, 0.05);
}

TEST(Shading, FresnelUsesTheInteriorAndNeedsOne) {
    Colour result;
    within_render(
        [&] {
            Sphere* sphere;
            // The filter/transmit channels make the surface fully transmitting, so no pigment
            // colour adds to the Fresnel reflection.
            Texture* t = add_target({0, 0, 0, 0, 1}, &sphere);  // fully transmitting
            t->finish->diffuse = 0;
            t->finish->reflection_type = 1;
            t->finish->ior_override = 1.5f;
            for (int k = 0; k < 3; ++k) {
                t->finish->reflection_min[k] = 0.0f;
                t->finish->reflection_max[k] = 1.0f;
            }
            finish_object(sphere);
            g_scene.background = {1, 1, 1, 0, 0};
            // Refraction is turned off so the light passing through the sphere cannot add to the
            // reflected 0.04.
            g_options.quality_flags &= ~kQualityRefraction;
        },
        [&] { result = trace_from_origin({0, 0, 1}); });
    // Head-on Fresnel for 1 → 1.5: ((1.5 − 1)/(1.5 + 1))² = 0.04 of the white background.
    expect_colour(result, 0.04, 0.04, 0.04, 1e-6);

    MessageRecorder recorder;
    tracer_test::TestHost host;
    host.width = host.height = 1;
    host.options = [] { g_options.output_to_file = false; };
    host.scene = [] {
        Sphere* sphere;
        Texture* t = add_target({1, 1, 1, 0, 0}, &sphere);
        t->finish->reflection_type = 1;
        // No interior: post-processing gives every object one, so take it away afterwards.
        finish_object(sphere);
        // The interior has to be released as well as cleared, since post-processing created it for
        // this sphere.
        release_interior(sphere->interior);
        sphere->interior = nullptr;
    };
    host.run_render();
    // A Fresnel reflection with no interior stops the render exactly once instead of tracing on.
    EXPECT_EQ(host.aborts, 1);
    EXPECT_TRUE(recorder.contains("Reflection_Type 1 used with no interior.")) << recorder.all();
}

using tracer_test::add_ray_probe;
using Probe = tracer_test::RayProbe;

TEST(Refraction, BendsAsSnellSaysAndReflectsTotallyBeyondTheCriticalAngle) {
    struct Case {
        double incidence_degrees;
        bool from_inside;
        bool total;
    };
    // The 45° inside case is total: 1.5 × sin 45° ≈ 1.06 > 1. The 30° inside case gives 1.5 × 0.5
    // = 0.75, which still refracts.
    const Case cases[] = {{30, false, false}, {60, false, false}, {30, true, false}, {45, true, true}};
    for (const Case& c : cases) {
        Probe* probe = nullptr;
        Interior* glass = nullptr;
        bool total = false;
        Vector3 traced;
        within_render(
            [&] {
                probe = add_ray_probe();
                // The interior is created outside the scene, so the test releases it itself once
                // each case is done.
                glass = create_interior();
                glass->ior = 1.5f;
            },
            [&] {
                const double a = c.incidence_degrees * kDegreesToRadians;
                Ray ray;
                ray.direction = {std::sin(a), 0, std::cos(a)};
                // Pushing the glass onto the ray's containing list makes the ray start inside it,
                // which flips the index ratio to 1.5.
                if (c.from_inside) push_interior(ray, glass);
                Colour colour;
                // Trace level is set to 1 so that the check after `refract_ray` can show the call
                // puts the level back the way it found it.
                g_state.trace_level = 1;
                // The surface normal faces the arriving ray.
                total = refract_ray(glass, {0, 0, 0}, &ray, {0, 0, -1}, {0, 0, -1}, colour, 1.0);
                EXPECT_EQ(g_state.trace_level, 1);
                // The probe keeps the direction of the last ray traced, which is the refracted or
                // mirrored ray.
                traced = probe->last_direction;
            });
        EXPECT_EQ(total, c.total) << c.incidence_degrees;
        const double a = c.incidence_degrees * kDegreesToRadians;
        const double eta = c.from_inside ? 1.5 : 1.0 / 1.5;
        if (c.total) {
            EXPECT_NEAR(traced.x, std::sin(a), 1e-9);  // mirrored back
            EXPECT_NEAR(traced.z, -std::cos(a), 1e-9);
        } else {
            // By Snell's law the tangential component scales by eta: from outside at 30°, 0.5 /
            // 1.5 ≈ 0.333.
            EXPECT_NEAR(traced.x, eta * std::sin(a), 1e-9) << c.incidence_degrees;
            EXPECT_GT(traced.z, 0.0);
        }
        release_interior(glass);
    }
}

TEST(Refraction, DispersionFanTracesOneRayPerSample) {
    for (int samples : {3, 7}) {
        Probe* probe = nullptr;
        Interior* prism = nullptr;
        Colour colour;
        within_render(
            [&] {
                probe = add_ray_probe();
                prism = create_interior();
                prism->ior = 1.5f;
                prism->dispersion = 1.1f;
                // Each dispersion sample traces its own ray, so the probe's ray count must grow by
                // exactly `samples`.
                prism->dispersion_samples = samples;
                // A white background makes every traced sample white, so the fan's colour depends
                // only on the hue weights.
                g_scene.background = {1, 1, 1, 0, 0};
            },
            [&] {
                Ray ray;
                ray.direction = normalize(Vector3{0.3, 0, 1});
                g_state.trace_level = 1;
                const int before = probe->rays;
                refract_ray(prism, {0, 0, 0}, &ray, {0, 0, -1}, {0, 0, -1}, colour, 1.0);
                EXPECT_EQ(probe->rays - before, samples);
            });
        // White light: the hues weighted by 3/s sum to the fan's colour.
        Colour hues;
        for (int j = 1; j <= samples; ++j) hues = add_colour(hues, dispersion_hue(j, samples));
        // For example, with 3 samples the weight 3/s is 1, so the fan colour is the plain sum of
        // the three hues.
        expect_colour(colour, hues.red * 3 / samples, hues.green * 3 / samples, hues.blue * 3 / samples);
        release_interior(prism);
    }
}

TEST(Refraction, DispersionHueRunsFromRedToBlue) {
    // With 101 samples the hue moves in steps of 0.00934: sample 24 sits near the red peak
    // (0.75), sample 74 near the blue one (0.28).
    const Colour reddish = dispersion_hue(24, 101), bluish = dispersion_hue(74, 101);
    // The red channel may go above 1 near its peak, so the check is strict rather than clamped.
    EXPECT_GT(reddish.red, 1.0);
    EXPECT_EQ(reddish.blue, 0.0f);
    EXPECT_GT(bluish.blue, 0.95);
    EXPECT_EQ(bluish.red, 0.0f);
}

TEST(Interior, FadeBothForms) {
    Interior interior;
    interior.fade_distance = 2.0f;
    interior.fade_colour[0] = 0.5f;
    double out[3];
    interior.fade_power = 2.0f;
    // With power 2 and depth/fade_distance = 1, each channel gets fade_colour + (1 − fade_colour)
    // / (1 + 1²). The red channel gives 0.5 + 0.25 and the green channel gives 0 + 0.5.
    interior_fade(interior, 2.0, 1.0, out);
    EXPECT_NEAR(out[0], 0.5 + 0.5 / 2.0, 1e-9);  // depth/fade_distance = 1
    EXPECT_NEAR(out[1], 0.0 + 1.0 / 2.0, 1e-9);
    // With power 1000 the expected values switch to exponentials of depth over fade distance.
    interior.fade_power = 1000.0f;
    interior_fade(interior, 2.0, 0.5, out);
    EXPECT_NEAR(out[0], 0.5 * std::exp(-2.0 * 0.5 / 2.0), 1e-9);
    EXPECT_NEAR(out[1], 0.5 * std::exp(-2.0 / 2.0), 1e-9);
}

TEST(Layers, OpaqueFirstLayerHidesTheRest) {
    Colour result;
    within_render(
        [&] {
            Sphere* sphere;
            Texture* first = add_target({0.5f, 0.5f, 0.5f, 0, 0}, &sphere);
            // The opaque first layer shows only its ambient: 0.1 × 0.5 = 0.05. The second layer's
            // ambient of 5 would be visible if it leaked through.
            first->finish->diffuse = 0;
            Texture* second = tracer_test::plain_texture({1, 1, 1, 0, 0});
            second->finish->ambient[0] = second->finish->ambient[1] = second->finish->ambient[2] = 5.0f;
            first->next = second;
            finish_object(sphere);
            g_scene.ambient_light = {1, 1, 1, 0, 0};
        },
        [&] { result = trace_from_origin({0, 0, 1}); });
    expect_colour(result, 0.05, 0.05, 0.05);
}

TEST(Layers, TransparentLayerLetsTheNextOneShowThrough) {
    Colour result;
    within_render(
        [&] {
            Sphere* sphere;
            Texture* first = add_target({1, 0, 0, 0, 0.5f}, &sphere);  // half transmitting red
            first->finish->diffuse = 0;
            Texture* second = tracer_test::plain_texture({0, 0, 1, 0, 0});
            second->finish->diffuse = 0;
            first->next = second;
            finish_object(sphere);
            g_scene.ambient_light = {1, 1, 1, 0, 0};
            g_options.quality_flags &= ~kQualityRefraction;
        },
        [&] { result = trace_from_origin({0, 0, 1}); });
    // First layer: opacity 0.5 → 0.05 red. Attenuation 0.5 → second layer 0.1 × 0.5 blue.
    expect_colour(result, 0.05, 0.0, 0.05);
}

TEST(Layers, HundredAndFirstLayerStopsTheRender) {
    MessageRecorder recorder;
    tracer_test::TestHost host;
    host.width = host.height = 1;
    host.options = [] { g_options.output_to_file = false; };
    host.scene = [] {
        Sphere* sphere;
        // The first layer plus 100 chained ones makes 101 layers, one more than the render
        // accepts.
        Texture* layer = add_target({1, 1, 1, 0, 1}, &sphere);  // transmitting: every layer is seen
        for (int i = 1; i <= 100; ++i) {
            layer->next = tracer_test::plain_texture({1, 1, 1, 0, 1});
            layer = layer->next;
        }
        finish_object(sphere);
    };
    host.run_render();
    EXPECT_EQ(host.aborts, 1);
    EXPECT_TRUE(recorder.contains("Rendering Error: Too many texture layers.")) << recorder.all();
}

TEST(TraceLevel, FacingMirrorsStopAtTheMaximumLevel) {
    MessageRecorder recorder;
    int highest = 0;
    within_render(
        [&] {
            for (double z : {4.0, -4.0}) {
                Sphere* sphere;
                Texture* t = add_target({0, 0, 0, 0, 0}, &sphere, {0, 0, z});
                // Full reflection on both facing spheres keeps every bounce's weight at 1, so only
                // `max_trace_level` can stop the ping-pong between them.
                for (int k = 0; k < 3; ++k) t->finish->reflection_min[k] = t->finish->reflection_max[k] = 1.0f;
                finish_object(sphere);
            }
            g_options.max_trace_level = 4;
        },
        [&] {
            trace_from_origin({0, 0, 1});
            highest = g_state.highest_trace_level;
        });
    // The highest level reached equals the limit of 4; the warning message is logged when that
    // limit is hit.
    EXPECT_EQ(highest, 4);
    EXPECT_TRUE(recorder.contains("Maximum trace level reached!")) << recorder.all();
}

TEST(TraceLevel, WeakReflectionsFadeBelowTheBailout) {
    // Each bounce keeps a tenth of the weight: levels 2 (0.1) and 3 (0.01) are traced, level 4
    // (0.001) falls below 1/255 long before the trace level limit.
    int highest = 0;
    within_render(
        [&] {
            for (double z : {4.0, -4.0}) {
                Sphere* sphere;
                Texture* t = add_target({0, 0, 0, 0, 0}, &sphere, {0, 0, z});
                for (int k = 0; k < 3; ++k) t->finish->reflection_min[k] = t->finish->reflection_max[k] = 0.1f;
                finish_object(sphere);
            }
            g_options.max_trace_level = 10;
        },
        [&] {
            trace_from_origin({0, 0, 1});
            highest = g_state.highest_trace_level;
        });
    EXPECT_EQ(highest, 3);
}

TEST(ContainingList, PushFindRemoveAndLimits) {
    Ray ray;
    Interior a, b;
    push_interior(ray, &a);
    push_interior(ray, &b);
    // `find_interior` returns the slot in push order, or −1 when the interior is absent.
    EXPECT_EQ(find_interior(ray, &a), 0);
    EXPECT_EQ(find_interior(ray, &b), 1);
    remove_interior(ray, 0);
    // Removing slot 0 shifts b down into it, and `index` then marks that last used slot.
    EXPECT_EQ(ray.index, 0);
    EXPECT_EQ(ray.interiors[0], &b);
    remove_interior(ray, 0);
    EXPECT_EQ(find_interior(ray, &b), -1);
    MessageRecorder recorder;
    // Removing from the now empty list aborts the render with its message instead of going below
    // zero.
    EXPECT_THROW(remove_interior(ray, 0), RenderAbort);
    EXPECT_TRUE(recorder.contains("Too many exits from refractions."));
    // Exactly 100 entries fit; the 101st push aborts.
    for (int i = 0; i < 100; ++i) push_interior(ray, &a);
    EXPECT_THROW(push_interior(ray, &a), RenderAbort);
    EXPECT_TRUE(recorder.contains("Too many nested refracting objects."));
}

TEST(MetallicCurve, ZeroHeadOnOneAtGrazing) {
    // The argument acts as a cosine: 1 is head-on and gives 0, 0 is grazing and gives 1.
    EXPECT_NEAR(metallic_curve(1.0), 0.0, 1e-6);
    EXPECT_NEAR(metallic_curve(0.0), 1.0, 1e-6);
    EXPECT_GT(metallic_curve(0.2), metallic_curve(0.8));
}

}  // namespace
}  // namespace tracer

namespace tracer {
namespace {

// With no diffuse and full ambient under white ambient light, the traced colour equals the
// texture's pigment, which makes blends easy to read.
Texture* glowing(const Colour& colour) {
    Texture* t = tracer_test::plain_texture(colour);
    t->finish->diffuse = 0;
    t->finish->ambient[0] = t->finish->ambient[1] = t->finish->ambient[2] = 1.0f;
    return t;
}

// A texture of the given kind over a texture map of two entries.
Texture* two_texture_map(int kind, float first_value, const Colour& first, float second_value,
                         const Colour& second) {
    Texture* t = create_texture();
    t->type = std::uint16_t(kind);
    // Each entry is a glowing texture, and the entries' `value` fields serve as weights for the
    // average or as positions for pattern maps.
    t->blend_map = create_blend_map();
    t->blend_map->map_type = kTextureMap;
    t->blend_map->count = 2;
    t->blend_map->entries = create_blend_map_entries(2);
    t->blend_map->entries[0].value = first_value;
    t->blend_map->entries[0].texture = glowing(first);
    t->blend_map->entries[1].value = second_value;
    t->blend_map->entries[1].texture = glowing(second);
    return t;
}

Colour trace_textured(Texture* texture) {
    Colour result;
    within_render(
        [&] {
            Sphere* sphere = create_sphere();
            sphere->centre = {0, 0, 4};
            compute_sphere_bbox(sphere);
            sphere->type |= kTypeHasMaterial;
            add_texture_layer(sphere->texture, texture);
            finish_object(sphere);
            g_scene.ambient_light = {1, 1, 1, 0, 0};
        },
        [&] { result = trace_from_origin({0.1, 0.2, 1}); });
    return result;
}

TEST(CombinedTextures, AverageWeighsItsEntries) {
    const Colour c = trace_textured(two_texture_map(kAveragePattern, 1.0f, {1, 0, 0, 0, 0}, 3.0f, {0, 0, 1, 0, 0}));
    // Weights 1 and 3 give red 1/4 and blue 3/4.
    expect_colour(c, 0.25, 0.0, 0.75);
}

TEST(CombinedTextures, PatternMapPicksOrBlendsByThePatternValue) {
    for (int kind : {12 /* checker */, 18 /* marble */, 17 /* granite */}) {
        Texture* texture = two_texture_map(kind, 0.0f, {1, 0, 0, 0, 0}, 1.0f, {0, 0, 1, 0, 0});
        texture->vals.gradient = {1, 0, 0};
        // Where the primary ray meets the sphere, and what the pattern says there.
        const Vector3 direction = normalize(Vector3{0.1, 0.2, 1});
        const double b = dot(Vector3{0, 0, 4}, direction);
        // This is the nearer root of the ray–sphere equation with |centre|² − r² = 16 − 1 = 15.
        const Vector3 hit = direction * (b - std::sqrt(b * b - 15.0));
        double value = 0;
        // The pattern is evaluated inside a render so that any render state it reads exists. It is
        // clamped to [0, 1] to match the span of the two map entries.
        within_render([] {}, [&] { value = std::clamp(Evaluate_TPat(texture, hit, nullptr), 0.0, 1.0); });
        const Colour c = trace_textured(texture);
        // Between entries at 0 and 1, the colour runs linearly from red to blue by the pattern
        // value. For a checker, which gives 0 or 1, that means picking one entry.
        expect_colour(c, 1.0 - value, 0.0, value, 1e-4);
    }
}

}  // namespace
}  // namespace tracer
