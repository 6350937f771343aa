/*
 * Wires the tracer into tests. TestHost installs render-host callbacks that copy the test's image
 * size and options into the global scene state and make a default camera before the test's own
 * scene function runs. The same callbacks record plotted pixels, status texts, aborts and display
 * closes. RayProbe objects run on a method table whose intersection function only logs the rays it
 * is given. within_render uses a 1 × 1 render so a test body can run while every render structure
 * exists.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tracer/render/camera.h"
#include "tracer/shapes/sphere.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"

namespace tracer_test {

namespace {

// Valid only for hosts whose callbacks were installed by TestHost's constructor.
TestHost* as_test_host(tracer::RenderHost* host) { return static_cast<TestHost*>(host); }

}  // namespace

TestHost::TestHost() {
    // The size goes into g_scene before options runs, so options can still override it.
    setup_options = [](tracer::RenderHost* host) {
        TestHost* self = as_test_host(host);
        tracer::g_scene.width = self->width;
        tracer::g_scene.height = self->height;
        if (self->options) self->options();
    };
    // The camera is made first so that the scene function can change or replace it.
    build_scene = [](tracer::RenderHost* host) {
        make_default_camera();
        TestHost* self = as_test_host(host);
        if (self->scene) self->scene();
    };
    plot_pixel = [](tracer::RenderHost* host, int x, int y, int r, int g, int b, int a) {
        TestHost* self = as_test_host(host);
        const PlottedPixel pixel{x, y, r, g, b, a};
        self->plotted.push_back(pixel);
        if (self->on_plot) self->on_plot(pixel);
    };
    status_text = [](tracer::RenderHost* host, const char* text) { as_test_host(host)->statuses.emplace_back(text); };
    on_abort = [](tracer::RenderHost* host) { ++as_test_host(host)->aborts; };
    on_display_close = [](tracer::RenderHost* host) { ++as_test_host(host)->display_closes; };
}

namespace {

// Records the ray and returns false, so the probe never adds an intersection. Only the first kKept
// rays are stored, while rays counts every one.
bool probe_all(tracer::SceneObject* o, tracer::Ray* ray, tracer::IntersectionStack*) {
    auto* probe = static_cast<RayProbe*>(o);
    std::lock_guard lock(probe->mutex);
    probe->last_direction = ray->direction;
    const long n = probe->rays;
    if (n < RayProbe::kKept) {
        probe->directions[n] = ray->direction;
        probe->origins[n] = ray->origin;
    }
    ++probe->rays;
    return false;
}
bool probe_inside(tracer::SceneObject*, const tracer::Vector3&) { return false; }
void probe_normal(tracer::Vector3& n, tracer::SceneObject*, tracer::Intersection*) { n = {0, 0, 1}; }
void probe_destroy(tracer::SceneObject*) {}
// Assigns the SceneObject base first, then copies the probe fields one by one. The copy gets its
// own mutex, and the atomic count is carried over through load because an atomic cannot be copied.
tracer::SceneObject* probe_copy(const tracer::SceneObject* o) {
    auto* p = tracer::tracer_new<RayProbe>("probe");
    const auto* source = static_cast<const RayProbe*>(o);
    static_cast<tracer::SceneObject&>(*p) = static_cast<const tracer::SceneObject&>(*source);
    p->last_direction = source->last_direction;
    std::copy(std::begin(source->directions), std::end(source->directions), std::begin(p->directions));
    std::copy(std::begin(source->origins), std::end(source->origins), std::begin(p->origins));
    p->rays = source->rays.load();
    return p;
}
void probe_move(tracer::SceneObject*, const tracer::Vector3&, tracer::Transform*) {}
void probe_transform(tracer::SceneObject*, tracer::Transform*) {}
void probe_invert(tracer::SceneObject*) {}
// Slot order follows ObjectMethods; probe_move fills three slots that share its signature.
const tracer::ObjectMethods kProbeMethods = {probe_destroy, probe_copy,  probe_all,  probe_inside,
                                             probe_normal,  tracer::uv_from_intersection, probe_move, probe_move,
                                             probe_move,    probe_transform, probe_invert};

}  // namespace

RayProbe* add_ray_probe() {
    RayProbe* probe = tracer::allocate_object<RayProbe>(&kProbeMethods, "probe");
    probe->flags |= tracer::kNoShadowFlag;
    tracer::post_process_object(probe);
    tracer::link_object_to_scene(probe);
    return probe;
}

tracer::Texture* plain_texture(const tracer::Colour& colour) {
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = colour;
    texture->finish = tracer::create_finish();
    return texture;
}

tracer::SceneObject* add_glowing_sphere(const tracer::Vector3& centre, double radius, const tracer::Colour& colour) {
    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    tracer::compute_sphere_bbox(sphere);
    sphere->type |= tracer::kTypeHasMaterial;
    tracer::Texture* texture = plain_texture(colour);
    // With no diffuse and full ambient in every channel, the colour shown under white ambient
    // light is exactly the pigment colour.
    texture->finish->diffuse = 0.0f;
    texture->finish->ambient[0] = texture->finish->ambient[1] = texture->finish->ambient[2] = 1.0f;
    tracer::add_texture_layer(sphere->texture, texture);
    tracer::post_process_object(sphere);
    tracer::link_object_to_scene(sphere);
    return sphere;
}

void make_default_camera() {
    tracer::Camera* camera = tracer::create_camera();
    // The right vector's length is the aspect ratio: an 8 × 6 host gives 8 / 6 ≈ 1.33, and a 1 × 1
    // render gives 1.
    camera->right = {double(tracer::g_scene.width) / tracer::g_scene.height, 0.0, 0.0};
    tracer::g_scene.camera = camera;
}

void within_render(const std::function<void()>& scene, const std::function<void()>& body) {
    TestHost host;
    host.width = 1;
    host.height = 1;
    host.options = [] { tracer::g_options.output_to_file = false; };
    host.scene = scene;
    bool ran = false;
    // The flag keeps body to a single call, however many pixels are plotted.
    host.on_plot = [&](const PlottedPixel&) {
        if (ran) return;
        ran = true;
        body();
    };
    host.run_render();
    // Checks that live only in the body are skipped when the render never gets there, so a
    // render that failed on the way must fail the test itself.
    if (!ran)
        ADD_FAILURE() << "the render never reached the body";
    else if (host.aborts != 0)
        ADD_FAILURE() << "the render was aborted after the body";
}

// Trace level 1 with the reflection flag cleared makes this count as a primary ray. The depth from
// trace_ray is handed back only when depth is not null.
tracer::Colour trace_from_origin(const tracer::Vector3& direction, double* depth) {
    tracer::Ray ray;
    ray.direction = tracer::normalize(direction);
    tracer::g_state.trace_level = 1;
    tracer::g_state.in_reflection = false;
    tracer::Colour colour;
    const double d = tracer::trace_ray(&ray, colour, 1.0);
    if (depth != nullptr) *depth = d;
    return colour;
}

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tracer_test
