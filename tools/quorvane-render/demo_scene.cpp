/*
 * Builds the two demonstration scenes into the tracer's global scene, along with the checker
 * texture they share. Both start with start_demo_stage for the camera, background and ambient
 * light, then add lights, spheres and the checkered floor. The atmosphere scene also adds ground
 * fog, a rainbow and a sky sphere, putting the fog and the rainbow at the head of the scene's
 * lists. make_texture turns a Look into a plain texture, so one initialiser describes each ball.
 * Both builders read scene.width, scene.height and g_options.antialias_threshold, so these must be
 * set first.
 */
#include "demo_scene.h"

#include <cmath>
#include <numbers>

#include "tracer/atmosphere/fog.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/pigment.h"
#include "tracer/media/media.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"

namespace demo {

namespace {

using tracer::Colour;
using tracer::Vector3;

// By default a Look has no highlight and no reflection. An ior of -1 means no refraction, because
// make_texture only treats ior > 0 as glass.
struct Look {
    Colour colour;
    float phong = 0.0f;
    float reflection = 0.0f;
    float ior = -1.0f;  // a refracting interior when given
};

// Ambient is fixed at 0.12 and phong_size at 60. Diffuse drops to 0.1 for a refracting look and is
// 0.75 otherwise. The ior is stored as the override even when it is -1.
tracer::Texture* make_texture(const Look& look) {
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = look.colour;
    tracer::Finish* finish = tracer::create_finish();
    finish->ambient[0] = finish->ambient[1] = finish->ambient[2] = 0.12f;
    finish->diffuse = look.ior > 0.0f ? 0.1f : 0.75f;
    finish->phong = look.phong;
    finish->phong_size = 60.0f;
    for (int k = 0; k < 3; ++k) finish->reflection_max[k] = finish->reflection_min[k] = look.reflection;
    finish->ior_override = look.ior;
    texture->finish = finish;
    return texture;
}

// The bounding box is computed only after centre and radius are set, and before the sphere is
// post-processed and linked.
void add_sphere(const Vector3& centre, double radius, const Look& look) {
    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    tracer::compute_sphere_bbox(sphere);
    sphere->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(sphere->texture, make_texture(look));
    tracer::post_process_object(sphere);
    tracer::link_object_to_scene(sphere);
}

// A checkered floor: two plain textures chosen by the checker pattern.
void add_floor() {
    // The two squares differ only in colour; both reflect 0.08.
    tracer::Texture* floor =
        make_checker_texture(make_texture({.colour = {0.75f, 0.75f, 0.72f, 0.0f, 0.0f}, .reflection = 0.08f}),
                             make_texture({.colour = {0.25f, 0.27f, 0.32f, 0.0f, 0.0f}, .reflection = 0.08f}));
    tracer::Plane* plane = tracer::create_plane();
    plane->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(plane->texture, floor);
    tracer::post_process_object(plane);
    tracer::link_object_to_scene(plane);
}

void add_light(const Vector3& centre, float intensity, int area_size) {
    tracer::LightSource* light = tracer::create_light_source();
    light->centre = centre;
    light->colour = {intensity, intensity, intensity, 0.0f, 0.0f};
    if (area_size > 1) {
        light->area_light = 1;
        light->axis1 = {1.5, 0.0, 0.0};
        light->axis2 = {0.0, 0.0, 1.5};
        light->area_size1 = light->area_size2 = area_size;
        light->light_grid = tracer::create_light_grid(area_size, area_size);
    }
    tracer::post_process_object(light);
    tracer::link_object_to_scene(light);
}

}  // namespace

// A texture map with two entries, at values 0 and 1, holding first and second. count must match
// the two entries allocated.
tracer::Texture* make_checker_texture(tracer::Texture* first, tracer::Texture* second) {
    tracer::Texture* checker = tracer::create_texture();
    checker->type = 12;  // checker
    checker->blend_map = tracer::create_blend_map();
    checker->blend_map->map_type = tracer::kTextureMap;
    checker->blend_map->count = 2;
    checker->blend_map->entries = tracer::create_blend_map_entries(2);
    checker->blend_map->entries[0].value = 0.0f;
    checker->blend_map->entries[0].texture = first;
    checker->blend_map->entries[1].value = 1.0f;
    checker->blend_map->entries[1].texture = second;
    return checker;
}

namespace {

// A camera at `location` looking along +z (a field a little under 70 degrees wide), the
// background, full ambient light and the options' antialiasing threshold.
void start_demo_stage(const Vector3& location, const tracer::Colour& background) {
    tracer::TracerScene& scene = tracer::g_scene;
    tracer::Camera* camera = tracer::create_camera();
    camera->location = location;
    camera->direction = {0.0, 0.0, 1.5};
    camera->up = {0.0, 1.0, 0.0};
    camera->right = {double(scene.width) / scene.height, 0.0, 0.0};
    scene.camera = camera;
    scene.background = background;
    scene.antialias_threshold = tracer::g_options.antialias_threshold;
    scene.ambient_light = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
}

}  // namespace

// A bright area key light with a 3 × 3 grid and a point fill light at 0.35. Four balls follow:
// red, green, a strongly reflecting white one, and a small glass one with ior 1.5.
void build_demo_scene() {
    start_demo_stage({0.0, 1.0, -6.0}, {0.55f, 0.7f, 0.9f, 0.0f, 0.0f});

    add_light({-6.0, 9.0, -7.0}, 1.0f, 3);
    add_light({7.0, 5.0, -3.0}, 0.35f, 1);

    add_sphere({0.0, 1.0, 0.0}, 1.0, {.colour = {0.85f, 0.2f, 0.15f, 0.0f, 0.0f}, .phong = 0.8f, .reflection = 0.15f});
    add_sphere({-2.2, 0.7, 0.8}, 0.7, {.colour = {0.2f, 0.7f, 0.3f, 0.0f, 0.0f}, .phong = 0.5f});
    add_sphere({2.1, 0.8, 0.5}, 0.8, {.colour = {0.9f, 0.9f, 0.9f, 0.0f, 0.0f}, .phong = 1.0f, .reflection = 0.7f});
    add_sphere({0.9, 0.45, -1.6}, 0.45,
               {.colour = {0.95f, 0.97f, 1.0f, 0.0f, 0.92f}, .phong = 0.9f, .reflection = 0.05f, .ior = 1.5f});
    add_floor();
}

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// A pigment graded along one axis through the given colours, spaced evenly from 0 to 1.
tracer::Pigment* graded_pigment(const Vector3& axis, std::initializer_list<Colour> colours) {
    tracer::Pigment* pigment = tracer::create_pigment();
    pigment->type = tracer::kGradientPattern;
    pigment->vals.gradient = axis;
    pigment->blend_map = tracer::create_blend_map();
    pigment->blend_map->map_type = tracer::kColourMap;
    // The entries are spaced i / (size − 1): three colours sit at 0, 0.5 and 1, eight colours at
    // steps of 1/7. So at least two colours are expected. The count is stored as a 16-bit value.
    pigment->blend_map->count = std::int16_t(colours.size());
    pigment->blend_map->entries = tracer::create_blend_map_entries(int(colours.size()));
    int i = 0;
    for (const Colour& colour : colours) {
        pigment->blend_map->entries[i].value = float(i) / float(colours.size() - 1);
        pigment->blend_map->entries[i].colour = colour;
        ++i;
    }
    // Post-processed only after every map entry is filled in.
    tracer::post_pigment(pigment);
    return pigment;
}

// A clear glass ball whose hollow inside holds a medium that scatters the spot light.
void add_glowing_glass(const Vector3& centre, double radius) {
    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    tracer::compute_sphere_bbox(sphere);
    sphere->type |= tracer::kTypeHasMaterial;
    sphere->flags |= tracer::kHollowFlag;
    tracer::Texture* glass =
        make_texture({.colour = {1.0f, 1.0f, 1.0f, 0.0f, 0.94f}, .phong = 0.9f, .reflection = 0.06f, .ior = 1.15f});
    tracer::add_texture_layer(sphere->texture, glass);
    tracer::Media* medium = tracer::create_media();
    medium->scattering = {0.45f, 0.32f, 0.16f, 0.0f, 0.0f};
    medium->absorption = {0.04f, 0.06f, 0.1f, 0.0f, 0.0f};
    medium->emission = {0.03f, 0.01f, 0.06f, 0.0f, 0.0f};
    medium->scattering_type = tracer::kHenyeyGreensteinScattering;
    medium->eccentricity = 0.3;
    medium->intervals = 12;
    // The interior and its medium are attached before post_process_object runs on the sphere.
    sphere->interior = tracer::create_interior();
    sphere->interior->media = medium;
    tracer::post_process_object(sphere);
    tracer::link_object_to_scene(sphere);
}

// hot_spot and falloff are given in degrees and stored as their cosines. With 6 and 9 these are
// about 0.9945 and 0.9877, a narrow beam.
void add_spot_light(const Vector3& centre, const Vector3& points_at, double hot_spot, double falloff) {
    tracer::LightSource* light = tracer::create_light_source();
    light->light_type = tracer::kSpotLight;
    light->centre = centre;
    light->points_at = points_at;
    light->direction = tracer::normalize(points_at - centre);
    light->radius = std::cos(radians(hot_spot));
    light->falloff = std::cos(radians(falloff));
    light->colour = {3.2f, 3.0f, 2.6f, 0.0f, 0.0f};
    tracer::post_process_object(light);
    tracer::link_object_to_scene(light);
}

// The fog goes at the head of the scene's fog list, in front of any fog already there. Its up axis
// is +y.
void add_ground_fog() {
    tracer::Fog* fog = tracer::create_fog();
    fog->fog_type = tracer::kGroundFog;
    fog->distance = 4.0;
    fog->fog_offset = 0.35;
    fog->fog_alt = 0.45;
    fog->colour = {0.82f, 0.84f, 0.9f, 0.0f, 0.0f};
    fog->up = {0.0, 1.0, 0.0};
    fog->next = tracer::g_scene.fog_list;
    tracer::g_scene.fog_list = fog;
}

// A bow about a point below the horizon ahead, so that its top rises into the sky; it fades
// out towards its ends.
void add_rainbow() {
    // The fade takes up the arc beyond falloff_angle: falloff_width = 65° − 40° = 25°. The two end
    // colours of the grading differ from the six inner ones only in their last component, 1.0
    // instead of t.
    tracer::Rainbow* bow = tracer::create_rainbow();
    bow->direction = {0.0, -0.45, 1.0};
    bow->up = {0.0, 1.0, 0.0};
    bow->angle = radians(40.0);
    bow->width = radians(4.5);
    bow->distance = 4000000.0;
    bow->arc_angle = radians(65.0);
    bow->falloff_angle = radians(40.0);
    bow->falloff_width = bow->arc_angle - bow->falloff_angle;
    const float t = 0.45f;
    bow->pigment = graded_pigment({1.0, 0.0, 0.0}, {{0.5f, 0.2f, 0.9f, 0.0f, 1.0f},
                                                   {0.4f, 0.2f, 1.0f, 0.0f, t},
                                                   {0.1f, 0.4f, 1.0f, 0.0f, t},
                                                   {0.1f, 1.0f, 0.2f, 0.0f, t},
                                                   {1.0f, 1.0f, 0.1f, 0.0f, t},
                                                   {1.0f, 0.5f, 0.1f, 0.0f, t},
                                                   {1.0f, 0.1f, 0.1f, 0.0f, t},
                                                   {1.0f, 0.1f, 0.1f, 0.0f, 1.0f}});
    // Called after direction and up are both set. The bow is then put at the head of the scene's
    // rainbow list.
    tracer::orthonormalise_rainbow(bow);
    bow->next = tracer::g_scene.rainbow_list;
    tracer::g_scene.rainbow_list = bow;
}

// Graded along +y through three blues, from the palest at 0 to the deepest at 1.
void add_sky() {
    tracer::SkySphere* sky = tracer::create_sky_sphere();
    tracer::add_sky_sphere_pigment(sky, graded_pigment({0.0, 1.0, 0.0}, {{0.86f, 0.9f, 0.97f, 0.0f, 0.0f},
                                                                        {0.45f, 0.6f, 0.9f, 0.0f, 0.0f},
                                                                        {0.16f, 0.28f, 0.7f, 0.0f, 0.0f}}));
    tracer::g_scene.sky_sphere = sky;
}

}  // namespace

