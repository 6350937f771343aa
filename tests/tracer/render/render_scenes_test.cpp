// Small scenes rendered whole through a render host: the camera makes the primary rays, the
// shading runs as in any render, and the plotted bytes are compared with values worked out
// here from the geometry, the lights and the finishes.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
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
using tracer_test::TestHost;

// Every scene is 3 × 3 pixels seen from the origin down +z with the default image plane
// (direction (0, 0, 1), right (1, 0, 0), up (0, 1, 0)).
constexpr int kSide = 3;

// The direction of the primary ray through the centre of pixel (x, y): pixel centres sit at
// (x + ½)/width − ½ across and ½ − (y + ½)/height up the image plane one unit ahead.
Vector3 camera_direction(int x, int y) {
    const double across = (x + 0.5) / kSide - 0.5;
    const double up = 0.5 - (y + 0.5) / kSide;
    const double n = std::sqrt(across * across + up * up + 1.0);
    return {across / n, up / n, 1.0 / n};
}

// Where the ray from the origin meets the plane z = depth.
Vector3 on_wall(int x, int y, double depth) {
    const Vector3 d = camera_direction(x, y);
    return d * (depth / d.z);
}

Vector3 unit(const Vector3& v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

double dot3(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// ---- Scene parts ------------------------------------------------------------------------------

struct Look {
    Colour pigment;
    float ambient = 0.0f;
    float diffuse = 0.0f;
    float reflection = 0.0f;
};

Texture* texture_of(const Look& look) {
    Texture* texture = tracer_test::plain_texture(look.pigment);
    Finish& finish = *texture->finish;
    finish.ambient[0] = finish.ambient[1] = finish.ambient[2] = look.ambient;
    finish.diffuse = look.diffuse;
    for (int k = 0; k < 3; ++k) finish.reflection_max[k] = finish.reflection_min[k] = look.reflection;
    return texture;
}

void finish_object(SceneObject* object, const Look& look) {
    object->type |= kTypeHasMaterial;
    add_texture_layer(object->texture, texture_of(look));
    post_process_object(object);
    link_object_to_scene(object);
}

// The plane z = depth, facing the camera (the camera is outside it).
void add_wall(double depth, const Look& look) {
    Plane* plane = create_plane();
    plane->normal = {0, 0, -1};
    plane->distance = depth;
    finish_object(plane, look);
}

Sphere* add_sphere(const Vector3& centre, double radius, const Look& look, Interior* interior = nullptr) {
    Sphere* sphere = create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    compute_sphere_bbox(sphere);
    sphere->interior = interior;
    finish_object(sphere, look);
    return sphere;
}

LightSource* add_light(const Vector3& centre) {
    LightSource* light = create_light_source();
    light->centre = centre;
    post_process_object(light);
    link_object_to_scene(light);
    return light;
}

// A pigment that lets everything through unfiltered: no surface colour of its own.
const Colour kClear{1, 1, 1, 0, 1};

// ---- The table --------------------------------------------------------------------------------

struct ExpectedPixel {
    int x, y;
    Colour colour;  // red, green, blue in [0, 1] before the conversion to bytes
};

struct SceneCase {
    std::string name;
    std::function<void()> build;
    std::vector<ExpectedPixel> pixels;
};

std::ostream& operator<<(std::ostream& out, const SceneCase& c) { return out << c.name; }

const Colour kWallColour{1.0f, 0.5f, 0.25f, 0, 0};
const Colour kBackground{0.1f, 0.2f, 0.3f, 0, 0};

Colour scaled(const Colour& c, double s) {
    return {float(c.red * s), float(c.green * s), float(c.blue * s), 0, 0};
}
Colour times(const Colour& a, const double (&b)[3]) {
    return {float(a.red * b[0]), float(a.green * b[1]), float(a.blue * b[2]), 0, 0};
}

// Lambert's law on the wall z = 5 (normal (0, 0, −1) towards the camera), diffuse 0.6.
double lambert_on_wall(int x, int y, const Vector3& light) {
    const Vector3 to_light = unit(light - on_wall(x, y, 5.0));
    return 0.6 * dot3(to_light, {0, 0, -1});
}

// The light at (0, 2, 1); the blocker sits halfway between it and the wall point of pixel
// (2, 2) and is hidden from the camera, so only its shadow shows.
const Vector3 kLamp{0, 2, 1};
void lamp_and_blocker_scene(bool shadowless) {
    g_scene.background = kBackground;
    add_wall(5.0, {kWallColour, 0.2f, 0.6f});
    LightSource* light = add_light(kLamp);
    if (shadowless) light->light_type = kShadowlessLight;
    const Vector3 blocked = on_wall(2, 2, 5.0);
    Sphere* blocker = add_sphere((kLamp + blocked) * 0.5, 0.3, {{0, 0, 0, 0, 0}, 0.0f, 0.6f});
    blocker->flags |= kNoImageFlag;
}

// Spot light at the camera pointing down +z: hot spot 10°, nothing beyond 20°.
const double kSpotRadius = std::cos(10.0 * kDegreesToRadians);
const double kSpotFalloff = std::cos(20.0 * kDegreesToRadians);
double spot_share(int x, int y) {
    const double c = camera_direction(x, y).z;  // cosine of the angle off the spot's axis
    if (c >= kSpotRadius) return 1.0;
    if (c <= kSpotFalloff) return 0.0;
    const double t = (c - kSpotFalloff) / (kSpotRadius - kSpotFalloff);
    return t * t * (3.0 - 2.0 * t);
}

// A glass ball of radius 1 centred on the axis at distance 5 (chord 2 along the axis).
Interior* clear_interior(float ior, float fade_distance, float fade_power, const float (&fade_colour)[3]) {
    Interior* interior = create_interior();
    interior->ior = ior;
    interior->fade_distance = fade_distance;
    interior->fade_power = fade_power;
    for (int k = 0; k < 3; ++k) interior->fade_colour[k] = fade_colour[k];
    return interior;
}

std::vector<SceneCase> scene_cases() {
    std::vector<SceneCase> cases;

    {
        // Unshadowed pixels get ambient 0.2 plus Lambert's diffuse; pixel (2, 2) lies in the
        // blocker's shadow and keeps the ambient part only.
        SceneCase c{"point light and shadow", [] { lamp_and_blocker_scene(false); }, {}};
        for (auto [x, y] : {std::pair{1, 1}, {0, 0}, {2, 0}})
            c.pixels.push_back({x, y, scaled(kWallColour, 0.2 + lambert_on_wall(x, y, kLamp))});
        c.pixels.push_back({2, 2, scaled(kWallColour, 0.2)});
        cases.push_back(c);
    }
    {
        // A shadowless light is not stopped by the blocker.
        SceneCase c{"shadowless light", [] { lamp_and_blocker_scene(true); }, {}};
        for (auto [x, y] : {std::pair{1, 1}, {2, 2}})
            c.pixels.push_back({x, y, scaled(kWallColour, 0.2 + lambert_on_wall(x, y, kLamp))});
        cases.push_back(c);
    }
    {
        SceneCase c{"spot light",
                    [] {
                        add_wall(5.0, {kWallColour, 0.0f, 0.6f});
                        LightSource* spot = add_light({0, 0, 0});
                        spot->light_type = kSpotLight;
                        spot->direction = {0, 0, 1};
                        spot->radius = kSpotRadius;
                        spot->falloff = kSpotFalloff;
                    },
                    {}};
        // The centre is in the hot spot, the side pixels (18.4° off) on the ramp, the corners
        // (25.2° off) outside the cone.
        for (auto [x, y] : {std::pair{1, 1}, {0, 1}, {1, 2}, {0, 0}}) {
            const double lambert = 0.6 * camera_direction(x, y).z;
            c.pixels.push_back({x, y, scaled(kWallColour, lambert * spot_share(x, y))});
        }
        cases.push_back(c);
    }
    {
        // A 2 × 2 area light at the camera spanning (±1, ±1, 0); the ball hides its two left
        // samples from the wall's centre, whose light is the mean of the four samples.
        SceneCase c{"area light half hidden",
                    [] {
                        add_wall(5.0, {kWallColour, 0.0f, 0.6f});
                        LightSource* area = add_light({0, 0, 0});
                        area->area_light = 1;
                        area->axis1 = {2, 0, 0};
                        area->axis2 = {0, 2, 0};
                        area->area_size1 = area->area_size2 = 2;
                        area->light_grid = create_light_grid(2, 2);
                        Sphere* blocker = add_sphere({-0.5, 0, 2.5}, 0.6, {{0, 0, 0, 0, 0}, 0.0f, 0.6f});
                        blocker->flags |= kNoImageFlag;
                    },
                    {{1, 1, scaled(kWallColour, 0.6 * 0.5)}}};
        cases.push_back(c);
    }
    {
        // A black mirror at z = 5 reflects 0.9: the centre pixel sees the glowing ball behind
        // the camera, the corner the background beside it.
        const Colour glow{0.2f, 0.6f, 0.4f, 0, 0};
        SceneCase c{"mirror",
                    [glow] {
                        g_scene.background = kBackground;
                        add_wall(5.0, {{0, 0, 0, 0, 0}, 0.0f, 0.0f, 0.9f});
                        add_sphere({0, 0, -5}, 1.0, {glow, 1.0f, 0.0f});
                    },
                    {{1, 1, scaled(glow, 0.9)}, {0, 0, scaled(kBackground, 0.9)}}};
        cases.push_back(c);
    }
    {
        // Clear balls of IOR 1 in front of a white background: light crossing the chord of
        // length 2 fades by exp(−2(1 − fade colour)/2) ...
        const float fade_colour[3] = {0.0f, 0.5f, 0.25f};
        double exponential[3], power[3];
        for (int k = 0; k < 3; ++k) {
            exponential[k] = std::exp(-2.0 * (1.0 - fade_colour[k]) / 2.0);
            // ... or, with power 2 and fade distance 4, by fc + (1 − fc)/(1 + (2/4)²).
            power[k] = fade_colour[k] + (1.0 - fade_colour[k]) / (1.0 + 0.25);
        }
        const Colour white{1, 1, 1, 0, 0};
        cases.push_back({"exponential fade",
                         [fade_colour] {
                             g_scene.background = {1, 1, 1, 0, 0};
                             add_sphere({0, 0, 5}, 1.0, {kClear}, clear_interior(1.0f, 2.0f, 1000.0f, fade_colour));
                         },
                         {{1, 1, times(white, exponential)}, {0, 0, white}}});
        cases.push_back({"power fade",
                         [fade_colour] {
                             g_scene.background = {1, 1, 1, 0, 0};
                             add_sphere({0, 0, 5}, 1.0, {kClear}, clear_interior(1.0f, 4.0f, 2.0f, fade_colour));
                         },
                         {{1, 1, times(white, power)}}});
    }
    {
        // A glass ball (IOR 1.5) whose centre lies 0.5 below the axis: the centre ray meets it
        // at 30° and leaves bent down by 2(30° − asin(sin 30°/1.5)) = 21.06°. Behind it a green
        // board hangs from y = −1.5 upwards at z = 9.5 in front of a red wall: bent as it should,
        // the ray passes under the board; barely bent, it would hit the board.
        const Colour red{0.9f, 0.1f, 0.1f, 0, 0}, green{0.1f, 0.8f, 0.2f, 0, 0};
        SceneCase c{"glass ball bends the view",
                    [red, green] {
                        add_wall(12.0, {red, 1.0f});
                        Box* board = create_box();
                        board->corner1 = {-5, -1.5, 9.5};
                        board->corner2 = {5, 5, 9.6};
                        compute_box_bbox(board);
                        finish_object(board, {green, 1.0f});
                        add_sphere({0, -0.5, 5}, 1.0, {kClear}, clear_interior(1.5f, 0.0f, 0.0f, {0, 0, 0}));
                    },
                    {{1, 1, red}}};
        cases.push_back(c);
    }
    return cases;
}

class SceneRender : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SceneRender, PlotsTheWorkedOutColours) {
    const SceneCase& c = GetParam();
    MessageRecorder recorder;
    const long blocks_before = allocation_stats().blocks;
    TestHost host;
    host.width = kSide;
    host.height = kSide;
    host.options = [] { g_options.output_to_file = false; };
    host.scene = [&c] {
        g_scene.camera->right = {1, 0, 0};
        c.build();
    };
    host.run_render();
    ASSERT_EQ(host.aborts, 0) << recorder.all();
    ASSERT_EQ(host.plotted.size(), std::size_t(kSide * kSide));
    for (const ExpectedPixel& e : c.pixels) {
        const PlottedPixel& p = host.plotted[std::size_t(e.y * kSide + e.x)];
        ASSERT_EQ(p.x, e.x);
        ASSERT_EQ(p.y, e.y);
        // Bytes are the channel × 255 truncated; a float sum may land one below.
        const double expected[3] = {e.colour.red * 255.0, e.colour.green * 255.0, e.colour.blue * 255.0};
        const int got[3] = {p.red, p.green, p.blue};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], std::floor(expected[k] + 1e-9), 1.0)
                << "pixel (" << e.x << ", " << e.y << ") channel " << k << " expected " << expected[k] / 255.0;
    }
    EXPECT_EQ(allocation_stats().blocks, blocks_before);
}

