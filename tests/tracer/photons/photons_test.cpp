// Photon shooting through whole renders: which photons are in effect, how far a target is shot
// at, the energy the stored photons carry, caustics in the picture, photon files standing in
// for shooting, and pictures that do not depend on the number of workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/media/media.h"
#include "tracer/photons/photon_map.h"
#include "tracer/photons/photons.h"
#include "tracer/render/camera.h"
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
using tracer_test::ScratchDirectory;
using tracer_test::TestHost;

constexpr double kPi = std::numbers::pi;
constexpr std::uint32_t kRefractionOnly = kPhotonRefractionOnFlag | kPhotonReflectionOffFlag;

TEST(PhotonFlags, AKindIsInEffectWhenTheUnionHasItsOnBitAndNotItsOffBit) {
    struct Case {
        std::uint32_t light, object;
        bool reflection, refraction;
    };
    const std::uint32_t refl_on = kPhotonReflectionOnFlag, refl_off = kPhotonReflectionOffFlag;
    const std::uint32_t refr_on = kPhotonRefractionOnFlag, refr_off = kPhotonRefractionOffFlag;
    const Case cases[] = {
        {refl_on | refr_on, refl_on | refr_on, true, true},
        {refl_off | refr_off, refl_on | refr_on, false, false},  // the light's off bits win
        {refl_on | refr_off, refl_off | refr_on, false, false},
        {refl_on | refr_on, 0, true, true},                      // an object that says nothing
        {0, refl_on | refr_on, true, true},
        {refl_off | refr_on, refl_on | refr_on, false, true},
        {0, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reflection_photons_in_effect(c.light, c.object), c.reflection) << std::hex << c.light << " " << c.object;
        EXPECT_EQ(refraction_photons_in_effect(c.light, c.object), c.refraction) << std::hex << c.light << " " << c.object;
    }
}

// ---- Scene pieces -----------------------------------------------------------------------------

Texture* texture_of(const Colour& colour, float diffuse, float ior = -1.0f) {
    Texture* texture = tracer_test::plain_texture(colour);
    texture->finish->diffuse = diffuse;
    texture->finish->ambient[0] = texture->finish->ambient[1] = texture->finish->ambient[2] = 0.1f;
    texture->finish->ior_override = ior;
    return texture;
}

LightSource* add_light(const Vector3& centre, float power, std::uint32_t photon_flags, int type = kPointLight) {
    LightSource* light = create_light_source();
    light->centre = centre;
    light->colour = {power, power, power, 0.0f, 0.0f};
    light->light_type = std::uint8_t(type);
    light->flags |= photon_flags;
    post_process_object(light);
    link_object_to_scene(light);
    return light;
}

