/*
 * Fills the tracer's global scene for a material preview. The camera goes first, through
 * begin_tracer_scene, and then the sky sphere and rainbow copies are set. Each helper then creates
 * one object, post-processes it and links it into the scene. The test sphere takes its texture and
 * interior from the given source, while the floor and the wall get checker textures built here.
 */
#include "scene/conversion/preview_scene.h"

#include <cmath>
#include <numbers>

#include "scene/conversion/scene_builder.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/core/messages.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/finish.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/texture.h"
#include "tracer/math/transform.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/shapes/disc.h"
#include "tracer/shapes/sphere.h"

namespace scene {

namespace {

constexpr double kAspect = 4.0 / 3.0;
constexpr double kTiny = 1e-10;

tracer::Vector3 vector_of(const double (&v)[3]) { return {v[0], v[1], v[2]}; }

// The record's defaults turned towards the look-at point about the record's own sky, as the
// scene's cameras are.
tracer::Camera* make_preview_camera(const PreviewCameraPlace& place) {
    tracer::Camera* result = tracer::create_camera();
    tracer::Camera& c = *result;
    c.type = tracer::kPerspectiveCamera;
    c.angle = kPreviewAngle;
    c.location = vector_of(place.location);
    c.look_at = vector_of(place.look_at);
    // The direction's length fixes the field of view: half the right vector's length (kAspect, set
    // by aim_camera) over tan of half the angle; for 50 degrees that is 0.6667 / 0.4663, about
    // 1.43.
    c.direction = tracer::normalize(c.direction) * (0.5 * kAspect / std::tan(c.angle * std::numbers::pi / 360.0));

    // Turns the camera towards look_at and sets its focal distance; a location equal to look_at
    // ends in a tracer error after the camera is destroyed.
    aim_camera(result);
    return result;
}

void add_light(const tracer::Vector3& centre, const tracer::Colour& colour) {
    tracer::LightSource* light = tracer::create_light_source();
    light->centre = centre;
    light->colour = colour;
    const tracer::Vector3 direction = light->points_at - light->centre;
    // When points_at equals centre, the direction stays as the new record had it.
    if (tracer::length(direction) > kTiny) light->direction = tracer::normalize(direction);
    tracer::post_process_object(light);
    tracer::link_object_to_scene(light);
}

// White and dark grey squares, scaled, then moved.
tracer::Texture* preview_checker(const tracer::Vector3& scale, const tracer::Vector3& offset) {
    tracer::Texture* texture = scene::checker_texture({0.2f, 0.2f, 0.2f, 0.0f, 0.0f});
    // Each ambient channel is set alike, so the squares keep a little light in shadow.
    for (float& ambient : texture->finish->ambient) ambient = 0.25f;
    texture->finish->diffuse = 0.8f;

    tracer::Transform step;
    tracer::make_scaling_transform(step, scale);
    tracer::transform_texture(texture, step);
    // A zero offset (the floor's) needs no second transform.
    if (offset.x != 0.0 || offset.y != 0.0 || offset.z != 0.0) {
        tracer::make_translation_transform(step, offset);
        tracer::transform_texture(texture, step);
    }
    return texture;
}

void add_disc(const tracer::Vector3& centre, const tracer::Vector3& normal, tracer::Texture* texture) {
    tracer::Disc* disc = tracer::create_disc();
    disc->centre = centre;
    disc->normal = normal;
    disc->inner_radius_squared = 0.0;
    // The record holds squared radii: an outer radius of 25.
    disc->outer_radius_squared = 25.0 * 25.0;
    tracer::compute_disc(disc);
    disc->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(disc->texture, texture);
    tracer::post_process_object(disc);
    tracer::link_object_to_scene(disc);
}

void add_test_sphere(const std::string& material, const MaterialSource& materials) {
    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = {0.0, 0.0, 0.0};
    sphere->radius = 0.5;
    tracer::compute_sphere_bbox(sphere);
    if (tracer::Interior* interior = materials.GetInterior(material)) {
        sphere->interior = interior;
        // The same marker bit the geometry conversion sets for an interior that came with its
        // material.
        sphere->flags |= tracer::kHollowFlag | 0x1000;
    }
    // A name that names no texture leaves the sphere bare: it carries the material bit all the
    // same, so its hits add nothing and the sphere does not show.
    sphere->type |= tracer::kTypeHasMaterial;
    // The extra reference from GetTexture becomes the sphere's texture layer.
    if (tracer::Texture* texture = materials.GetTexture(material)) tracer::add_texture_layer(sphere->texture, texture);
    tracer::post_process_object(sphere);
    tracer::link_object_to_scene(sphere);
}

}  // namespace

void build_preview_scene(const PreviewScene& preview, const MaterialSource& materials) {
    tracer::TracerScene& s = tracer::g_scene;
    const PreviewCameraPlace& place = preview.environment ? kEnvironmentPreviewCamera : kMaterialPreviewCamera;
    scene::begin_tracer_scene(make_preview_camera(place), {0.0f, 0.0f, 0.0f, 0.0f, 0.0f});

    // Both are copies the scene owns; an unknown name gives null, so the scene has no sky sphere
    // or rainbow.
    s.sky_sphere = materials.CopySkySphere(preview.sky_sphere);
    scene::set_scene_rainbows(materials.CopyRainbow(preview.rainbow));

    // Photons are turned on with a fine spacing, so the test sphere's caustics can show on the
    // floor.
    tracer::g_options.photon.surface_spacing = 0.02;
    tracer::g_options.photons = true;

    add_light({5.82, -8.5, 6.316}, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f});
    add_light({5.82, -1.5, 3.0}, {0.4f, 0.4f, 0.4f, 0.0f, 0.0f});
    add_test_sphere(preview.material, materials);
    add_disc({0.0, 0.0, -1.0}, {0.0, 0.0, 1.0}, preview_checker({0.45, 0.45, 0.45}, {}));
    // An environment preview stops before the wall, which would hide the sky sphere and the
    // rainbow.
    if (preview.environment) return;
    // Stretching x a thousandfold and shifting it by 500 stretches the squares far past the wall's
    // radius of 25 across x, so only the 0.2 steps in z remain, as stripes.
    add_disc({0.0, 2.5, 0.0}, {0.0, 1.0, 0.0}, preview_checker({1000.0, 0.2, 0.2}, {500.0, 0.0, 0.0}));
}

}  // namespace scene
