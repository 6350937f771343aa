/*
 * Builds the caustics demo into the tracer's global scene: a spot light, a glass ball, an open
 * brass tube and a floor, and then turns photon mapping on. Each object is created, shaped and
 * given a bounding box, takes a texture from plain(), and is post-processed and linked into the
 * scene. The two photon targets also get their flags through add_target. The light sends both
 * reflection and refraction photons, but each target accepts only one kind, so the ball gives
 * refracted caustics and the ring reflected ones.
 */
#include "caustics_scene.h"

#include <cmath>

#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/shapes/cone.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"

namespace demo {

namespace {

using tracer::Colour;
using tracer::Vector3;

// Each target turns one kind of photon on and the other off: the ring only reflects photons and
// the ball only refracts them.
constexpr std::uint32_t kReflectionPhotons = tracer::kPhotonReflectionOnFlag | tracer::kPhotonRefractionOffFlag;
constexpr std::uint32_t kRefractionPhotons = tracer::kPhotonRefractionOnFlag | tracer::kPhotonReflectionOffFlag;

// A one-colour texture with a new pigment and a new finish, with the one ambient value copied into
// all three channels. Callers go on changing the returned finish.
tracer::Texture* plain(const Colour& colour, float ambient, float diffuse) {
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = colour;
    texture->finish = tracer::create_finish();
    tracer::Finish& finish = *texture->finish;
    finish.ambient[0] = finish.ambient[1] = finish.ambient[2] = ambient;
    finish.diffuse = diffuse;
    return texture;
}

// Marks the object as a photon target for the given photon kinds at spacing multiplier 1, then
// post-processes and links it. The object keeps its pointer, so a field set after this call, such
// as the ring's spacing, changes the linked object.
void add_target(tracer::SceneObject* object, tracer::Texture* texture, std::uint32_t photons) {
    object->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(object->texture, texture);
    object->flags |= tracer::kPhotonTargetFlag | photons;
    object->photon_spacing_multiplier = 1.0f;
    tracer::post_process_object(object);
    tracer::link_object_to_scene(object);
}

// Clear glass: nearly all light passes and is bent; a little is reflected, with a highlight.
void add_glass_ball(const Vector3& centre, double radius) {
    tracer::Texture* glass = plain({1.0f, 1.0f, 1.0f, 0.0f, 0.96f}, 0.0f, 0.0f);
    glass->finish->phong = 0.9f;
    glass->finish->phong_size = 120.0f;
    // The same minimum and maximum reflection, 0.06, in every channel.
    for (int k = 0; k < 3; ++k) glass->finish->reflection_max[k] = glass->finish->reflection_min[k] = 0.06f;
    glass->finish->ior_override = 1.5f;
    tracer::Sphere* ball = tracer::create_sphere();
    ball->centre = centre;
    ball->radius = radius;
    tracer::compute_sphere_bbox(ball);
    add_target(ball, glass, kRefractionPhotons);
}

// A short open tube of polished brass: its inner wall mirrors the light into a cardioid.
void add_metal_ring(const Vector3& base, double radius, double height) {
    tracer::Texture* metal = plain({1.0f, 0.78f, 0.42f, 0.0f, 0.0f}, 0.05f, 0.15f);
    tracer::Finish& finish = *metal->finish;
    for (int k = 0; k < 3; ++k) finish.reflection_max[k] = finish.reflection_min[k] = 0.85f;
    finish.reflect_metallic = 1.0f;
    finish.specular = 0.6f;
    finish.roughness_exponent = 200.0f;
    finish.metallic = 1.0f;
    // The cylinder comes back as a Cone with equal base and apex radii. Clearing kClosedFlag
    // leaves both ends open. compute_cylinder runs once base, apex and radius are final, and the
    // bounding box is taken after it.
    tracer::Cone* ring = tracer::create_cylinder();
    ring->base = base;
    ring->apex = base + Vector3{0.0, height, 0.0};
    ring->base_radius = ring->apex_radius = radius;
    ring->flags &= ~tracer::kClosedFlag;
    tracer::compute_cylinder(ring);
    tracer::compute_cone_bbox(ring);
    // Denser photons: the cardioid's arms are thin lines.
    add_target(ring, metal, kReflectionPhotons);
    // Replaces the multiplier of 1.0 that add_target set.
    ring->photon_spacing_multiplier = 0.6f;
}

// The floor is not a photon target: it is linked directly, without add_target and so without its
// target flags.
void add_floor() {
    tracer::Plane* floor = tracer::create_plane();
    floor->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(floor->texture, plain({0.78f, 0.8f, 0.84f, 0.0f, 0.0f}, 0.08f, 0.8f));
    tracer::post_process_object(floor);
    tracer::link_object_to_scene(floor);
}

// The direction runs from centre to points_at, normalised. radius and falloff hold cosines of the
// angles, not the angles: cos 40° ≈ 0.766 and cos 55° ≈ 0.574. The flags let this light shoot both
// reflection and refraction photons.
void add_spot_light(const Vector3& centre, const Vector3& points_at) {
    tracer::LightSource* light = tracer::create_light_source();
    light->centre = centre;
    light->points_at = points_at;
    light->direction = tracer::normalize(points_at - centre);
    light->colour = {1.3f, 1.25f, 1.15f, 0.0f, 0.0f};
    light->light_type = tracer::kSpotLight;
    light->radius = std::cos(40.0 * 3.14159265358979 / 180.0);   // hot spot 40°
    light->falloff = std::cos(55.0 * 3.14159265358979 / 180.0);  // fall-off 55°
    light->tightness = 1.0;
    light->flags |= tracer::kPhotonReflectionOnFlag | tracer::kPhotonRefractionOnFlag;
    tracer::post_process_object(light);
    tracer::link_object_to_scene(light);
}

}  // namespace

// The camera direction is a unit vector stretched to length 1.3. right is the aspect ratio, so 320
// × 240 gives 1.333. up is the cross product of direction and right, so it is perpendicular to
// both. scene.width and scene.height must already be set and height must not be zero.
void build_caustics_scene() {
    tracer::TracerScene& scene = tracer::g_scene;
    tracer::Camera* camera = tracer::create_camera();
    camera->location = {0.0, 5.2, -5.6};
    camera->direction = tracer::normalize(Vector3{0.0, -4.9, 5.9}) * 1.3;
    camera->right = {double(scene.width) / scene.height, 0.0, 0.0};
    camera->up = tracer::normalize(tracer::cross(camera->direction, camera->right));
    scene.camera = camera;
    scene.background = {0.06f, 0.065f, 0.08f, 0.0f, 0.0f};
    scene.ambient_light = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    // Copied from g_options, so the options have to be set up before the scene is built.
    scene.antialias_threshold = tracer::g_options.antialias_threshold;

    add_spot_light({-3.2, 4.2, 2.6}, {0.4, 0.0, 0.2});
    add_glass_ball({-1.45, 0.8, -0.9}, 0.75);
    add_metal_ring({1.45, 0.0, 0.7}, 1.2, 0.45);
    add_floor();

    tracer::RenderOptions& o = tracer::g_options;
    o.photons = true;
    o.photon.surface_spacing = 0.004;
    o.photon.max_gather_count = 120;
    o.max_trace_level = 10;
}

}  // namespace demo
