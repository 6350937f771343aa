// What the atmosphere does to rays: fogs blend towards their colour with distance, shadow rays
// are only dimmed, rainbows tint by angle and fade along their arc, the sky sphere lays its
// pigments over the background, and output alpha makes missed camera rays transparent.

#include "tracer/atmosphere/atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "test_support.h"
#include "tracer/atmosphere/fog.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/warps.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/pigment.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;
using tracer_test::PlottedPixel;
using tracer_test::TestHost;
using tracer_test::trace_from_origin;
using tracer_test::within_render;

using tracer_test::rgb;

// Builds a fog from the given type, distance and colour and pushes it onto the front of
// g_scene.fog_list, so the fog added last is the first one in the list. It returns the fog so that
// callers can set the ground-fog and turbulence fields afterwards.
Fog* add_fog(int type, double distance, const Colour& colour) {
    Fog* fog = create_fog();
    fog->fog_type = type;
    fog->distance = distance;
    fog->colour = colour;
    fog->next = g_scene.fog_list;
    g_scene.fog_list = fog;
    return fog;
}

// Renders one pixel (its ray runs along +z) and reads its colour from the line buffer.
Colour render_pixel(const std::function<void()>& scene) {
    // Uses a 1 × 1 host, so the only plotted pixel has x = 0 and its ray is the camera's
    // straight-ahead ray.
    TestHost host;
    host.width = 1;
    host.height = 1;
    host.options = [] { g_options.output_to_file = false; };
    host.scene = scene;
    // Starts every channel at −1. If the render never plots, the returned colour cannot match any
    // expectation, and the test fails rather than passing on a zero colour.
    Colour colour{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    // Copies the pixel out of the frame's line buffer while the plot callback runs, because the
    // buffer belongs to the render.
    host.on_plot = [&](const PlottedPixel& p) { colour = g_frame.current_line[p.x]; };
    host.run_render();
    // Makes every caller fail if the render aborted, even when the colour it returns happens to
    // look right.
    EXPECT_EQ(host.aborts, 0);
    return colour;
}

// The ball the pixel's ray meets at depth 3 shows its colour (0.2, 0.5, 0.8) exactly.
constexpr double kDepth = 3.0;
// The ball glows with this colour. The fog tests expect k·kBall + (1 − k)·fog colour for each
// channel.
const Colour kBall = rgb(0.2, 0.5, 0.8);
const Colour kFog = rgb(0.9, 0.6, 0.3);

TEST(Fog, BlendsTowardsItsColourWithDistance) {
    struct Case {
        const char* name;
        std::function<void()> fogs;
        double attenuation[3];  // what each channel of the ball keeps
        double added[3];        // what the fogs add
    };
    // This is the share of the ball kept by a fog of distance 2 over depth 3: exp(−1.5) ≈ 0.223.
    const double k = std::exp(-kDepth / 2.0);
    // The ray runs two units above the top, so its density is 1/(1 + 2²) = 0.2. The effective
    // depth becomes 3·0.2 = 0.6, giving k = exp(−0.3).
    const double above = std::exp(-kDepth * (1.0 / (1.0 + 2.0 * 2.0)) / 2.0);
    // Along the ray, the first unit lies below the top at density 1. The remaining height from 0
    // to 2 integrates 1/(1 + h²) to atan(2). Averaging over the 3 units gives (1 + atan 2)/3.
    const double crossing = std::exp(-kDepth * ((std::atan(2.0) + 1.0) / 3.0) / 2.0);
    // With fog_alt 0, only the one unit below the top counts, so the effective depth is 3·(1/3) =
    // 1 and k = exp(−0.5).
    const double sharp = std::exp(-kDepth * (1.0 / 3.0) / 2.0);
    const Case cases[] = {
        {"constant fog", [] { add_fog(kConstantFog, 2.0, kFog); }, {k, k, k},
         {(1 - k) * 0.9, (1 - k) * 0.6, (1 - k) * 0.3}},
        {"distance 0 is no fog", [] { add_fog(kConstantFog, 0.0, kFog); }, {1, 1, 1}, {0, 0, 0}},
        {"filtering fog tints what it keeps",
         [] { add_fog(kConstantFog, 2.0, {0.9f, 0.6f, 0.3f, 0.5f, 0.0f}); },
         {k * (0.5 + 0.45), k * (0.5 + 0.3), k * (0.5 + 0.15)},
         {(1 - k) * 0.9, (1 - k) * 0.6, (1 - k) * 0.3}},
        {"transmit is the least a fog keeps", [] { add_fog(kConstantFog, 2.0, {0.9f, 0.6f, 0.3f, 0.0f, 0.8f}); },
         {0.8, 0.8, 0.8}, {0.2 * 0.9, 0.2 * 0.6, 0.2 * 0.3}},
        {"ground fog below its top is constant fog",
         [] {
             // Offset 10 puts the whole ray well below the fog's top, so the density is 1 and the
             // result must equal the constant-fog case.
             Fog* fog = add_fog(kGroundFog, 2.0, kFog);
             fog->fog_offset = 10.0;
             fog->fog_alt = 1.0;
         },
         {k, k, k}, {(1 - k) * 0.9, (1 - k) * 0.6, (1 - k) * 0.3}},
        {"ground fog above its top thins with height",
         [] {
             Fog* fog = add_fog(kGroundFog, 2.0, kFog);
             fog->fog_offset = -2.0;  // the ray runs two altitude units above the top
             fog->fog_alt = 1.0;
         },
         {above, above, above}, {(1 - above) * 0.9, (1 - above) * 0.6, (1 - above) * 0.3}},
        {"ground fog crossing its top",
         [] {
             Fog* fog = add_fog(kGroundFog, 2.0, kFog);
             // Pointing up along the ray makes the height change as the ray goes deeper. This is
             // what lets the segment cross the top, rather than stay at one height as it does with
             // the default up.
             fog->up = {0.0, 0.0, 1.0};  // height grows along the ray: from −1 to 2
             fog->fog_offset = 1.0;
             fog->fog_alt = 1.0;
         },
         {crossing, crossing, crossing},
         {(1 - crossing) * 0.9, (1 - crossing) * 0.6, (1 - crossing) * 0.3}},
        {"a layer without height scale is sharp",
         [] {
             Fog* fog = add_fog(kGroundFog, 2.0, kFog);
             fog->up = {0.0, 0.0, 1.0};
             fog->fog_offset = 1.0;
             // This case keeps the same geometry as the crossing case and changes only fog_alt.
             fog->fog_alt = 0.0;
         },
         {sharp, sharp, sharp}, {(1 - sharp) * 0.9, (1 - sharp) * 0.6, (1 - sharp) * 0.3}},
        {"two fogs",
         [] {
             add_fog(kConstantFog, 2.0, kFog);
             // The kept shares multiply (k·k), while each fog adds its own (1 − k) share of
             // colour. Blue therefore expects (1 − k)·(0.3 + 0.5) = (1 − k)·0.8.
             add_fog(kConstantFog, 2.0, rgb(0, 0, 0.5));
         },
         {k * k, k * k, k * k}, {(1 - k) * 0.9, (1 - k) * 0.6, (1 - k) * 0.8}},
    };
    MessageRecorder quiet;
    // The cases run in one loop, and each one gets its own render_pixel call with a fresh scene.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Colour got = render_pixel([&] {
            // The centre is at depth 4 and the radius is 1, so the ray along +z meets the near
            // surface exactly at kDepth = 3.
            tracer_test::add_glowing_sphere({0.0, 0.0, kDepth + 1.0}, 1.0, kBall);
            c.fogs();
        });
        // Only the three colour channels are compared, because filter and transmit are not part of
        // these expectations.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[j], c.attenuation[j] * kBall[j] + c.added[j], 1e-6) << j;
    }
}