// A white floor at y = 0 (or a ceiling, facing down).
void add_floor(double height = 0.0, bool ceiling = false) {
    Plane* plane = create_plane();
    plane->normal = {0.0, ceiling ? -1.0 : 1.0, 0.0};
    plane->distance = ceiling ? height : -height;
    plane->type |= kTypeHasMaterial;
    add_texture_layer(plane->texture, texture_of({1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 0.6f));
    post_process_object(plane);
    link_object_to_scene(plane);
}

void make_target(SceneObject* object, std::uint32_t photon_flags) {
    object->flags |= kPhotonTargetFlag | photon_flags;
    object->photon_spacing_multiplier = 1.0f;
}

SceneObject* add_glass_sphere(const Vector3& centre, double radius, std::uint32_t photon_flags, float ior = 1.5f) {
    Sphere* sphere = create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    compute_sphere_bbox(sphere);
    sphere->type |= kTypeHasMaterial;
    add_texture_layer(sphere->texture, texture_of({1.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 0.0f, ior));
    make_target(sphere, photon_flags);
    post_process_object(sphere);
    link_object_to_scene(sphere);
    return sphere;
}

// A clear pane that does not bend light (IOR 1): photons go through unchanged.
SceneObject* add_clear_box(const Vector3& low, const Vector3& high, std::uint32_t photon_flags) {
    Box* box = create_box();
    box->corner1 = low;
    box->corner2 = high;
    compute_box_bbox(box);
    box->type |= kTypeHasMaterial;
    add_texture_layer(box->texture, texture_of({1.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 0.0f, 1.0f));
    make_target(box, photon_flags);
    post_process_object(box);
    link_object_to_scene(box);
    return box;
}

void photon_options(double spacing) {
    g_options.photons = true;
    g_options.photon.surface_spacing = spacing;
}

// Runs a render of one pixel and calls body while the photon maps are alive.
void with_photons(const std::function<void()>& options, const std::function<void()>& scene,
                  const std::function<void()>& body) {
    tracer_test::within_render(
        [&] {
            options();
            scene();
        },
        body);
}

// ---- Shooting ---------------------------------------------------------------------------------

TEST(PhotonShooting, AShadowlessLightShootsNothing) {
    MessageRecorder quiet;
    for (const int type : {kPointLight, kShadowlessLight}) {
        long shot = -1;
        with_photons([] { photon_options(0.05); },
                     [type] {
                         add_light({0, 10, 0}, 1.0f, kRefractionOnly, type);
                         add_glass_sphere({0, 2, 0}, 1.0, kRefractionOnly);
                         add_floor();
                     },
                     [&] { shot = g_frame.photons_shot; });
        if (type == kShadowlessLight)
            EXPECT_EQ(shot, 0);
        else
            EXPECT_GT(shot, 1000);
    }
}

TEST(PhotonShooting, NothingIsShotWhenNeitherKindIsInEffect) {
    MessageRecorder quiet;
    long shot = -1;
    with_photons([] { photon_options(0.05); },
                 [] {
                     // The light turns refraction off; the target asks for no reflection.
                     add_light({0, 10, 0}, 1.0f, kPhotonRefractionOffFlag);
                     add_glass_sphere({0, 2, 0}, 1.0, kPhotonRefractionOnFlag);
                     add_floor();
                 },
                 [&] { shot = g_frame.photons_shot; });
    EXPECT_EQ(shot, 0);
}

// Photons over the cone of half-angle a, one per step² of solid angle.
double photons_in_cone(double half_angle, double step) { return 2.0 * kPi * (1.0 - std::cos(half_angle)) / (step * step); }

TEST(PhotonShooting, AutostopEndsPastTheTargetOnlyOnceItWasReached) {
    MessageRecorder quiet;
    // A sphere of radius 0.5 seen from 5 away: its box's sphere has radius 0.5√3.
    const double spacing = 0.01, distance = 5.0, radius = 0.5;
    const double step = spacing / distance;
    const double ring = std::atan(step);
    const double extent = std::atan(radius * std::sqrt(3.0) / distance);
    const double disc = std::asin(radius / distance);
    struct Case {
        const char* what;
        double autostop;
        bool hidden;
        double least, most;
    };
    const Case cases[] = {
        // Stops at the first ring past half the extent that misses: a ring or two past the
        // sphere's rim (the jitter lets the first ring past it still touch it).
        {"visible, autostop 0.5", 0.5, false, photons_in_cone(disc, step), photons_in_cone(disc + 3 * ring, step)},
        {"visible, autostop 1", 1.0, false, 0.98 * photons_in_cone(extent, step), 1.02 * photons_in_cone(extent, step)},
        // Never reached: shot at over the whole extent.
        {"hidden, autostop 0.5", 0.5, true, 0.98 * photons_in_cone(extent, step), 1.02 * photons_in_cone(extent, step)},
    };
    for (const Case& c : cases) {
        long shot = -1;
        with_photons(
            [&] {
                photon_options(spacing);
                g_options.photon.autostop = c.autostop;
            },
            [&] {
                add_light({0, distance, 0}, 1.0f, kRefractionOnly);
                add_glass_sphere({0, 0, 0}, radius, kRefractionOnly);
                if (c.hidden) add_floor(2.0);  // an opaque floor between the light and the target
            },
            [&] { shot = g_frame.photons_shot; });
        EXPECT_GE(double(shot), c.least) << c.what;
        EXPECT_LE(double(shot), c.most) << c.what;
    }
}

TEST(PhotonShooting, ALightInsideTheTargetsSphereShootsEveryWay) {
    MessageRecorder quiet;
    int below = 0, above = 0;
    with_photons([] { photon_options(0.1); },
                 [] {
                     add_light({0, 0, 0}, 1.0f, kRefractionOnly);
                     add_clear_box({-1, -1, -1}, {1, 1, 1}, kRefractionOnly);
                     add_floor(-3.0);
                     add_floor(3.0, true);
                 },
                 [&] {
                     const PhotonMap& map = g_frame.surface_photons;
                     for (int i = 0; i < map.count; ++i) {
                         const float y = photon_at(map, i).position[1];
                         if (y < -2.9f) ++below;
                         if (y > 2.9f) ++above;
                     }
                 });
    EXPECT_GT(below, 500);
    EXPECT_NEAR(double(above) / below, 1.0, 0.05);
}

// Each stored surface photon lying on the floor y = 0: where, and its green.
void for_each_floor_photon(const std::function<void(const Vector3&, double)>& visit) {
    const PhotonMap& map = g_frame.surface_photons;
    for (int i = 0; i < map.count; ++i) {
        const Photon& p = photon_at(map, i);
        if (std::fabs(p.position[1]) > 1e-3f) continue;
        visit({p.position[0], p.position[1], p.position[2]}, unpack_photon_colour(p.colour).green);
    }
}

// Solid angle of a 2 × 2 square seen from h above its centre.
double square_solid_angle(double h) { return 4.0 * std::asin(1.0 / (1.0 + h * h)); }

TEST(PhotonShooting, StoredPhotonsCarryTheLightThroughTheSolidAngleShotAt) {
    MessageRecorder quiet;
    // A point light 3 above a clear 2 × 2 pane, a floor 2 below the pane. Every photon that
    // passes the pane lands on the floor; divided by the square of the way it came, its colour is
    // the light's colour times the solid angle it stands for. Together: the pane's solid angle.
    const float power = 2.0f;
    const Vector3 light{0, 5, 0};
    const double top = 2.01;
    double sum = 0.0;
    int landed = 0;
    with_photons([] { photon_options(0.008); },
                 [&] {
                     add_light(light, power, kRefractionOnly);
                     add_clear_box({-1, 1.99, -1}, {1, top, 1}, kRefractionOnly);
                     add_floor();
                 },
                 [&] {
                     for_each_floor_photon([&](const Vector3& at, double green) {
                         const Vector3 d = at - light;
                         sum += green / dot(d, d);
                         ++landed;
                     });
                 });
    const double solid_angle = square_solid_angle(light.y - top);  // the pane's top face
    EXPECT_GT(landed, 20000);
    EXPECT_NEAR(sum / (power * solid_angle), 1.0, 0.02) << sum << " vs " << power * solid_angle;
}

TEST(PhotonShooting, ACountRescalesTheSpacing) {
    MessageRecorder quiet;
    // One refraction target: the estimate is π (R / s)² × 2 / 2, so the spacing becomes
    // R √(π / count), R the half diagonal of the target's box.
    const double radius = 0.5;
    double spacing = 0.0;
    with_photons(
        [] {
            photon_options(1.0);
            g_options.photon.surface_count = 5000;
        },
        [&] {
            add_light({0, 8, 0}, 1.0f, kRefractionOnly);
            add_glass_sphere({0, 1, 0}, radius, kRefractionOnly);
            add_floor();
        },
        [&] { spacing = g_options.photon.surface_spacing; });
    const double half_diagonal = radius * std::sqrt(3.0);
    EXPECT_NEAR(spacing, half_diagonal * std::sqrt(kPi / 5000.0), 1e-4 * spacing);
}

TEST(PhotonShooting, AStopWhileShootingEndsTheRenderAndLeavesPhotonModeOff) {
    MessageRecorder recorder;
    const AllocationStats before = allocation_stats();
    TestHost host;
    host.options = [] {
        g_options.output_to_file = false;
        photon_options(0.01);
    };
    host.scene = [] {
        add_light({0, 10, 0}, 1.0f, kRefractionOnly);
        add_glass_sphere({0, 2, 0}, 1.0, kRefractionOnly);
        add_floor();
    };
    host.status_text = [](RenderHost*, const char* text) {
        if (std::string(text) == "Building Photon Maps") request_render_stop();
    };
    host.run_render();
    EXPECT_EQ(host.aborts, 1);
    EXPECT_TRUE(host.plotted.empty());
    EXPECT_FALSE(g_photon_pass);
    EXPECT_LT(g_frame.photons_shot, 1000) << "stopped within the first hundred photons";
    EXPECT_EQ(allocation_stats().blocks, before.blocks);
    stop_requested = 0;
}

TEST(MediaPhotons, StoredWithTheirWholePathAndEstimatedOverTheGatherSphere) {
    MessageRecorder quiet;
    tracer_test::within_render([] { photon_options(1.0); },
                               [] {
                                   // A photon shot with step 0.1 that came 2 and goes 0.5 further
                                   // into a medium before it is stored: its colour grows by
                                   // (2.5 × 0.1)².
                                   PhotonShooting& shooting = thread_state().photon_shooting;
                                   shooting.step = 0.1;
                                   shooting.travelled = 2.0;
                                   Ray ray;
                                   ray.origin = {0.0, 3.0, 0.0};
                                   const Colour light{1.0f, 0.5f, 0.25f, 0.0f, 0.0f};
                                   const double scale = (2.5 * 0.1) * (2.5 * 0.1);
                                   for (const Vector3 at : {Vector3{0.1, 0, 0}, Vector3{0, 0.2, 0}, Vector3{0, 0, -0.3},
                                                            Vector3{2, 2, 2}})
                                       store_media_photon(at, ray, light, 0.5);
                                   PhotonMap& map = g_frame.media_photons;
                                   ASSERT_EQ(map.count, 4);
                                   const Colour stored = unpack_photon_colour(photon_at(map, 0).colour);
                                   EXPECT_NEAR(stored.red, scale, scale / 128);
                                   // The direction back to where the photon came from: straight up.
                                   EXPECT_NEAR(unpack_photon_direction(photon_at(map, 1)).y, 1.0, 1e-3);

                                   balance_photon_map(map);
                                   map.gather_radius = 0.5;
                                   Colour sum;
                                   media_photon_light({0, 0, 0}, sum);
                                   // Three photons within 0.5: their colours over (4/3) π 0.5³.
                                   const double expected = 3.0 * double(stored.red) * 3.0 / (4.0 * kPi * 0.125);
                                   EXPECT_NEAR(sum.red, expected, 1e-4 * expected);
                                   Colour none;
                                   media_photon_light({5, 5, 5}, none);
                                   EXPECT_EQ(none.red, 0.0f);
                                   thread_state().photon_shooting = PhotonShooting{};
                               });
}

// A clear hollow slab (y from 1 to 2, x and z from −1 to 1) holding the medium; photons target it.
void add_media_slab(Media* medium) {
    SceneObject* slab = add_clear_box({-1, 1, -1}, {1, 2, 1}, kRefractionOnly);
    slab->flags |= kHollowFlag;
    if (slab->interior == nullptr) slab->interior = create_interior();
    slab->interior->media = medium;
    post_process_object(slab);
}

TEST(MediaPhotons, PhotonsCrossingAHollowMediumLeaveLightInsideItOnly) {
    MessageRecorder quiet;
    // A point light above a clear hollow slab (y from 1 to 2) of scattering medium: the photons
    // that pass through the slab leave media photons along their way inside it and nowhere else,
    // and the medium is then lit where they lie.
    int stored = 0, outside = 0;
    Colour inside_light, beyond_light;
    with_photons(
        [] {
            photon_options(0.02);
            g_options.photon.media_steps = 10;
            g_options.photon.media_factor = 1.0;
        },
        [] {
            add_light({0, 5, 0}, 2.0f, kRefractionOnly);
            Media* medium = create_media();
            medium->scattering = {0.5f, 0.5f, 0.5f, 0.0f, 0.0f};
            add_media_slab(medium);
            add_floor();
        },
        [&] {
            const PhotonMap& map = g_frame.media_photons;
            stored = map.count;
            for (int i = 0; i < map.count; ++i) {
                const Photon& p = photon_at(map, i);
                if (p.position[1] < 1.0f - 1e-4f || p.position[1] > 2.0f + 1e-4f) ++outside;
            }
            media_photon_light({0, 1.5, 0}, inside_light);
            media_photon_light({0, 4, 0}, beyond_light);
        });
    EXPECT_GT(stored, 1000);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside_light.red, 0.0f);
    EXPECT_GT(inside_light.red, 100.0f * beyond_light.red) << inside_light.red << " " << beyond_light.red;
}

// The share of the segment from `from` to from + d that lies inside the box [low, high].
double inside_fraction(const Vector3& from, const Vector3& d, const Vector3& low, const Vector3& high) {
    double enter = 0.0, leave = 1.0;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0.0) {
            if (from[k] < low[k] || from[k] > high[k]) return 0.0;
            continue;
        }
        const double a = (low[k] - from[k]) / d[k], b = (high[k] - from[k]) / d[k];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return std::max(0.0, leave - enter);
}

TEST(MediaPhotons, PhotonsReachTheFloorDimmedByTheMediumTheyCrossed) {
    MessageRecorder quiet;
    // The pane of the solid-angle test above, now a hollow slab (y from 1 to 2) of absorbing
    // medium: a photon landing at P crossed 1 / cos of it, and arrives with exp(−a · that) of
    // its light (or less, leaving through a side). Undoing that photon by photon gives back the
    // light through the slab's top face.
    const float power = 2.0f;
    const Vector3 light{0, 5, 0};
    const double a = 0.7;
    double undone = 0.0, dimmed = 0.0;
    int landed = 0;
    with_photons(
        [] {
            photon_options(0.008);
            g_options.photon.media_steps = 10;
            g_options.photon.media_factor = 1.0;
        },
        [&] {
            add_light(light, power, kRefractionOnly);
            Media* medium = create_media();
            medium->absorption = {float(a), float(a), float(a), 0.0f, 0.0f};
            add_media_slab(medium);
            add_floor();
        },
        [&] {
            for_each_floor_photon([&](const Vector3& at, double green) {
                const Vector3 d = at - light;
                const double across = length(d) * inside_fraction(light, d, {-1, 1, -1}, {1, 2, 1});
                undone += green * std::exp(a * across) / dot(d, d);
                dimmed += green / dot(d, d);
                ++landed;
            });
        });
    const double solid_angle = square_solid_angle(light.y - 2.0);
    EXPECT_GT(landed, 20000);
    EXPECT_NEAR(undone / (power * solid_angle), 1.0, 0.02) << undone << " vs " << power * solid_angle;
    EXPECT_LT(dimmed, 0.6 * undone);  // exp(−0.7) ≈ 0.50 straight down
}

// ---- Caustics in the picture ------------------------------------------------------------------

struct Picture {
    std::vector<PlottedPixel> pixels;
    int width = 0, height = 0;
    int aborts = 0;
    const PlottedPixel& at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    int brightness(int x, int y) const { return at(x, y).red + at(x, y).green + at(x, y).blue; }
};

// A glass ball above a white floor under a point light far above; the camera looks at the
// floor point under the ball's centre, which is the image centre.
void caustic_scene() {
    g_scene.background = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    Camera* camera = g_scene.camera;
    camera->location = {0.0, 4.0, -6.0};
    camera->direction = normalize(Vector3{0.0, -4.0, 6.0});
    camera->right = {double(g_scene.width) / g_scene.height, 0.0, 0.0};
    camera->up = normalize(cross(camera->direction, camera->right));
    add_light({0, 30, 0}, 1.0f, kRefractionOnly);
    add_glass_sphere({0, 1.6, 0}, 1.0, kRefractionOnly);
    add_floor();
}

Picture render_picture(const std::function<void()>& options, int threads = 1, int width = 40, int height = 30,
                       const std::function<void()>& scene = caustic_scene) {
    TestHost host;
    host.width = width;
    host.height = height;
    host.options = [&] {
        g_options.output_to_file = false;
        g_options.threads = threads;
        options();
    };
    host.scene = scene;
    host.run_render();
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width * height));
    for (const PlottedPixel& p : host.plotted) picture.pixels[std::size_t(p.y * width + p.x)] = p;
    picture.aborts = host.aborts;
    return picture;
}

