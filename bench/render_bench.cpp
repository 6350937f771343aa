// Whole renders of the demonstration scene through the render host, as rays per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "quorvane-render/demo_scene.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"
#include "tracer/render/render_state.h"

namespace {

struct BenchHost : tracer::RenderHost {
    int width, height;
    bool antialias = false;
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
        build_scene = [](tracer::RenderHost*) { demo::build_demo_scene(); };
    }
};

void silent(int, const char*, void*) {}

void BM_DemoRender(benchmark::State& state) {
    tracer::set_message_output(silent, nullptr);
    const int width = int(state.range(0)), height = int(state.range(1));
    for (auto _ : state) {
        BenchHost host(width, height);
        host.run_render();
    }
    state.counters["rays_per_second"] =
        benchmark::Counter(double(width) * height * state.iterations(), benchmark::Counter::kIsRate);
    tracer::set_message_output(nullptr, nullptr);
}
BENCHMARK(BM_DemoRender)->Args({160, 120})->Args({320, 240})->Unit(benchmark::kMillisecond);

// The demo at 640 × 480 with antialiasing threshold 0.3, depth 3: primary pixels per second and
// the share of pixels that were supersampled.
void BM_DemoRenderAntialiased(benchmark::State& state) {
    tracer::set_message_output(silent, nullptr);
    const int width = 640, height = 480;
    double share = 0.0;
    for (auto _ : state) {
        BenchHost host(width, height);
        host.antialias = true;
        host.run_render();
        share = double(tracer::g_frame.supersampled_pixels) / (double(width) * height);
    }
    state.counters["pixels_per_second"] =
        benchmark::Counter(double(width) * height * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["supersampled_share"] = share;
    tracer::set_message_output(nullptr, nullptr);
}
BENCHMARK(BM_DemoRenderAntialiased)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