INSTANTIATE_TEST_SUITE_P(SmallScenes, SceneRender, ::testing::ValuesIn(scene_cases()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             std::string name;
                             for (const char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// ---- Refraction followed ray by ray ------------------------------------------------------------

// A ray at height 0.5 into a glass ball of radius 1: at both surfaces the angle to the normal
// is 30° outside and asin(sin 30°/1.5) inside, so each surface turns the ray by the difference.
TEST(GlassBall, RayLeavesAlongTheDirectionSnellsLawGivesAtBothSurfaces) {
    tracer_test::RayProbe* probe = nullptr;
    Vector3 directions[3];
    long rays = 0;
    TestHost host;
    host.width = 1;
    host.height = 1;
    host.options = [] { g_options.output_to_file = false; };
    host.scene = [&] {
        g_scene.camera->right = {1, 0, 0};
        probe = tracer_test::add_ray_probe();
        add_sphere({0, -0.5, 5}, 1.0, {kClear}, clear_interior(1.5f, 0.0f, 0.0f, {0, 0, 0}));
    };
    host.on_plot = [&](const PlottedPixel&) {
        rays = probe->rays;
        for (int i = 0; i < 3 && i < rays; ++i) directions[i] = probe->directions[i];
    };
    host.run_render();
    ASSERT_EQ(host.aborts, 0);
    // The camera ray, the ray inside the ball and the ray leaving it; nothing else.
    ASSERT_EQ(rays, 3);

    const double outside = 30.0 * kDegreesToRadians;
    const double inside = std::asin(std::sin(outside) / 1.5);
    const double turn = outside - inside;
    EXPECT_NEAR(directions[0].y, 0.0, 1e-12);
    EXPECT_NEAR(directions[1].y, -std::sin(turn), 1e-9) << "entry";
    EXPECT_NEAR(directions[1].z, std::cos(turn), 1e-9) << "entry";
    EXPECT_NEAR(directions[2].x, 0.0, 1e-12);
    EXPECT_NEAR(directions[2].y, -std::sin(2 * turn), 1e-9) << "exit";
    EXPECT_NEAR(directions[2].z, std::cos(2 * turn), 1e-9) << "exit";
}

// Light that entered a glass block from outside is reflected whole at a side face it meets
// beyond the critical angle. The camera looks 30° to the right of +z at the block's front face
// z = 2: inside, the ray runs asin(sin 30°/1.5) = 19.5° off the axis and meets the side x = 2 at
// 70.5°, well beyond asin(1/1.5) = 41.8°.
TEST(GlassBlock, RayFromOutsideIsReflectedWholeAtASideBeyondTheCriticalAngle) {
    tracer_test::RayProbe* probe = nullptr;
    Vector3 directions[3];
    long rays = 0;
    TestHost host;
    host.width = 1;
    host.height = 1;
    host.options = [] { g_options.output_to_file = false; };
    const double view = 30.0 * kDegreesToRadians;
    host.scene = [&] {
        g_scene.camera->direction = {std::sin(view), 0, std::cos(view)};
        g_scene.camera->right = {1, 0, 0};
        probe = tracer_test::add_ray_probe();
        Box* block = create_box();
        block->corner1 = {-5, -1, 2};
        block->corner2 = {2, 1, 20};
        compute_box_bbox(block);
        block->interior = clear_interior(1.5f, 0.0f, 0.0f, {0, 0, 0});
        finish_object(block, {kClear});
    };
    host.on_plot = [&](const PlottedPixel&) {
        rays = probe->rays;
        for (int i = 0; i < 3 && i < rays; ++i) directions[i] = probe->directions[i];
    };
    host.run_render();
    ASSERT_EQ(host.aborts, 0);
    ASSERT_GE(rays, 3);
    const double inside = std::asin(std::sin(view) / 1.5);
    EXPECT_NEAR(directions[1].x, std::sin(inside), 1e-9) << "into the block";
    EXPECT_NEAR(directions[1].z, std::cos(inside), 1e-9) << "into the block";
    EXPECT_NEAR(directions[2].x, -std::sin(inside), 1e-9) << "off the side";
    EXPECT_NEAR(directions[2].z, std::cos(inside), 1e-9) << "off the side";
}

}  // namespace
}  // namespace tracer
