// Media along ray segments: attenuation and emission through a hollow box, light scattered in
// from point and spot lights against integrals computed here, the sample counts of the
// variance refinement, and shadow rays through media.

#include "tracer/media/media_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <algorithm>
#include <iterator>
#include <numbers>
#include <vector>

#include "test_support.h"
#include "tracer/atmosphere/fog.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/interior/interior.h"
#include "tracer/materials/warps.h"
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

using tracer_test::rgb;

Media* medium(const Colour& absorption, const Colour& emission, const Colour& scattering) {
    Media* m = create_media();
    m->absorption = absorption;
    m->emission = emission;
    m->scattering = scattering;
    return m;
}

// A clear, hollow box spanning x, y in [−0.5, 0.5] and z in [z0, z0 + 1] holding the medium:
// a ray along +z crosses exactly one unit of it. Its surface adds nothing and bends nothing.
void add_media_box(Media* media, double z0 = 1.0, bool hollow = true) {
    Box* box = create_box();
    box->corner1 = {-0.5, -0.5, z0};
    box->corner2 = {0.5, 0.5, z0 + 1.0};
    compute_box_bbox(box);
    box->type |= kTypeHasMaterial;
    if (hollow) box->flags |= kHollowFlag;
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
    within_render(scene, [&] {
        // Whichever worker traced the render's own pixel, the samples start from one seed.
        seed_pixel_random(0, 0, 0);
        colour = trace_from_origin({0.0, 0.0, 1.0});
    });
    return colour;
}

TEST(MediaSampling, AbsorptionAndEmissionThroughAUnitBox) {
    struct Case {
        const char* name;
        Colour absorption, emission;
        double expected[3];  // in front of a background (0.6, 0.5, 0.4)
        bool hollow = true;
    };
    const double a[3] = {0.5, 1.0, 2.0};
    const Case cases[] = {
        {"absorption only", rgb(a[0], a[1], a[2]), rgb(0, 0, 0),
         {0.6 * std::exp(-a[0]), 0.5 * std::exp(-a[1]), 0.4 * std::exp(-a[2])}},
        // Nothing absorbs or scatters: the light passes untouched and the emission adds
        // emission × length.
        {"emission only", rgb(0, 0, 0), rgb(0.1, 0.2, 0.3), {0.7, 0.7, 0.7}},
        {"nothing at all", rgb(0, 0, 0), rgb(0, 0, 0), {0.6, 0.5, 0.4}},
        // Media act only inside hollow interiors.
        {"a solid box", rgb(a[0], a[1], a[2]), rgb(0.1, 0.2, 0.3), {0.6, 0.5, 0.4}, false},
    };
    MessageRecorder quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Colour got = colour_along_z([&] {
            g_scene.background = rgb(0.6, 0.5, 0.4);
            add_media_box(medium(c.absorption, c.emission, rgb(0, 0, 0)), 1.0, c.hollow);
        });
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-5) << k;
        // The background is seen through: its transmit 1 is scaled by the weighted transmittance.
        const double expected_transmit =
            c.absorption.red == 0.0f || !c.hollow ? 1.0 : 0.297 * std::exp(-a[0]) + 0.589 * std::exp(-a[1]) + 0.114 * std::exp(-a[2]);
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

// A ball of radius 0.5 between the light and the middle of the ray: its shadow falls on part of
// the scattering air the ray crosses.
enum class Ball { kNone, kOpaque, kClear, kPhotonTarget, kPhotonTargetIgnored };

Colour in_scattered_past_ball(Ball ball) {
    return colour_along_z([ball] {
        g_options.photons = true;  // nothing is shot without a target
        g_options.photon.surface_spacing = 0.2;
        scattering_atmosphere(kIsotropicScattering, 0.0, 50);
        if (ball == Ball::kPhotonTargetIgnored) g_scene.atmospheric_media->photons_ignored = 1;
        LightSource* light = add_point_light(kLightAt);
        light->flags |= kPhotonRefractionOnFlag;
        if (ball == Ball::kNone) return;
        Sphere* sphere = create_sphere();
        sphere->centre = {0.2, 1.5, 2.0};
        sphere->radius = 0.5;
        compute_sphere_bbox(sphere);
        sphere->type |= kTypeHasMaterial;
        const bool clear = ball != Ball::kOpaque;
        add_texture_layer(sphere->texture, tracer_test::plain_texture({1.0f, 1.0f, 1.0f, clear ? 1.0f : 0.0f, 0.0f}));
        if (ball == Ball::kPhotonTarget || ball == Ball::kPhotonTargetIgnored) {
            sphere->flags |= kPhotonTargetFlag | kPhotonRefractionOnFlag;
            sphere->photon_spacing_multiplier = 1.0f;
        }
        post_process_object(sphere);
        link_object_to_scene(sphere);
    });
}

