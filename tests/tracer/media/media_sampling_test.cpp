// Media along ray segments: attenuation and emission through a hollow box, light scattered in
// from point and spot lights against integrals computed here, the sample counts of the
// variance refinement, and shadow rays through media.

#include "tracer/media/media_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "test_support.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/lights/lighting.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/pigment.h"
#include "tracer/media/media.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/box.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;
using tracer_test::PlottedPixel;
using tracer_test::TestHost;
using tracer_test::trace_from_origin;
using tracer_test::within_render;

Colour rgb(double r, double g, double b) { return {float(r), float(g), float(b), 0.0f, 0.0f}; }

Media* medium(const Colour& absorption, const Colour& emission, const Colour& scattering) {
    Media* m = create_media();
    m->absorption = absorption;
    m->emission = emission;
    m->scattering = scattering;
    return m;
}

// A clear, hollow box spanning x, y in [−0.5, 0.5] and z in [z0, z0 + 1] holding the medium:
// a ray along +z crosses exactly one unit of it. Its surface adds nothing and bends nothing.
void add_media_box(Media* media, double z0 = 1.0) {
    Box* box = create_box();
    box->corner1 = {-0.5, -0.5, z0};
    box->corner2 = {0.5, 0.5, z0 + 1.0};
    compute_box_bbox(box);
    box->type |= kTypeHasMaterial;
    box->flags |= kHollowFlag;
    add_texture_layer(box->texture, tracer_test::plain_texture({0.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
    box->interior = create_interior();
    box->interior->media = media;
    post_process_object(box);
    link_object_to_scene(box);
}

// A white wall z = distance facing the origin, lit only by diffuse light.
void add_lit_wall(double distance) {
    Plane* wall = create_plane();
    wall->normal = {0.0, 0.0, -1.0};
    wall->distance = distance;  // points p with normal · p + distance = 0
    wall->type |= kTypeHasMaterial;
    Texture* texture = tracer_test::plain_texture({1.0f, 1.0f, 1.0f, 0.0f, 0.0f});
    texture->finish->ambient[0] = texture->finish->ambient[1] = texture->finish->ambient[2] = 0.0f;
    texture->finish->diffuse = 1.0f;
    add_texture_layer(wall->texture, texture);
    post_process_object(wall);
    link_object_to_scene(wall);
}

LightSource* add_point_light(const Vector3& centre, float intensity = 1.0f) {
    LightSource* light = create_light_source();
    light->centre = centre;
    light->colour = {intensity, intensity, intensity, 0.0f, 0.0f};
    post_process_object(light);
    link_object_to_scene(light);
    return light;
}

// The colour the ray along +z from the origin brings back, traced inside a render of the scene.
Colour colour_along_z(const std::function<void()>& scene) {
    Colour colour;
    within_render(scene, [&] { colour = trace_from_origin({0.0, 0.0, 1.0}); });
    return colour;
}

TEST(MediaSampling, AbsorptionAndEmissionThroughAUnitBox) {
    struct Case {
        const char* name;
        Colour absorption, emission;
        double expected[3];  // in front of a background (0.6, 0.5, 0.4)
    };
    const double a[3] = {0.5, 1.0, 2.0};
    const Case cases[] = {
        {"absorption only", rgb(a[0], a[1], a[2]), rgb(0, 0, 0),
         {0.6 * std::exp(-a[0]), 0.5 * std::exp(-a[1]), 0.4 * std::exp(-a[2])}},
        // Nothing absorbs or scatters: the light passes untouched and the emission adds
        // emission × length.
        {"emission only", rgb(0, 0, 0), rgb(0.1, 0.2, 0.3), {0.7, 0.7, 0.7}},
        {"nothing at all", rgb(0, 0, 0), rgb(0, 0, 0), {0.6, 0.5, 0.4}},
    };
    MessageRecorder quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Colour got = colour_along_z([&] {
            g_scene.background = rgb(0.6, 0.5, 0.4);
            add_media_box(medium(c.absorption, c.emission, rgb(0, 0, 0)));
        });
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-5) << k;
        // The background is seen through: its transmit 1 is scaled by the weighted transmittance.
        const double expected_transmit =
            c.absorption.red == 0.0f ? 1.0 : 0.297 * std::exp(-a[0]) + 0.589 * std::exp(-a[1]) + 0.114 * std::exp(-a[2]);
        EXPECT_NEAR(got.transmit, expected_transmit, 1e-5);
    }
}

// The light a wall at z = 5 receives from a point light at the origin passes the box on its
// way there and back: the shadow ray is attenuated by the medium just as the view is.
TEST(MediaSampling, ShadowRaysThroughAMediumAreAttenuatedOnly) {
    MessageRecorder quiet;
    const double absorption = 0.7;
    for (const bool with_emission : {false, true}) {
        const Colour got = colour_along_z([&] {
            g_scene.background = rgb(0, 0, 0);
            add_point_light({0.0, 0.0, 0.0});
            add_lit_wall(5.0);
            // Emission colours the view once; a shadow ray never gathers it.
            add_media_box(medium(rgb(absorption, absorption, absorption), with_emission ? rgb(0.2, 0.0, 0.0) : rgb(0, 0, 0),
                                 rgb(0, 0, 0)));
        });
        const double through = std::exp(-absorption);
        EXPECT_NEAR(got.red, through * through + (with_emission ? 0.2 * (1.0 - through) / absorption : 0.0),
                    with_emission ? 0.02 : 1e-5);
        EXPECT_NEAR(got.green, through * through, 1e-5);
    }
}

double phase_of(int type, double g, double c) {
    switch (type) {
        case kMieHazyScattering: return (9.0 * std::pow((1.0 + c) / 2.0, 8) + 1.0) * 0.576655375;
        case kMieMurkyScattering: return (50.0 * std::pow((1.0 + c) / 2.0, 32) + 1.0) * 0.495714547;
        case kRayleighScattering: return (c * c + 1.0) * 0.799372013;
        case kHenyeyGreensteinScattering: return (1.0 - g * g) / std::pow(1.0 + g * g - 2.0 * g * c, 1.5);
        default: return 1.0;
    }
}

// Scattering medium filling the air before a black ball at depth 4; the light's own way to each
// point is clear and not attenuated (the light takes no media attenuation).
struct ScatterCase {
    const char* name;
    int type;
    double eccentricity;
};

constexpr double kSigma = 0.3;
constexpr double kDepth = 4.0;
const Vector3 kLightAt{0.4, 3.0, 2.0};

void scattering_atmosphere(int type, double eccentricity, int intervals) {
    g_scene.background = rgb(0, 0, 0);
    tracer_test::add_glowing_sphere({0.0, 0.0, kDepth + 1.0}, 1.0, rgb(0, 0, 0));
    Media* air = medium(rgb(0, 0, 0), rgb(0, 0, 0), rgb(kSigma, kSigma, kSigma));
    air->scattering_type = type;
    air->eccentricity = eccentricity;
    air->intervals = intervals;
    post_media(air);
    g_scene.atmospheric_media = air;
}

// ∫ σ·exp(−σt)·phase(cos θ(t)) dt over [from, to], by Simpson's rule.
double in_scattered(int type, double g, double from, double to) {
    const int n = 2000;
    const double h = (to - from) / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double t = from + i * h;
        const Vector3 towards = normalize(kLightAt - Vector3{0.0, 0.0, t});
        const double f = kSigma * std::exp(-kSigma * t) * phase_of(type, g, towards.z);
        sum += f * (i == 0 || i == n ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0));
    }
    return sum * h / 3.0;
}