bool same_picture(const Picture& a, const Picture& b) {
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const PlottedPixel &p = a.pixels[i], &q = b.pixels[i];
        if (p.red != q.red || p.green != q.green || p.blue != q.blue || p.alpha != q.alpha) return false;
    }
    return a.pixels.size() == b.pixels.size();
}

TEST(Caustics, TheFocusUnderAGlassBallOutshinesThePlainFloor) {
    MessageRecorder quiet;
    const Picture with = render_picture([] { photon_options(0.02); });
    const Picture without = render_picture([] {});
    ASSERT_EQ(with.aborts, 0);
    const int row = with.height / 2;
    // The row through the image centre sees the floor along x; its far left is plainly lit
    // floor: ambient 0.1 + diffuse 0.6, white.
    const int plain = with.brightness(2, row);
    EXPECT_NEAR(plain, 3 * int(0.7 * 255), 6);
    const int focus = std::max(with.brightness(with.width / 2 - 1, row), with.brightness(with.width / 2, row));
    EXPECT_GT(focus, plain + 60) << "focus " << focus << ", plain floor " << plain;
    // Without photons the ball's light reaches the floor only through its shadow test.
    const int unfocused =
        std::max(without.brightness(with.width / 2 - 1, row), without.brightness(with.width / 2, row));
    EXPECT_LT(unfocused, focus);
    EXPECT_EQ(without.brightness(2, row), plain);
}

