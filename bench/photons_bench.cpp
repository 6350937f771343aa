// Photon mapping: shooting and balancing a million photons, the nearest-photon search, and the
// caustics demonstration rendered whole.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "quorvane-render/caustics_scene.h"
#include "tracer/core/messages.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/photons/photon_map.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_host.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/box.h"
#include "tracer/shapes/plane.h"

namespace {

using Clock = std::chrono::steady_clock;

// Message sink that drops everything, so output does not disturb timing.
void silent(int, const char*, void*) {}

// A plain-pigment texture with only diffuse and the ior override changed from the finish's
// defaults; the floor passes −1.
tracer::Texture* plain(const tracer::Colour& colour, float diffuse, float ior) {
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = colour;
    texture->finish = tracer::create_finish();
    texture->finish->diffuse = diffuse;
    texture->finish->ior_override = ior;
    return texture;
}

// A point light over a clear glass slab on a floor: about a million photons pass the slab and
// are stored twice (under the slab and on the floor).
void slab_scene() {
    tracer::Camera* camera = tracer::create_camera();
    tracer::g_scene.camera = camera;
    tracer::LightSource* light = tracer::create_light_source();
    light->centre = {0.0, 6.0, 0.0};
    // Photons from this light are refracted, not reflected.
    light->flags |= tracer::kPhotonRefractionOnFlag | tracer::kPhotonReflectionOffFlag;
    tracer::post_process_object(light);
    tracer::link_object_to_scene(light);
    tracer::Box* slab = tracer::create_box();
    // A slab 2 wide, 2 deep and 0.3 thick, its top 3.7 below the light.
    slab->corner1 = {-1.0, 2.0, -1.0};
    slab->corner2 = {1.0, 2.3, 1.0};
    tracer::compute_box_bbox(slab);
    slab->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(slab->texture, plain({1.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 0.0f, 1.5f));
    // Marks the slab as the object photons are shot at.
    slab->flags |= tracer::kPhotonTargetFlag | tracer::kPhotonRefractionOnFlag | tracer::kPhotonReflectionOffFlag;
    tracer::post_process_object(slab);
    tracer::link_object_to_scene(slab);
    tracer::Plane* floor = tracer::create_plane();
    floor->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(floor->texture, plain({1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 0.6f, -1.0f));
    tracer::post_process_object(floor);
    tracer::link_object_to_scene(floor);
    tracer::g_options.photons = true;
    // Half diagonal 1.43 at 4 from the light: π (1.43 / s)² ≈ 1.2 M photons.
    tracer::g_options.photon.surface_spacing = 0.0023;
}

// A render host whose hooks time a render: build_scene stamps built, and the first plot_pixel call
// stamps first_pixel.
struct PhotonHost : tracer::RenderHost {
    Clock::time_point built{};
    Clock::time_point first_pixel{};
    bool timed = false;
    PhotonHost() {
        // A 1 × 1 image with no file output, so almost all the time after building goes to
        // photons.
        setup_options = [](tracer::RenderHost*) {
            tracer::g_scene.width = 1;
            tracer::g_scene.height = 1;
            tracer::g_options.output_to_file = false;
        };
        build_scene = [](tracer::RenderHost* host) {
            slab_scene();
            static_cast<PhotonHost*>(host)->built = Clock::now();
        };
        plot_pixel = [](tracer::RenderHost* host, int, int, int, int, int, int) {
            auto* self = static_cast<PhotonHost*>(host);
            if (!self->timed) self->first_pixel = Clock::now();
            self->timed = true;
        };
    }
};

// From the end of scene building to the first pixel: shooting, balancing and the gather
// radius estimate of the surface map.
void BM_ShootAndBalanceAMillionPhotons(benchmark::State& state) {
    tracer::set_message_output(silent, nullptr);
    double seconds = 0.0, photons = 0.0, stored = 0.0;
    for (auto _ : state) {
        PhotonHost host;
        // Replaces the constructor's hook so the first pixel also records the stored surface
        // photon count, carried out in host_context.
        host.plot_pixel = [](tracer::RenderHost* h, int, int, int, int, int, int) {
            auto* self = static_cast<PhotonHost*>(h);
            if (self->timed) return;
            self->first_pixel = Clock::now();
            self->timed = true;
            self->host_context = reinterpret_cast<void*>(long(tracer::g_frame.surface_photons.count));
        };
        host.run_render();
        // Only the span from scene built to first pixel is reported, through manual timing.
        const double s = std::chrono::duration<double>(host.first_pixel - host.built).count();
        state.SetIterationTime(s);
        seconds += s;
        photons += double(tracer::g_frame.photons_shot);
        // Recovers the photon count stashed by the hook.
        stored += double(reinterpret_cast<long>(host.host_context));
    }
    state.counters["photons_shot"] = photons / double(state.iterations());
    state.counters["photons_stored"] = stored / double(state.iterations());
    // Total photons over the summed measured seconds of both iterations.
    state.counters["photons_per_second"] = photons / seconds;
    tracer::set_message_output(nullptr, nullptr);
}
BENCHMARK(BM_ShootAndBalanceAMillionPhotons)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Balancing alone: a million photons spread over a plane and the space above it.
void BM_BalanceAMillionPhotons(benchmark::State& state) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    for (auto _ : state) {
        // Filling the map is left out of the time; only balancing is measured.
        state.PauseTiming();
        tracer::PhotonMap map;
        tracer::init_photon_map(map, 2);
        for (int i = 0; i < 1000000; ++i) {
            tracer::Photon& p = tracer::add_photon(map);
            p.position[0] = u(random);
            // One photon in three is placed above the plane, the other two on it at y = 0.
            p.position[1] = i % 3 == 0 ? u(random) : 0.0f;
            p.position[2] = u(random);
        }
        state.ResumeTiming();
        tracer::balance_photon_map(map);
        state.PauseTiming();
        tracer::free_photon_map(map);
        state.ResumeTiming();
    }
    // kIsRate divides the million photons per iteration by the measured time.
    state.counters["photons_per_second"] = benchmark::Counter(1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BalanceAMillionPhotons)->Unit(benchmark::kMillisecond)->Iterations(3);

// One search for the 100 nearest photons (with the surface weighting) in a million-photon map
// with the radius its estimate gives.
void BM_GatherNearestPhotons(benchmark::State& state) {
    tracer::reset_render_options();
    std::mt19937 random(2);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    tracer::PhotonMap map;
    tracer::init_photon_map(map, 2);
    for (int i = 0; i < 1000000; ++i) {
        tracer::Photon& p = tracer::add_photon(map);
        p.position[0] = u(random);
        // Every photon lies on y = 0, over a 10 × 10 square.
        p.position[1] = 0.0f;
        p.position[2] = u(random);
    }
    tracer::balance_photon_map(map);
    tracer::PhotonGather& gather = tracer::thread_state().photon_gather;
    // Sized for 100 photons per search.
    tracer::prepare_photon_gather(gather, 100);
    // Sets map.gather_radius, used for every search below.
    tracer::estimate_gather_radius(map, false);
    const tracer::Vector3 up{0.0, 1.0, 0.0};
    // Query points stay 0.5 inside the map's edges.
    std::uniform_real_distribution<double> at(0.5, 9.5);
    long found = 0;
    for (auto _ : state) {
        double radius;
        // Each search is centred on the plane with normal up, and the count found is summed.
        found += tracer::gather_photons(gather, {at(random), 0.0, at(random)}, map.gather_radius, radius, &up, true, map);
    }
    // kIsRate divides by seconds and kInvert flips the result: seconds / (iterations × 1e−9),
    // nanoseconds per search.
    state.counters["ns_per_estimate"] =
        benchmark::Counter(double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["photons_found"] = double(found) / double(state.iterations());
    tracer::release_photon_gather(gather);
    tracer::free_photon_map(map);
}
BENCHMARK(BM_GatherNearestPhotons);

struct CausticsHost : tracer::RenderHost {
    Clock::time_point start{};
    CausticsHost() {
        setup_options = [](tracer::RenderHost*) {
            // 320 × 240 with no file output.
            tracer::g_scene.width = 320;
            tracer::g_scene.height = 240;
            tracer::g_options.output_to_file = false;
        };
        build_scene = [](tracer::RenderHost*) { demo::build_caustics_scene(); };
    }
};

// The whole caustics demo at 320 × 240: scene, photons and pixels.
void BM_CausticsDemo(benchmark::State& state) {
    tracer::set_message_output(silent, nullptr);
    for (auto _ : state) {
        CausticsHost host;
        const Clock::time_point start = Clock::now();
        host.run_render();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Set on every iteration, so the last iteration's count is reported.
        state.counters["photons_shot"] = double(tracer::g_frame.photons_shot);
    }
    tracer::set_message_output(nullptr, nullptr);
}
BENCHMARK(BM_CausticsDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