TEST(MediaSampling, InScatteredLightOfAPointLightMatchesTheIntegral) {
    const ScatterCase cases[] = {
        {"isotropic", kIsotropicScattering, 0.0},     {"mie hazy", kMieHazyScattering, 0.0},
        {"mie murky", kMieMurkyScattering, 0.0},      {"rayleigh", kRayleighScattering, 0.0},
        {"forward lobe", kHenyeyGreensteinScattering, 0.6}, {"backward lobe", kHenyeyGreensteinScattering, -0.4},
    };
    MessageRecorder quiet;
    for (const ScatterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Colour got = colour_along_z([&] {
            scattering_atmosphere(c.type, c.eccentricity, 50);
            add_point_light(kLightAt);
        });
        const double expected = in_scattered(c.type, c.eccentricity, 0.0, kDepth);
        EXPECT_NEAR(got.red, expected, 0.01 * expected);
        EXPECT_EQ(got.red, got.blue);
    }
}

TEST(MediaSampling, HenyeyGreensteinWithoutEccentricityIsIsotropic) {
    MessageRecorder quiet;
    Colour isotropic, lobe;
    for (const int type : {kIsotropicScattering, kHenyeyGreensteinScattering}) {
        const Colour got = colour_along_z([&] {
            scattering_atmosphere(type, 0.0, 10);
            add_point_light(kLightAt);
        });
        (type == kIsotropicScattering ? isotropic : lobe) = got;
    }
    EXPECT_GT(isotropic.red, 0.1f);
    EXPECT_EQ(isotropic, lobe);
}

