/*
 * Builds the three benchmark scenes straight into the tracer's global scene and options, with no
 * scene file in between. build_bench_scene picks a builder by name. The two sphere builders share
 * sphere_stage for trace depth, background, camera, lights and the checkered floor, then add
 * spheres whose textures come from a Palette of four shared materials. The torus builder sets its
 * own camera and light and fills an indexed mesh in parallel. Every object passes through
 * add_object, and set_camera reads the scene's width and height, so those must be set before a
 * builder runs.
 */
#include "bench_scenes.h"

#include "quorvane-render/demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "tracer/core/memory.h"
#include "tracer/core/parallel.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/shapes/mesh.h"
#include "tracer/shapes/mesh_fill.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"

namespace bench_scenes {

namespace {

using tracer::Colour;
using tracer::Vector3;

// Shading values for make_texture; designated initializers name only what differs from these
// defaults.
struct Look {
    Colour colour;
    float ambient = 0.1f;
    float diffuse = 0.6f;
    float phong = 0.0f;
    float phong_size = 40.0f;
    float reflection = 0.0f;
};

// Returns a new texture with a plain pigment of look.colour; every ambient channel gets
// look.ambient, and reflection minimum and maximum are set equal on all three channels.
tracer::Texture* make_texture(const Look& look) {
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = look.colour;
    tracer::Finish* finish = tracer::create_finish();
    for (float& a : finish->ambient) a = look.ambient;
    finish->diffuse = look.diffuse;
    finish->phong = look.phong;
    finish->phong_size = look.phong_size;
    for (int k = 0; k < 3; ++k) finish->reflection_max[k] = finish->reflection_min[k] = look.reflection;
    texture->finish = finish;
    return texture;
}

// The material flag and texture layer are put on before post-processing, and the object is linked
// into the scene last.
void add_object(tracer::SceneObject* object, tracer::Texture* texture) {
    object->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(object->texture, texture);
    tracer::post_process_object(object);
    tracer::link_object_to_scene(object);
}

// A camera at `location` looking at `target`, vertical field of view 2·atan(0.5) = 53.13°.
void set_camera(const Vector3& location, const Vector3& target) {
    tracer::TracerScene& scene = tracer::g_scene;
    tracer::Camera* camera = tracer::create_camera();
    // right is the unit vector perpendicular to world up and the view direction; up is then
    // direction × right, already of unit length because both factors are unit and perpendicular.
    const Vector3 direction = tracer::normalize(target - location);
    const Vector3 right = tracer::normalize(tracer::cross(Vector3{0.0, 1.0, 0.0}, direction));
    const Vector3 up = tracer::cross(direction, right);
    camera->location = location;
    camera->look_at = target;
    camera->direction = direction;
    camera->up = up;
    // Scaling right by the aspect ratio widens the horizontal extent: at 640 × 480 its length is
    // 1.333 against up's 1.
    camera->right = right * (double(scene.width) / scene.height);
    scene.camera = camera;
}

void add_light(const Vector3& centre, float intensity) {
    tracer::LightSource* light = tracer::create_light_source();
    light->centre = centre;
    // Equal intensity in the three colour channels; the last two components stay zero.
    light->colour = {intensity, intensity, intensity, 0.0f, 0.0f};
    tracer::post_process_object(light);
    tracer::link_object_to_scene(light);
}

// A plane with create_plane's defaults, textured with a checker of white and dark blue-grey, both
// at diffuse 0.9 and the default ambient 0.1.
void add_checkered_plane() {
    tracer::Texture* floor =
        demo::make_checker_texture(make_texture({.colour = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, .diffuse = 0.9f}),
                                   make_texture({.colour = {0.2f, 0.25f, 0.3f, 0.0f, 0.0f}, .diffuse = 0.9f}));
    add_object(tracer::create_plane(), floor);
}

// The spheres' four materials. Objects of one material share its texture, as the modeller's
// materials are shared by the objects that name them: each sphere takes a reference.
class Palette {
public:
    // Red, green, blue and yellow, each with phong 0.5 at size 40 and reflection 0.3.
    Palette() {
        constexpr Colour kColours[4] = {
            {0.9f, 0.25f, 0.2f, 0.0f, 0.0f},
            {0.25f, 0.8f, 0.3f, 0.0f, 0.0f},
            {0.3f, 0.4f, 0.95f, 0.0f, 0.0f},
            {0.95f, 0.85f, 0.3f, 0.0f, 0.0f},
        };
        for (int k = 0; k < 4; ++k)
            textures_[k] = make_texture(
                {.colour = kColours[k], .diffuse = 0.6f, .phong = 0.5f, .phong_size = 40.0f, .reflection = 0.3f});
    }
    // Runs when the builder returns, after every sphere has taken its own reference through take.
    ~Palette() {
        for (tracer::Texture* texture : textures_) tracer::destroy_texture(texture);
    }
    // Copying is deleted so that each of the four textures is destroyed by one palette only.
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;