// A ray that hits nothing is given the far depth 10⁷. With fog distance 2·10⁶, that depth gives k
// = exp(−5).
TEST(Fog, ARayThatMissesEverythingIsFoggedOverTheFarDepth) {
    MessageRecorder quiet;
    within_render(
        [] {
            g_scene.background = rgb(0.1, 0.2, 0.3);
            add_fog(kConstantFog, 2e6, kFog);
        },
        [] {
            double depth = 0.0;
            const Colour got = trace_from_origin({0.3, 0.4, 1.0}, &depth);
            // The equality is exact because the miss depth is a fixed value, not the result of an
            // intersection.
            EXPECT_EQ(depth, 1e7);
            const double k = std::exp(-5.0);
            EXPECT_NEAR(got.red, k * 0.1 + (1 - k) * 0.9, 1e-6);
            EXPECT_NEAR(got.green, k * 0.2 + (1 - k) * 0.6, 1e-6);
            EXPECT_NEAR(got.blue, k * 0.3 + (1 - k) * 0.3, 1e-6);
            // The background is seen through; the fog keeps only the part k of it.
            EXPECT_NEAR(got.transmit, k, 1e-6);
        });
}

// A white wall z = 5 lit head-on by a light at the eye, seen through a red fog: the view takes
// the fog's colour, the light on its way to the wall is only dimmed.
TEST(Fog, AShadowRayThroughFogIsDimmedButNeverColoured) {
    // Both settings of media_attenuation run on the same scene. The view ray and the shadow ray
    // both cross 5 units of fog, so each is dimmed by k = exp(−5/4) when dimming applies.
    MessageRecorder quiet;
    for (const bool attenuating : {true, false}) {
        SCOPED_TRACE(attenuating ? "light dimmed by media" : "light not dimmed by media");
        const Colour got = render_pixel([&] {
            g_scene.background = rgb(0, 0, 0);
            LightSource* light = create_light_source();
            // Only this flag changes between the two runs. With it off, the expected light at the
            // wall stays 1.
            light->media_attenuation = attenuating ? 1 : 0;
            post_process_object(light);
            link_object_to_scene(light);
            Plane* wall = create_plane();
            wall->normal = {0.0, 0.0, -1.0};
            wall->distance = 5.0;
            // The plane only receives the white texture's shading when it is marked as having a
            // material.
            wall->type |= kTypeHasMaterial;
            Texture* white = tracer_test::plain_texture(rgb(1, 1, 1));
            // Ambient 0 leaves diffuse light from the single lamp as the wall's only colour. That
            // is why its red, green and blue all equal the light that reached it.
            white->finish->ambient[0] = white->finish->ambient[1] = white->finish->ambient[2] = 0.0f;
            white->finish->diffuse = 1.0f;
            add_texture_layer(wall->texture, white);
            post_process_object(wall);
            link_object_to_scene(wall);
            // The fog is red. Only the view ray should add red, so green and blue must hold just
            // k·lit.
            add_fog(kConstantFog, 4.0, rgb(1, 0, 0));
        });
        const double k = std::exp(-5.0 / 4.0);
        // When the light is dimmed, the wall receives k of it, and the view ray keeps k of that
        // again: k² in total.
        const double lit = attenuating ? k : 1.0;
        EXPECT_NEAR(got.red, k * lit + (1 - k), 1e-6);
        EXPECT_NEAR(got.green, k * lit, 1e-6);
        EXPECT_NEAR(got.blue, k * lit, 1e-6);
    }
}