// A spot light shining down across the ray lights only the part of it inside its cone; the
// samples are shared out so that the lit piece is sampled on its own.
TEST(MediaSampling, ASpotLightLightsOnlyThePartOfTheRayInsideItsCone) {
    MessageRecorder quiet;
    const double half_angle = 20.0 * std::numbers::pi / 180.0;
    const Colour got = colour_along_z([&] {
        scattering_atmosphere(kIsotropicScattering, 0.0, 10);
        LightSource* spot = create_light_source();
        spot->light_type = kSpotLight;
        spot->centre = {0.0, 2.0, 2.0};
        spot->points_at = {0.0, 0.0, 2.0};
        spot->direction = {0.0, -1.0, 0.0};
        spot->radius = spot->falloff = std::cos(half_angle);
        post_process_object(spot);
        link_object_to_scene(spot);
    });
    // The cone meets the z axis 2·tan(20°) either side of z = 2; inside, the light is full.
    const double from = 2.0 - 2.0 * std::tan(half_angle), to = 2.0 + 2.0 * std::tan(half_angle);
    const double expected = std::exp(-kSigma * from) - std::exp(-kSigma * to);
    EXPECT_NEAR(got.red, expected, 0.01 * expected);
}

// Samples of an interval, counted through the shadow tests each sample of a scattering medium
// runs towards the one point light.
TEST(MediaSampling, VarianceRefinementTakesSamplesUntilTheColoursAgree) {
    struct Case {
        const char* name;
        int min_samples, max_samples;
        double variance;
        bool extinction;  // without it every sample of an interval has the same colour
        long per_interval;
    };
    const Case cases[] = {
        {"one sample, no test", 1, 1, 1.0 / 128.0, true, 1},
        {"fixed count", 3, 3, 1.0 / 128.0, true, 3},
        {"colours that never agree end one past the limit", 2, 4, 1e-14, true, 5},
        {"equal colours agree at once", 2, 4, 1e-14, false, 2},
    };
    MessageRecorder quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long samples = -1;
        within_render(
            [&] {
                scattering_atmosphere(kIsotropicScattering, 0.0, 10);
                Media* air = g_scene.atmospheric_media;
                air->min_samples = c.min_samples;
                air->max_samples = c.max_samples;
                air->variance = c.variance;
                if (!c.extinction) air->scattering_extinction = 0.0;
                post_media(air);
                add_point_light(kLightAt);
            },
            [&] {
                const long before = shadow_tests_run();
                trace_from_origin({0.0, 0.0, 1.0});
                samples = shadow_tests_run() - before;
            });
        EXPECT_EQ(samples, 10 * c.per_interval);
    }
}

TEST(MediaSampling, ShadowModeWithoutExtinctionLeavesTheLightAlone) {
    MessageRecorder quiet;
    within_render(
        [] {
            g_scene.atmospheric_media = medium(rgb(0, 0, 0), rgb(0.5, 0.5, 0.5), rgb(0, 0, 0));
            post_media(g_scene.atmospheric_media);
        },
        [] {
            const Media* lists[] = {g_scene.atmospheric_media, nullptr};
            Ray ray;
            ray.direction = {0.0, 0.0, 1.0};
            Colour light{0.3f, 0.6f, 0.9f, 0.0f, 0.5f};
            const std::uint32_t seed = tracer_get_seed();
            simulate_media(lists, ray, 10.0, light, kMediaShadowMode);
            EXPECT_EQ(light, (Colour{0.3f, 0.6f, 0.9f, 0.0f, 0.5f}));
            EXPECT_EQ(tracer_get_seed(), seed) << "no sample was drawn";
        });
}

}  // namespace
}  // namespace tracer