TEST(Caustics, PicturesAreTheSameForOneTwoAndEightWorkers) {
    MessageRecorder quiet;
    const Picture one = render_picture([] { photon_options(0.03); }, 1);
    ASSERT_EQ(one.aborts, 0);
    for (const int threads : {2, 8}) {
        const Picture many = render_picture([] { photon_options(0.03); }, threads);
        EXPECT_TRUE(same_picture(one, many)) << threads << " workers";
    }
}

// ---- Photon files in a render -----------------------------------------------------------------

TEST(PhotonFiles, ALoadedFileRendersTheSamePictureAsShooting) {
    ScratchDirectory dir;
    MessageRecorder recorder;
    const std::string file = (dir.path() / "caustic.ph").string();
    const Picture shot = render_picture([&] {
        photon_options(0.03);
        g_options.photon.file_name = file;
    });
    ASSERT_TRUE(std::filesystem::exists(file));
    const Picture loaded = render_picture([&] {
        photon_options(0.03);
        g_options.photon.file_name = file;
        g_options.photon.load = true;
    });
    EXPECT_TRUE(recorder.contains("Loading Photon Maps"));
    EXPECT_TRUE(same_picture(shot, loaded));
    EXPECT_TRUE(recorder.contains("Photon maps: 0 photons shot")) << "the loaded render shoots nothing";
}