    // Any non-negative k folds onto the four textures, e.g. take(13) gives texture 1; every call
    // adds one reference for the object that will hold it.
    tracer::Texture* take(int k) {
        tracer::Texture* texture = textures_[k % 4];
        ++texture->references;
        return texture;
    }

private:
    tracer::Texture* textures_[4];
};

// The bounding box is computed from the centre and radius before add_object post-processes and
// links the sphere.
void add_sphere(const Vector3& centre, double radius, tracer::Texture* texture) {
    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    tracer::compute_sphere_bbox(sphere);
    add_object(sphere, texture);
}

void sphere_stage() {
    tracer::TracerScene& scene = tracer::g_scene;
    // Changes the global options, so the depth limit of 5 stays in force for whatever renders
    // next.
    tracer::g_options.max_trace_level = 5;
    scene.background = {0.25f, 0.35f, 0.55f, 0.0f, 0.0f};
    scene.ambient_light = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    scene.antialias_threshold = tracer::g_options.antialias_threshold;
    // Eight up and twelve behind, looking at (0, 0, 8), near the middle of the grid, whose rows
    // run from z = 0 to 18.
    set_camera({0.0, 8.0, -12.0}, {0.0, 0.0, 8.0});
    add_light({-10.0, 15.0, -10.0}, 0.6f);
    add_light({12.0, 10.0, -4.0}, 0.5f);
    add_checkered_plane();
}

void build_spheres() {
    sphere_stage();
    Palette palette;
    // Centres run from x = −9 to 9 and z = 0 to 18 in steps of 2, at height 0.7, equal to the
    // radius. Choosing colour by i + j gives each diagonal one colour, so neighbours along a row
    // or column always differ.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) add_sphere({-9.0 + 2.0 * i, 0.7, 2.0 * j}, 0.7, palette.take(i + j));
}

// 10,000 spheres of radius 0.12 scattered over the same ground, from a fixed seed.
void build_many_spheres() {
    sphere_stage();
    Palette palette;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // A 32-bit linear congruential step; next keeps the top 24 bits over 2^24, giving [0, 1).
        // From seed 12345 the first step yields 87,628,868, and 87,628,868 >> 8 = 342,300, so
        // next() ≈ 0.0204 and the first x ≈ −9.59.
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 10000; ++i) {
        // Initializers of one declaration run in order, so x takes the first draw, z the second
        // and y the third: x in [−10, 10), z in [−1, 19), y in [0.12, 2.12).
        const double x = -10.0 + 20.0 * next(), z = -1.0 + 20.0 * next(), y = 0.12 + 2.0 * next();
        add_sphere({x, y, z}, 0.12, palette.take(i));
    }
}

// A smooth torus around the y axis: 500 segments around the ring, 200 around the tube.
void build_torus() {
    tracer::TracerScene& scene = tracer::g_scene;
    scene.background = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    scene.ambient_light = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    scene.antialias_threshold = tracer::g_options.antialias_threshold;
    set_camera({0.0, 1.6, -2.6}, {0.0, 0.0, 0.0});
    add_light({3.0, 4.0, -2.0}, 1.0f);

    // 500 × 200 = 100,000 points, two triangles each: 200,000 triangles.
    constexpr int kRing = 500, kTube = 200;
    constexpr double kMajor = 1.0, kMinor = 0.4;
    // Point (i, j) of the grid: i around the ring, j around the tube; the grid closes on itself,
    // so the last row and column are the first ones again.
    const int workers = std::clamp(tracer::g_options.threads, 1, tracer::kMaxRenderThreads);
    // The angles' cosines and sines, once each: every point of a row shares its ring angle
    // and every point of a column its tube angle.
    double ring_cos[kRing], ring_sin[kRing], tube_cos[kTube], tube_sin[kTube];
    for (int i = 0; i < kRing; ++i) {
        const double u = 2.0 * std::numbers::pi * i / kRing;
        ring_cos[i] = std::cos(u);
        ring_sin[i] = std::sin(u);
    }
    for (int j = 0; j < kTube; ++j) {
        const double v = 2.0 * std::numbers::pi * j / kTube;
        tube_cos[j] = std::cos(v);
        tube_sin[j] = std::sin(v);
    }
    // One point, one normal and six corner indices per grid point; with the grid wrapping, each
    // point starts exactly one quad.
    tracer::IndexedMesh grid;
    const std::size_t points = std::size_t(kRing) * kTube;
    grid.points.resize(points);
    grid.normals.resize(points);
    grid.corners.resize(6 * points);
    // Each ring row i writes only its own points, normals and corners, so rows can be filled
    // concurrently without locking.
    tracer::for_each_chunk(std::size_t(kRing), workers, 50, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const double cu = ring_cos[i], su = ring_sin[i];
            // Row 499 wraps to row 0, closing the ring.
            const int next = (int(i) + 1) % kRing;
            for (int j = 0; j < kTube; ++j) {
                const double cv = tube_cos[j], sv = tube_sin[j];
                const double r = kMajor + kMinor * cv;
                const std::size_t p = i * kTube + std::size_t(j);
                // r is the distance from the y axis: 1.4 on the outer equator (v = 0) and 0.6 on
                // the inner one (v = π).
                grid.points[p] = Vector3{r * cu, kMinor * sv, r * su};
                // The direction from the tube's centre circle to the point, of unit length since
                // cos²v·(cos²u + sin²u) + sin²v = 1.
                grid.normals[p] = Vector3{cu * cv, sv, su * cv};
                // Two triangles of the quad from point (i, j) to point (i + 1, j + 1).
                const int here = int(p), right = next * kTube + j;
                // Column 199 wraps to column 0 of the same row, closing the tube.
                const int up = int(i) * kTube + (j + 1) % kTube, across = next * kTube + (j + 1) % kTube;
                int* c = &grid.corners[6 * p];
                // Triangles (here, right, across) and (here, across, up) share the diagonal from
                // here to across.
                c[0] = here, c[1] = right, c[2] = across, c[3] = here, c[4] = across, c[5] = up;
            }
        }
    });
    tracer::Mesh* mesh = tracer::create_mesh();
    mesh->data = tracer::create_mesh_data();
    tracer::fill_indexed_mesh(*mesh->data, grid, workers);
    // Empties the grid once the mesh data has been filled from it.
    grid = {};
    tracer::compute_mesh_box(mesh);
    // The mesh box is computed before the tree is built.
    tracer::build_mesh_tree(mesh);
    add_object(mesh, make_texture({.colour = {0.9f, 0.6f, 0.3f, 0.0f, 0.0f}, .diffuse = 0.8f, .phong = 0.3f}));
}

}  // namespace

bool is_bench_scene(const std::string& name) { return name == "spheres" || name == "spheres10k" || name == "torus"; }

// Every scene renders at 640 × 480; the name is ignored.
SceneSize bench_scene_size(const std::string&) { return {640, 480}; }

// Any name other than "torus" or "spheres10k" builds the hundred-sphere grid, so callers check
// is_bench_scene first.
void build_bench_scene(const std::string& name) {
    if (name == "torus")
        build_torus();
    else if (name == "spheres10k")
        build_many_spheres();
    else
        build_spheres();
}

}  // namespace bench_scenes