// ---- Sky sphere -------------------------------------------------------------------------------

Pigment* plain_pigment(const Colour& colour) {
    // Builds a pattern-free pigment of one colour, including its filter and transmit channels, for
    // the sky-sphere and rainbow tests.
    Pigment* p = create_pigment();
    p->type = kPlainPattern;
    p->colour = colour;
    return p;
}

// The expected values imply a blending rule. A transmit t gives (1 − t)·pigment + t·below. A
// filter f gives (1 − f)·pigment + f·pigment·below.
TEST(SkySphere, PigmentsAreLaidOverTheBackgroundFromTheLastToTheFirst) {
    const Colour b = rgb(0.1, 0.3, 0.5);
    struct Case {
        const char* name;
        std::vector<Colour> pigments;
        Colour expected;
    };
    // In the last case the pigment added last is the top layer. Its half transmit shows the opaque
    // first pigment, so red is 0.5·0.2 + 0.5·0.8 = 0.5.
    const Case cases[] = {
        {"an opaque pigment hides the background", {rgb(0.2, 0.4, 0.6)}, {0.2f, 0.4f, 0.6f, 0.0f, 0.0f}},
        {"transmit shows the background untinted",
         {{0.2f, 0.4f, 0.6f, 0.0f, 0.5f}},
         {0.5f * 0.1f + 0.1f, 0.5f * 0.3f + 0.2f, 0.5f * 0.5f + 0.3f, 0.0f, 0.5f}},
        {"filter shows the background tinted",
         {{0.2f, 0.4f, 0.6f, 0.5f, 0.0f}},
         {0.5f * 0.2f * 0.1f + 0.1f, 0.5f * 0.4f * 0.3f + 0.2f, 0.5f * 0.6f * 0.5f + 0.3f, 0.0f, 0.0f}},
        {"a half-clear top layer over an opaque one",
         {rgb(0.8, 0.6, 0.4), {0.2f, 0.4f, 0.6f, 0.0f, 0.5f}},
         {0.5f * 0.2f + 0.5f * 0.8f, 0.5f * 0.4f + 0.5f * 0.6f, 0.5f * 0.6f + 0.5f * 0.4f, 0.0f, 0.0f}},
    };
    MessageRecorder quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Colour got = render_pixel([&] {
            g_scene.background = b;
            // Each case builds a new sky sphere inside its own scene, so pigments never carry over
            // between cases.
            g_scene.sky_sphere = create_sky_sphere();
            for (const Colour& colour : c.pigments) add_sky_sphere_pigment(g_scene.sky_sphere, plain_pigment(colour));
        });
        for (int j = 0; j < 5; ++j) EXPECT_NEAR(got[j], c.expected[j], 1e-6) << j;
    }
}