void build_atmosphere_demo_scene() {
    tracer::TracerScene& scene = tracer::g_scene;
    start_demo_stage({0.0, 1.2, -7.0}, {0.5f, 0.6f, 0.8f, 0.0f, 0.0f});

    // The sun lights the floor and the glass; only the spot light reaches into the medium.
    add_light({-8.0, 10.0, -6.0}, 0.9f, 1);
    // Clears media_interaction on the head of the scene's light list. At this point the sun is the
    // only light this function has added.
    scene.light_list->media_interaction = 0;
    add_spot_light({0.0, 7.0, 1.5}, {0.0, 1.4, 1.5}, 6.0, 9.0);

    // The ball's centre is the spot light's aim point, so the light shines straight down into it
    // from 5.6 units above. At that height the 6° hot spot is about 0.59 units wide at the centre,
    // inside the ball's 1.3 radius.
    add_glowing_glass({0.0, 1.4, 1.5}, 1.3);
    add_sphere({-3.0, 0.6, 3.5}, 0.6, {.colour = {0.85f, 0.25f, 0.2f, 0.0f, 0.0f}, .phong = 0.6f});
    add_sphere({3.2, 0.8, 5.0}, 0.8, {.colour = {0.9f, 0.9f, 0.9f, 0.0f, 0.0f}, .phong = 1.0f, .reflection = 0.6f});
    add_floor();
    add_ground_fog();
    add_rainbow();
    add_sky();
}

}  // namespace demo
