#include "demo_scene.h"

#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/materials/blend_map.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"

namespace demo {

namespace {

using tracer::Colour;
using tracer::Vector3;

struct Look {
    Colour colour;
    float phong = 0.0f;
    float reflection = 0.0f;
    float ior = -1.0f;  // a refracting interior when given
};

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

void build_demo_scene() {
    tracer::TracerScene& scene = tracer::g_scene;
    tracer::Camera* camera = tracer::create_camera();
    camera->location = {0.0, 1.0, -6.0};
    camera->direction = {0.0, 0.0, 1.5};
    camera->up = {0.0, 1.0, 0.0};
    camera->right = {double(scene.width) / scene.height, 0.0, 0.0};
    scene.camera = camera;
    scene.background = {0.55f, 0.7f, 0.9f, 0.0f, 0.0f};
    scene.antialias_threshold = tracer::g_options.antialias_threshold;

    scene.ambient_light = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};

    add_light({-6.0, 9.0, -7.0}, 1.0f, 3);
    add_light({7.0, 5.0, -3.0}, 0.35f, 1);

    add_sphere({0.0, 1.0, 0.0}, 1.0, {.colour = {0.85f, 0.2f, 0.15f, 0.0f, 0.0f}, .phong = 0.8f, .reflection = 0.15f});
    add_sphere({-2.2, 0.7, 0.8}, 0.7, {.colour = {0.2f, 0.7f, 0.3f, 0.0f, 0.0f}, .phong = 0.5f});
    add_sphere({2.1, 0.8, 0.5}, 0.8, {.colour = {0.9f, 0.9f, 0.9f, 0.0f, 0.0f}, .phong = 1.0f, .reflection = 0.7f});
    add_sphere({0.9, 0.45, -1.6}, 0.45,
               {.colour = {0.95f, 0.97f, 1.0f, 0.0f, 0.92f}, .phong = 0.9f, .reflection = 0.05f, .ior = 1.5f});
    add_floor();
}

}  // namespace demo