// The gradient runs along y. Shifting the sky sphere up by 0.25 should make the pattern value at
// direction d equal d.y − 0.25.
TEST(SkySphere, PatternsAreEvaluatedAtTheDirectionThroughItsTransform) {
    MessageRecorder quiet;
    within_render(
        [] {
            g_scene.sky_sphere = create_sky_sphere();
            Pigment* grade = create_pigment();
            grade->type = kGradientPattern;
            grade->vals.gradient = {0.0, 1.0, 0.0};
            add_sky_sphere_pigment(g_scene.sky_sphere, grade);
            post_pigment(grade);
            // Moved up by 0.25: a direction of height y reads the pattern at y − 0.25.
            translate_sky_sphere(g_scene.sky_sphere, {0.0, 0.25, 0.0});
        },
        [] {
            // (0, 0.8, 0.6) already has length 1, so d.y is 0.8 and the expected grey is 0.55.
            const Vector3 d = normalize(Vector3{0.0, 0.8, 0.6});
            const Colour got = trace_from_origin(d);
            // The default colour map of a gradient runs from black at 0 to white at 1.
            EXPECT_NEAR(got.red, d.y - 0.25, 1e-6);
            EXPECT_NEAR(got.blue, d.y - 0.25, 1e-6);
        });
}

// ---- Output alpha -----------------------------------------------------------------------------

TEST(Background, OutputAlphaMakesMissedCameraAndRefractedRaysTransparent) {
    // These cases pin down which rays see the sky when output alpha is on. Camera rays and
    // first-level radiosity rays get a fully transmitting black. Reflected rays and deeper
    // radiosity rays still see the sky.
    struct Case {
        const char* name;
        bool output_alpha, in_reflection;
        int radiosity_depth;
        bool sees_sky;
    };
    const Case cases[] = {
        {"no output alpha", false, false, 0, true},
        {"camera or refracted ray", true, false, 0, false},
        {"first radiosity level", true, false, 1, false},
        {"reflected ray", true, true, 0, true},
        {"radiosity sample ray", true, false, 2, true},
    };
    MessageRecorder quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        host.width = 1;
        host.height = 1;
        // Output alpha is an option, so it has to be set in the options hook before the render
        // reads options.
        host.options = [&] {
            g_options.output_to_file = false;
            g_options.output_alpha = c.output_alpha;
        };
        host.scene = [] {
            g_scene.background = rgb(0.1, 0.2, 0.3);
            g_scene.sky_sphere = create_sky_sphere();
            // The sky pigment transmits half. The visible sky is therefore 0.5·background +
            // 0.5·pigment, with transmit 0.5.
            add_sky_sphere_pigment(g_scene.sky_sphere, plain_pigment({0.5f, 0.6f, 0.7f, 0.0f, 0.5f}));
        };
        Colour got;
        // background_colour is called from inside the plot callback so that it runs while the
        // render state is live. The real pixel's colour is ignored.
        host.on_plot = [&](const PlottedPixel&) {
            Ray ray;
            ray.direction = {0.0, 0.0, 1.0};
            // The render-state flags are set just around the call, and the next lines reset them.
            // This stops later rays or renders in the same process from inheriting a reflection
            // flag or radiosity depth.
            g_state.in_reflection = c.in_reflection;
            g_state.shading.radiosity_depth = c.radiosity_depth;
            background_colour(ray, got);
            g_state.in_reflection = false;
            g_state.shading.radiosity_depth = 0;
        };
        host.run_render();
        const Colour expected = c.sees_sky ? Colour{0.5f * 0.1f + 0.25f, 0.5f * 0.2f + 0.3f, 0.5f * 0.3f + 0.35f, 0.0f, 0.5f}
                                           : Colour{0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        for (int j = 0; j < 5; ++j) EXPECT_NEAR(got[j], expected[j], 1e-6) << j;
    }
}

