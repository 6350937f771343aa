// Whole renders of the fixed benchmark scenes (spheres, torus, spheres10k) through the render
// host, on one worker and on every core.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_scenes.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"

namespace {

// The first benchmark argument indexes this array, so the {0, 1, 2} in ArgsProduct below must stay
// within its three names.
const char* const kScenes[] = {"spheres", "torus", "spheres10k"};

struct SceneHost : tracer::RenderHost {
    std::string scene;
    int threads = 1;
    SceneHost() {
        setup_options = [](tracer::RenderHost* host) {
            auto* self = static_cast<SceneHost*>(host);
            const bench_scenes::SceneSize size = bench_scenes::bench_scene_size(self->scene);
            tracer::g_scene.width = size.width;
            tracer::g_scene.height = size.height;
            tracer::g_options.output_to_file = false;
            tracer::g_options.threads = self->threads;
        };
        build_scene = [](tracer::RenderHost* host) {
            bench_scenes::build_bench_scene(static_cast<SceneHost*>(host)->scene);
        };
    }
};

void silent(int, const char*, void*) {}

// Arguments: scene index, threads (0: every core).
void BM_BenchScene(benchmark::State& state) {
    tracer::set_message_output(silent, nullptr);
    SceneHost host;
    host.scene = kScenes[state.range(0)];
    // An argument of 0 becomes tracer::available_cores(); on an eight-core machine, for example,
    // the label reads "torus, 8 thread(s)".
    host.threads = state.range(1) > 0 ? int(state.range(1)) : tracer::available_cores();
    state.SetLabel(host.scene + ", " + std::to_string(host.threads) + " thread(s)");
    // The host and its scene name are set once, outside the loop. Each iteration runs one whole
    // render through run_render, measured in wall-clock time.
    for (auto _ : state) host.run_render();
    tracer::set_message_output(nullptr, nullptr);
}
// Each of the three scenes runs on one thread and on every core, giving six cases of three
// iterations each.
BENCHMARK(BM_BenchScene)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
