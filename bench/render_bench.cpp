// Whole renders of the demonstration scene through the render host. Only the render is timed:
// each iteration's clock starts once the scene is built. Rays are the rays really traced
// (camera, shadow, reflected and refracted), as the render counted them.

#include <benchmark/benchmark.h>

#include <chrono>

#include "quorvane-render/demo_scene.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_host.h"
#include "tracer/render/render_state.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BenchHost : tracer::RenderHost {
    int width, height;
    bool antialias = false;
    void (*make_scene)() = demo::build_demo_scene;
    Clock::time_point built{};
    BenchHost(int w, int h) : width(w), height(h) {
        setup_options = [](tracer::RenderHost* host) {
            auto* self = static_cast<BenchHost*>(host);
            tracer::g_scene.width = self->width;
            tracer::g_scene.height = self->height;
            tracer::g_options.output_to_file = false;
            tracer::g_options.antialias = self->antialias;
            tracer::g_options.antialias_threshold = 0.3;
            tracer::g_options.antialias_depth = 3;
        };
        build_scene = [](tracer::RenderHost* host) {
            auto* self = static_cast<BenchHost*>(host);
            self->make_scene();
            self->built = Clock::now();
        };
    }
};

void silent(int, const char*, void*) {}

// What a run of timed renders adds up to.
struct Totals {
    double seconds = 0.0;
    double rays = 0.0;
    double pixels = 0.0;
};

// Renders once, timing from the end of scene building to the end of the render.
void timed_render(benchmark::State& state, BenchHost& host, Totals& totals) {
    host.run_render();
    const double seconds = std::chrono::duration<double>(Clock::now() - host.built).count();
    state.SetIterationTime(seconds);
    totals.seconds += seconds;
    totals.rays += double(tracer::ray_counts().total());
    totals.pixels += double(host.width) * host.height;
}

void report(benchmark::State& state, const Totals& totals) {
    if (totals.seconds <= 0.0) return;
    state.counters["rays_per_second"] = totals.rays / totals.seconds;
    state.counters["rays_per_pixel"] = totals.rays / totals.pixels;
    state.counters["pixels_per_second"] = totals.pixels / totals.seconds;
}

void BM_DemoRender(benchmark::State& state) {
    tracer::set_message_output(silent, nullptr);
    const int width = int(state.range(0)), height = int(state.range(1));
    Totals totals;
    for (auto _ : state) {
        BenchHost host(width, height);
        timed_render(state, host, totals);
    }
    report(state, totals);
    tracer::set_message_output(nullptr, nullptr);
}
BENCHMARK(BM_DemoRender)->Args({160, 120})->Args({320, 240})->UseManualTime()->Unit(benchmark::kMillisecond);

// The demo at 640 × 480 with antialiasing threshold 0.3, depth 3, and the share of pixels
// that were supersampled.
void BM_DemoRenderAntialiased(benchmark::State& state) {
    tracer::set_message_output(silent, nullptr);
    const int width = 640, height = 480;
    Totals totals;
    double share = 0.0;
    for (auto _ : state) {
        BenchHost host(width, height);
        host.antialias = true;
        timed_render(state, host, totals);
        share = double(tracer::g_frame.supersampled_pixels) / (double(width) * height);
    }
    report(state, totals);
    state.counters["supersampled_share"] = share;
    tracer::set_message_output(nullptr, nullptr);
}
BENCHMARK(BM_DemoRenderAntialiased)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The atmosphere demo: ground fog, a spot-lit medium in a glass ball, a rainbow and a sky.
// Rays count only the traced ones; the media samples and their shadow tests (counted among the
// shadow rays) are where the time goes.
void BM_AtmosphereDemoRender(benchmark::State& state) {
    tracer::set_message_output(silent, nullptr);
    const int width = int(state.range(0)), height = int(state.range(1));
    Totals totals;
    for (auto _ : state) {
        BenchHost host(width, height);
        host.make_scene = demo::build_atmosphere_demo_scene;
        timed_render(state, host, totals);
    }
    report(state, totals);
    tracer::set_message_output(nullptr, nullptr);
}
BENCHMARK(BM_AtmosphereDemoRender)->Args({320, 240})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