// A mirror ball in front of the camera with output alpha on: the sky it reflects is opaque
// colour, the sky beside it transparent.
TEST(Background, AMirrorShowsTheSkyWhileTheSkyItselfIsTransparent) {
    // Three pixels in a row put the middle ray onto the ball, while the ray of the first pixel
    // passes beside it.
    MessageRecorder quiet;
    TestHost host;
    host.width = 3;
    host.height = 1;
    host.options = [] {
        g_options.output_to_file = false;
        g_options.output_alpha = true;
    };
    host.scene = [] {
        g_scene.background = rgb(0.4, 0.6, 0.8);
        Sphere* ball = create_sphere();
        ball->centre = {0.0, 0.0, 10.0};
        ball->radius = 1.0;
        compute_sphere_bbox(ball);
        ball->type |= kTypeHasMaterial;
        Texture* mirror = tracer_test::plain_texture(rgb(0, 0, 0));
        // With ambient and diffuse at 0, the black mirror has no colour of its own. Everything it
        // shows must come from the reflection.
        mirror->finish->ambient[0] = mirror->finish->ambient[1] = mirror->finish->ambient[2] = 0.0f;
        mirror->finish->diffuse = 0.0f;
        // Minimum and maximum reflection are both set to 1, so the reflected share is 1 whichever
        // one applies at that angle.
        for (int k = 0; k < 3; ++k) mirror->finish->reflection_max[k] = mirror->finish->reflection_min[k] = 1.0f;
        add_texture_layer(ball->texture, mirror);
        post_process_object(ball);
        link_object_to_scene(ball);
    };
    host.run_render();
    // The run must plot exactly three pixels. Pixel 2 mirrors pixel 0 and is not checked.
    ASSERT_EQ(host.plotted.size(), 3u);
    const PlottedPixel& beside = host.plotted[0];
    const PlottedPixel& mirror = host.plotted[1];
    // In these plotted pixels, alpha 255 stands for fully transparent and 0 for opaque.
    EXPECT_EQ(beside.alpha, 255) << "fully transparent";
    EXPECT_EQ(mirror.alpha, 0) << "opaque";
    // The reflected ray sees the background untouched, so the mirror pixel carries its channels
    // scaled to 255 and truncated.
    EXPECT_EQ(mirror.red, int(0.4f * 255.0f));
    EXPECT_EQ(mirror.blue, int(0.8f * 255.0f));
}

// ---- Rainbows ---------------------------------------------------------------------------------

// A grey ramp along the bow: the colour at index i is grey i.
Pigment* grey_ramp() {
    // The gradient runs along x, so with the default colour map the pigment gives grey equal to
    // the index it is read at.
    Pigment* p = create_pigment();
    p->type = kGradientPattern;
    p->vals.gradient = {1.0, 0.0, 0.0};
    post_pigment(p);
    return p;
}

// The bow is centred on +z with its top towards +y. It starts 0.1 from the centre and is 0.2 wide,
// so the index is (angle − 0.1)/0.2.
Rainbow* add_rainbow(Pigment* pigment) {
    Rainbow* r = create_rainbow();
    r->direction = {0.0, 0.0, 1.0};
    r->up = {0.0, 1.0, 0.0};
    r->angle = 0.1;
    r->width = 0.2;
    r->pigment = pigment;
    // Runs once direction and up are set, since those are the vectors it works from.
    orthonormalise_rainbow(r);
    // Like fogs, rainbows are prepended, so the bow added last is first in g_scene.rainbow_list.
    r->next = g_scene.rainbow_list;
    g_scene.rainbow_list = r;
    return r;
}

