// Cost of the innermost shading loops: lattice noise, six-octave turbulence and the pattern
// evaluations of granite, crackle and wood.

#include <benchmark/benchmark.h>

#include <vector>

#include "tracer/core/messages.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/patterns.h"
#include "tracer/materials/warps.h"
#include "tracer/render/options.h"

namespace {

using namespace tracer;

// Points along a slow diagonal sweep, as neighbouring pixels of a surface would give them.
std::vector<Vector3> sweep_points(double step) {
    // 4096 points: run_over_points wraps with a mask, so the count must be a power of two.
    std::vector<Vector3> points;
    for (int i = 0; i < 4096; ++i)
        points.push_back({0.31 + i * step, -1.7 + i * step * 0.37, 2.05 - i * step * 0.61});
    return points;
}

struct NoiseSetUp {
    NoiseSetUp() {
        // Options are reset before the noise tables are built.
        g_options = RenderOptions{};
        initialize_noise();
    }
    ~NoiseSetUp() { free_noise_tables(); }
};

template <class Evaluate>
void run_over_points(benchmark::State& state, const std::vector<Vector3>& points,
                     Evaluate&& evaluate) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate(points[i]));
        // i & 4095 returns to the first point after the last.
        i = (i + 1) & (points.size() - 1);
    }
}

void BM_Noise(benchmark::State& state) {
    NoiseSetUp tables;
    const auto points = sweep_points(0.013);
    // A null last argument for each evaluation.
    run_over_points(state, points, [](const Vector3& p) { return noise(p, nullptr); });
}
BENCHMARK(BM_Noise);

void BM_Turbulence6Octaves(benchmark::State& state) {
    NoiseSetUp tables;
    const auto points = sweep_points(0.013);
    run_over_points(state, points,
                    [](const Vector3& p) { return turbulence(p, 6, 2.0, 0.5, nullptr); });
}
BENCHMARK(BM_Turbulence6Octaves);

void BM_Granite(benchmark::State& state) {
    NoiseSetUp tables;
    PatternHeader granite;
    // A default header with only its type set.
    granite.type = kGranitePattern;
    const auto points = sweep_points(0.013);
    run_over_points(state, points,
                    [&](const Vector3& p) { return Evaluate_TPat(&granite, p, nullptr); });
}
BENCHMARK(BM_Granite);

// Arg 0: successive points mostly in one cell (the cache is reused); 1: every point in a new cell.
void BM_Crackle(benchmark::State& state) {
    NoiseSetUp tables;
    PatternHeader crackle;
    make_crackle_pattern(&crackle);
    // A step of 0.013 moves about 0.013 per axis per point; 1.7 jumps across cells.
    const auto points = sweep_points(state.range(0) == 0 ? 0.013 : 1.7);
    run_over_points(state, points,
                    [&](const Vector3& p) { return Evaluate_TPat(&crackle, p, nullptr); });
    // The header's pattern data is released after the timing loop.
    destroy_tpattern(crackle);
}
BENCHMARK(BM_Crackle)->Arg(0)->Arg(1);

void BM_Wood(benchmark::State& state) {
    NoiseSetUp tables;
    PatternHeader wood;
    wood.type = kWoodPattern;
    wood.wave_type = kTriangleWave;
    // A classic turbulence warp of 0.5 on all three axes, hung on the wood pattern.
    auto* turb = static_cast<TurbulenceWarp*>(create_warp(kClassicTurbulenceWarp));
    turb->turbulence = {0.5, 0.5, 0.5};
    wood.warps = turb;
    const auto points = sweep_points(0.013);
    run_over_points(state, points,
                    [&](const Vector3& p) { return Evaluate_TPat(&wood, p, nullptr); });
    destroy_tpattern(wood);
}
BENCHMARK(BM_Wood);

}  // namespace

BENCHMARK_MAIN();
