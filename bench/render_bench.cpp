// Whole renders of the demonstration scene through the render host, as rays per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "quorvane-render/demo_scene.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"

namespace {

struct BenchHost : tracer::RenderHost {
    int width, height;
    BenchHost(int w, int h) : width(w), height(h) {
        setup_options = [](tracer::RenderHost* host) {
            auto* self = static_cast<BenchHost*>(host);
            tracer::g_scene.width = self->width;
            tracer::g_scene.height = self->height;
            tracer::g_options.output_to_file = false;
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

}  // namespace

BENCHMARK_MAIN();