const Colour kSky = rgb(0.2, 0.4, 0.6);

// Traces one ray from the origin into a sky of colour kSky, through a grey-ramp bow that the
// caller may reshape first.
Colour sky_through_rainbow(const Vector3& direction, const std::function<void(Rainbow&)>& shape) {
    Colour got;
    within_render(
        [&] {
            g_scene.background = kSky;
            shape(*add_rainbow(grey_ramp()));
        },
        [&] { got = trace_from_origin(direction); });
    return got;
}

TEST(Rainbow, TintsByTheAngleFromItsCentreAndFadesAlongItsArc) {
    const double theta = 0.2;  // from the bow's centre; index (0.2 − 0.1)/0.2 = 0.5
    const Vector3 above{0.0, std::sin(theta), std::cos(theta)};
    const Vector3 beside{std::sin(theta), 0.0, std::cos(theta)};  // arc angle π/2 from the top
    // A miss lies at depth 10⁷. With a fading distance of 10⁷, the bow keeps exp(−1) ≈ 0.368 of
    // the sky.
    const double far = std::exp(-1.0);                            // a miss at depth 10⁷ of 10⁷
    const double t = std::numbers::pi / 2.0 - 1.0;
    // The smoothstep of t = π/2 − 1 ≈ 0.571 gives about 0.605. That is more than far, so in the
    // fading case the arc fade decides.
    const double fade = t * t * (3.0 - 2.0 * t);
    struct Case {
        const char* name;
        Vector3 direction;
        std::function<void(Rainbow&)> shape;
        double kept;  // of the sky; the rest is the ramp's grey 0.5
    };
    // The remaining cases each break one condition: the arc is too short, the angle is below the
    // bow, the ray points away, the width is 0, or the fading distance is halved to give exp(−2).
    const Case cases[] = {
        {"top of the bow", above, [](Rainbow&) {}, far},
        {"fading towards its ends", beside,
         [](Rainbow& r) {
             r.arc_angle = 2.0;
             r.falloff_angle = 1.0;
             r.falloff_width = 1.0;
         },
         std::max(far, fade)},
        {"beyond its arc", beside, [](Rainbow& r) { r.arc_angle = 1.0; }, 1.0},
        {"inside its inner edge", {0.0, std::sin(0.05), std::cos(0.05)}, [](Rainbow&) {}, 1.0},
        {"behind the viewer", {0.0, std::sin(theta), -std::cos(theta)}, [](Rainbow&) {}, 1.0},
        {"no width is no rainbow", above, [](Rainbow& r) { r.width = 0.0; }, 1.0},
        {"a nearer fading distance", above, [](Rainbow& r) { r.distance = 5e6; }, std::exp(-2.0)},
    };
    MessageRecorder quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Colour got = sky_through_rainbow(c.direction, c.shape);
        // kept is the share of the sky left over. The rest is the ramp's grey of 0.5, applied the
        // same way to all three channels.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[j], c.kept * kSky[j] + (1.0 - c.kept) * 0.5, 1e-6) << j;
    }
}