TEST(MediaSampling, PhotonTargetsShadowTheAirUnlessItsMediaIgnorePhotons) {
    MessageRecorder quiet;
    const Colour none = in_scattered_past_ball(Ball::kNone);
    const Colour opaque = in_scattered_past_ball(Ball::kOpaque);
    const Colour clear = in_scattered_past_ball(Ball::kClear);
    // Light refracted by a photon target reaches the air as photons, not through its shadow
    // rays: the clear ball casts the opaque ball's shadow...
    const Colour target = in_scattered_past_ball(Ball::kPhotonTarget);
    // ...unless the air takes no photons: then the target shadows it as any clear ball does.
    const Colour ignored = in_scattered_past_ball(Ball::kPhotonTargetIgnored);
    EXPECT_LT(opaque.red, 0.95f * none.red);  // the shadow matters
    EXPECT_LT(opaque.red, 0.95f * clear.red);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(target[k], opaque[k]) << k;
        EXPECT_FLOAT_EQ(ignored[k], clear[k]) << k;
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

namespace tracer {
namespace {

Pigment* graded_density(const Vector3& axis) {
    Pigment* p = create_pigment();
    p->type = kGradientPattern;
    p->vals.gradient = axis;
    post_pigment(p);
    return p;
}

Media* chain(std::initializer_list<Media*> media) {
    Media* head = nullptr;
    for (auto it = std::rbegin(media); it != std::rend(media); ++it) {
        (*it)->next_media = head;
        head = *it;
    }
    return head;
}

// Every kind of medium, sampling method, light and atmosphere at once.
void busy_media_scene() {
    g_scene.background = rgb(0.3, 0.4, 0.6);
    LightSource* point = add_point_light({-3.0, 4.0, 1.0}, 0.8f);
    point->media_attenuation = 1;
    LightSource* spot = create_light_source();
    spot->light_type = kSpotLight;
    spot->centre = {0.0, 5.0, 6.0};
    spot->direction = {0.0, -1.0, 0.0};
    spot->radius = std::cos(0.2);
    spot->falloff = std::cos(0.3);
    post_process_object(spot);
    link_object_to_scene(spot);
    LightSource* shadowless = add_point_light({3.0, 1.0, 0.0}, 0.5f);
    shadowless->light_type = kShadowlessLight;

    auto scatter = [](int type, double g) {
        Media* m = medium(rgb(0.05, 0.1, 0.2), rgb(0.02, 0.0, 0.05), rgb(0.3, 0.25, 0.2));
        m->scattering_type = type;
        m->eccentricity = g;
        return m;
    };
    Media* ball_media = chain({scatter(kIsotropicScattering, 0), scatter(kMieHazyScattering, 0),
                               scatter(kMieMurkyScattering, 0), scatter(kRayleighScattering, 0),
                               scatter(kHenyeyGreensteinScattering, 0.7), scatter(kHenyeyGreensteinScattering, 1.0),
                               scatter(kHenyeyGreensteinScattering, -1.0)});
    ball_media->next_media->density = graded_density({0.0, 1.0, 0.0});
    ball_media->min_samples = 2;
    ball_media->max_samples = 5;
    Sphere* ball = create_sphere();
    ball->centre = {0.0, 0.5, 6.0};
    ball->radius = 1.5;
    compute_sphere_bbox(ball);
    ball->type |= kTypeHasMaterial;
    ball->flags |= kHollowFlag;
    Texture* glass = tracer_test::plain_texture({1.0f, 1.0f, 1.0f, 0.0f, 0.9f});
    glass->finish->ior_override = 1.3f;
    add_texture_layer(ball->texture, glass);
    ball->interior = create_interior();
    ball->interior->media = ball_media;
    post_process_object(ball);
    link_object_to_scene(ball);

    Media* stratified = scatter(kIsotropicScattering, 0);
    stratified->sample_method = kStratifiedSampling;
    stratified->jitter = 0.5;
    stratified->min_samples = 3;
    stratified->max_samples = 6;
    Media* recursive = scatter(kRayleighScattering, 0);
    recursive->sample_method = kRecursiveSampling;
    recursive->density = graded_density({1.0, 0.0, 0.0});
    add_media_box(chain({stratified, recursive}), 3.0);

    Media* air = scatter(kMieHazyScattering, 0);
    air->scattering = rgb(0.02, 0.02, 0.02);
    air->absorption = rgb(0.01, 0.01, 0.01);
    air->density = graded_density({0.0, 0.0, 1.0});
    post_media(air);
    g_scene.atmospheric_media = air;

    Fog* ground = create_fog();
    ground->fog_type = kGroundFog;
    ground->distance = 8.0;
    ground->fog_alt = 0.0;
    ground->colour = {0.8f, 0.8f, 0.9f, 0.3f, 0.1f};
    ground->turbulence = static_cast<TurbulenceWarp*>(create_warp(kTurbulenceWarp));
    ground->turbulence->turbulence = {0.5, 0.5, 0.5};
    g_scene.fog_list = ground;
    Fog* constant = create_fog();
    constant->distance = 30.0;
    constant->colour = rgb(0.5, 0.5, 0.5);
    constant->next = g_scene.fog_list;
    g_scene.fog_list = constant;

    Rainbow* bow = create_rainbow();
    bow->direction = {0.0, -0.3, 1.0};
    bow->angle = 0.5;
    bow->width = 0.1;
    bow->jitter = 0.3;
    bow->pigment = graded_density({1.0, 0.0, 0.0});
    orthonormalise_rainbow(bow);
    g_scene.rainbow_list = bow;
    g_scene.sky_sphere = create_sky_sphere();
    add_sky_sphere_pigment(g_scene.sky_sphere, graded_density({0.0, 1.0, 0.0}));
}

bool finite(const Colour& c) {
    for (int k = 0; k < 5; ++k)
        if (!std::isfinite(c[k])) return false;
    return true;
}

TEST(MediaSampling, NoRayThroughAnyMediumGivesANonNumber) {
    MessageRecorder quiet;
    within_render(busy_media_scene, [] {
        std::uint32_t state = 2463534242u;  // xorshift: directions spread over the whole sphere
        auto next = [&] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state / 4294967296.0 * 2.0 - 1.0;
        };
        int bad = 0;
        for (int i = 0; i < 400; ++i) {
            Vector3 d{next(), next(), next()};
            if (i % 2 == 0) d = Vector3{0.0, 0.5, 6.0} + Vector3{d.x, d.y, d.z} * 1.4;  // into the ball
            if (length(d) < 1e-6) continue;
            const Colour c = trace_from_origin(d);
            if (!finite(c)) ++bad;
        }
        EXPECT_EQ(bad, 0);
        // The two directions a fully one-sided lobe is singular in.
        Media lobe;
        lobe.scattering_type = kHenyeyGreensteinScattering;
        for (const double g : {1.0, -1.0})
            for (const double c : {1.0, -1.0}) {
                lobe.eccentricity = g;
                EXPECT_TRUE(std::isfinite(media_phase(lobe, c))) << g << " " << c;
            }
    });
}

std::vector<PlottedPixel> render_media_picture(int threads) {
    tracer_test::ScratchDirectory dir;
    TestHost host;
    host.width = 24;
    host.height = 18;
    host.options = [threads] { g_options.threads = threads; };
    host.scene = busy_media_scene;
    host.run_render();
    EXPECT_EQ(host.aborts, 0);
    std::vector<PlottedPixel> pixels = host.plotted;
    std::sort(pixels.begin(), pixels.end(),
              [](const PlottedPixel& a, const PlottedPixel& b) { return std::pair(a.y, a.x) < std::pair(b.y, b.x); });
    return pixels;
}

TEST(MediaSampling, PicturesAreTheSameForAnyNumberOfWorkers) {
    MessageRecorder quiet;
    const std::vector<PlottedPixel> one = render_media_picture(1);
    ASSERT_EQ(one.size(), 24u * 18u);
    for (const int threads : {2, 3}) {
        const std::vector<PlottedPixel> many = render_media_picture(threads);
        ASSERT_EQ(many.size(), one.size());
        int differing = 0;
        for (std::size_t i = 0; i < one.size(); ++i)
            if (one[i].red != many[i].red || one[i].green != many[i].green || one[i].blue != many[i].blue ||
                one[i].alpha != many[i].alpha)
                ++differing;
        EXPECT_EQ(differing, 0) << threads << " threads";
    }
}

}  // namespace
}  // namespace tracer
