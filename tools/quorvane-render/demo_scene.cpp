#include "demo_scene.h"

#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/shapes/sphere.h"

namespace demo {

namespace {

using tracer::Colour;
using tracer::Vector3;

tracer::Texture* plain_texture(const Colour& colour) {
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = colour;
    texture->finish = tracer::create_finish();
    return texture;
}

void add_sphere(const Vector3& centre, double radius, const Colour& colour) {
    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    tracer::compute_sphere_bbox(sphere);
    sphere->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(sphere->texture, plain_texture(colour));
    tracer::post_process_object(sphere);
    tracer::link_object_to_scene(sphere);
}

}  // namespace

void build_demo_scene() {
    tracer::TracerScene& scene = tracer::g_scene;
    tracer::Camera* camera = tracer::create_camera();
    camera->location = {0.0, 1.0, -6.0};
    camera->direction = {0.0, 0.0, 1.5};
    camera->up = {0.0, 1.0, 0.0};
    camera->right = {double(scene.width) / scene.height, 0.0, 0.0};
    scene.camera = camera;
    scene.background = {0.55f, 0.7f, 0.9f, 0.0f, 0.0f};

    add_sphere({0.0, 1.0, 0.0}, 1.0, {0.85f, 0.2f, 0.15f, 0.0f, 0.0f});
    add_sphere({-2.2, 0.7, 1.0}, 0.7, {0.2f, 0.7f, 0.3f, 0.0f, 0.0f});
    add_sphere({2.1, 0.8, 0.5}, 0.8, {0.95f, 0.8f, 0.2f, 0.0f, 0.0f});
    add_sphere({0.0, -1000.0, 0.0}, 1000.0, {0.6f, 0.6f, 0.62f, 0.0f, 0.0f});
}

}  // namespace demo