// The jittered bow draws one number per ray; when it throws the index out of range that bow
// leaves the average and only the other one tints the sky.
TEST(Rainbow, AJitteredIndexOutsideTheBowLeavesItOutOfTheAverage) {
    // Reproduces the single number that the test expects the tracer's generator to yield first
    // after tracer_srand(seed). The result lies in [0, 32767].
    auto draw = [](std::uint32_t seed) {
        seed = seed * 1812433253u + 12345u;
        return int((seed >> 16) & 0x7FFF);
    };
    const double theta = 0.2, jitter = 0.8, far = std::exp(-1.0);
    // Seeds whose draw keeps the index in range and throws it out.
    std::uint32_t inside_seed = 0, outside_seed = 0;
    bool have_inside = false, have_outside = false;
    for (std::uint32_t s = 1; !(have_inside && have_outside); ++s) {
        // The jitter moves the index by up to ±0.8, so 0.5 can land anywhere in [−0.3, 1.3].
        // Either outcome is possible, and the search ends.
        const double index = 0.5 + (2.0 * draw(s) / 32767.0 - 1.0) * jitter;
        // Keeps the first seed of each kind. The upper bound just below 1 matches the range that
        // the expectation counts as inside the bow.
        if (index >= 0.0 && index <= 0.9999999999 && !have_inside) inside_seed = s, have_inside = true;
        if ((index < 0.0 || index > 0.9999999999) && !have_outside) outside_seed = s, have_outside = true;
    }
    MessageRecorder quiet;
    for (const std::uint32_t seed : {inside_seed, outside_seed}) {
        Colour got;
        within_render(
            [&] {
                g_scene.background = kSky;
                add_rainbow(plain_pigment(rgb(1, 0, 0)));       // steady, red
                // This bow is added last, so it is first in the list and consumes the seeded
                // number before the steady red bow is traced.
                add_rainbow(grey_ramp())->jitter = jitter;       // first in the list: draws first
            },
            [&] {
                tracer_srand(seed);
                got = trace_from_origin({0.0, std::sin(theta), std::cos(theta)});
            });
        // The index is computed again from the same seed, so that the expected grey matches the
        // jittered one.
        const double index = 0.5 + (2.0 * draw(seed) / 32767.0 - 1.0) * jitter;
        double expected[3];
        for (int j = 0; j < 3; ++j) {
            const double red_bow = far * kSky[j] + (1.0 - far) * (j == 0 ? 1.0 : 0.0);
            const double grey_bow = far * kSky[j] + (1.0 - far) * index;
            // When the index stays in range, the sky is the mean of the two bow results. When it
            // is thrown out, only the red bow remains.
            expected[j] = seed == inside_seed ? (red_bow + grey_bow) / 2.0 : red_bow;
        }
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[j], expected[j], 1e-6) << "seed " << seed << " channel " << j;
    }
}

}  // namespace
}  // namespace tracer

namespace tracer {
namespace {

// Turbulence thins the fog by its value at the middle of the segment, scaled per axis.
TEST(Fog, TurbulenceThinsTheFogByItsValueAtTheSegmentMiddle) {
    // Both fog types run. Offset 10 keeps the ground fog below its top, so it should match the
    // constant fog here.
    MessageRecorder quiet;
    for (const int type : {kConstantFog, kGroundFog}) {
        SCOPED_TRACE(type == kConstantFog ? "constant" : "ground");
        within_render(
            [&] {
                g_scene.background = rgb(0, 0, 0);
                tracer_test::add_glowing_sphere({0.0, 0.0, kDepth + 1.0}, 1.0, kBall);
                Fog* fog = add_fog(type, 2.0, kFog);
                fog->fog_offset = 10.0;  // a ground fog all below its top: density 1
                fog->fog_alt = 1.0;
                // create_warp returns the generic warp, and the fog's turbulence field needs the
                // turbulence kind.
                fog->turbulence = static_cast<TurbulenceWarp*>(create_warp(kTurbulenceWarp));
                fog->turbulence->turbulence = {0.7, 1.3, 2.1};
                fog->turbulence->octaves = 4;
                fog->turb_depth = 0.9f;
            },
            [] {
                const Colour got = trace_from_origin({0.0, 0.0, 1.0});
                // The segment runs from depth 0 to 3, so its middle is (0, 0, 1.5). Scaling that
                // per axis by (0.7, 1.3, 2.1) gives (0, 0, 3.15).
                const Vector3 middle{0.0 * 0.7, 0.0 * 1.3, 1.5 * 2.1};
                const TurbulenceWarp& turb = *g_scene.fog_list->turbulence;
                // turb_depth 0.9 scales the noise value, and the result is capped at 1.
                const double t = std::min(1.0, 0.9 * turbulence(middle, turb.octaves, turb.lambda, turb.omega, nullptr));
                // The turbulence shortens the effective depth by t·exp(−3/2) of itself before the
                // usual exp(−length/2) is applied.
                const double length = kDepth * (1.0 - t * std::exp(-kDepth / 2.0));
                const double k = std::exp(-length / 2.0);
                // A zero t would reduce this to plain fog, so a positive t is what makes the case
                // test thinning at all.
                EXPECT_GT(t, 0.0);
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[j], k * kBall[j] + (1 - k) * kFog[j], 1e-6) << j;
            });
    }
}

}  // namespace
}  // namespace tracer