TEST(PhotonFiles, ADamagedFileIsNamedAndPhotonsAreShotInstead) {
    ScratchDirectory dir;
    MessageRecorder quiet;
    const Picture shot = render_picture([] { photon_options(0.03); });
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"truncated record", {1, 0, 0, 0, 1, 2, 3}},
        {"bad axis", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 64, 32, 251, 9, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string file = (dir.path() / "bad.ph").string();
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        MessageRecorder recorder;
        const AllocationStats before = allocation_stats();
        const Picture picture = render_picture([&] {
            photon_options(0.03);
            g_options.photon.file_name = file;
            g_options.photon.load = true;
        });
        EXPECT_EQ(picture.aborts, 0) << c.what;
        EXPECT_TRUE(recorder.contains("Could not load photon map (" + file + ")")) << c.what << recorder.all();
        EXPECT_TRUE(same_picture(shot, picture)) << c.what;
        EXPECT_EQ(allocation_stats().blocks, before.blocks) << c.what;
        // The damaged file is left as it was.
        EXPECT_EQ(tracer_test::read_file(file), c.bytes) << c.what;
    }
}

TEST(PhotonFiles, SavingWithoutPhotonsWarnsAndWritesNothing) {
    ScratchDirectory dir;
    MessageRecorder recorder;
    const std::string file = (dir.path() / "none.ph").string();
    const Picture picture = render_picture([&] {
        photon_options(0.03);
        g_options.photon.file_name = file;
    },
                                           1, 8, 6, [] {
                                               add_light({0, 5, 0}, 1.0f, kRefractionOnly);
                                               add_floor();
                                           });
    EXPECT_EQ(picture.aborts, 0);
    EXPECT_TRUE(recorder.contains("Could not save photon map - no photons!"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace tracer
