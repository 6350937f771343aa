// Cost of one shadow test behind an opaque blocker, with and without the per-light blocker
// cache, among a row of other objects the search must visit.

#include <benchmark/benchmark.h>

#include "tracer/core/messages.h"
#include "tracer/lights/light_source.h"
#include "tracer/lights/lighting.h"
#include "tracer/render/render_state.h"
#include "tracer/materials/texture.h"
#include "tracer/render/options.h"
#include "tracer/shapes/sphere.h"

namespace {

void silent(int, const char*, void*) {}

void add_sphere(const tracer::Vector3& centre, double radius) {
    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    tracer::compute_sphere_bbox(sphere);
    tracer::post_process_object(sphere);
    tracer::link_object_to_scene(sphere);
}

void BM_ShadowTest(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    tracer::set_message_output(silent, nullptr);
    tracer::reset_render_options();
    for (int i = 0; i < 20; ++i) add_sphere({-20.0 + 2.0 * i, 3.0, 8.0}, 0.5);  // off the shadow ray
    add_sphere({0, 5, 0}, 1.0);                                                  // the blocker
    tracer::LightSource* light = tracer::create_light_source();
    light->centre = {0, 10, 0};
    tracer::post_process_object(light);
    tracer::link_object_to_scene(light);
    tracer::g_state.blocker_cache.assign(1, nullptr);  // as a render gives each worker

    const tracer::Vector3 point{0, 0, 0};
    tracer::Ray shading_ray;
    for (auto _ : state) {
        if (!cached) tracer::clear_blocker_cache();
        tracer::Ray light_ray;
        double distance;
        tracer::setup_light_ray(light, distance, light_ray, shading_ray, point);
        tracer::Colour colour{1, 1, 1, 0, 0};
        tracer::test_light_shadow(light, distance, light_ray, shading_ray, point, colour);
        benchmark::DoNotOptimize(colour);
    }
    tracer::destroy_object_chain(tracer::g_scene.object_list);
    tracer::g_scene = tracer::TracerScene{};
    tracer::free_istack_pool();
    tracer::set_message_output(nullptr, nullptr);
}
BENCHMARK(BM_ShadowTest)->Arg(0)->Arg(1)->ArgNames({"cached"});

}  // namespace

BENCHMARK_MAIN();
