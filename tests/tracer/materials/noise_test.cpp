/*
 * Checks the noise module against references written into the tests: the random sequence from a
 * fixed seed, the value and hash tables, the lattice sum behind noise and vector_noise, generator
 * choice through the pattern header flags, turbulence octave sums, the wave tables, and rebuilds.
 * lattice_index, corner_hash and reference_lattice_sum recompute the lattice from the tables so
 * that expected values are independent of the module's code. The final test runs two renders and
 * checks that both see identical tables and seed and that the tables are freed afterwards.
 */
#include "tracer/materials/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "materials/materials_test_support.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/patterns.h"
#include "tracer/materials/warps.h"
#include "tracer/render/camera.h"
#include "tracer/render/render.h"
#include "tracer/render/render_host.h"

namespace tracer {
namespace {

using testing::MaterialsTest;

using NoiseTest = MaterialsTest;

// Negative inputs are moved down by almost 1 before truncation so that truncation acts as floor:
// −2.0 gives −2, and −0.25 becomes −1.2499999999, giving −1. The offset result is then masked to
// the range 0..4095.
int lattice_index(double x) {
    const double t = x >= 0.0 ? x : x - 0.9999999999;
    return static_cast<int>((static_cast<long long>(t) + 1808) & 0xFFF);
}

// Indices can reach 4096 for the +1 corner, and the XOR results can reach 8191. The doubled hash
// table covers both. Only the low 8 bits of the final lookup are kept.
int corner_hash(int ix, int iy, int iz) {
    const std::uint16_t* h = noise_tables().hash;
    return h[h[h[ix] ^ iy] ^ iz] & 0xFF;
}

// The lattice sum written out from its definition, corner by corner.
double reference_lattice_sum(const Vector3& p, int component) {
    // f is the point's fractional offset in its cell, and s is the smoothed weight 3f² − 2f³.
    const double x[3] = {p.x, p.y, p.z};
    int index[3];
    double f[3], s[3];
    for (int k = 0; k < 3; ++k) {
        const double t = x[k] >= 0.0 ? x[k] : x[k] - 0.9999999999;
        const long long i = static_cast<long long>(t);
        f[k] = x[k] - static_cast<double>(i);
        index[k] = static_cast<int>((i + 1808) & 0xFFF);
        s[k] = f[k] * f[k] * (3.0 - 2.0 * f[k]);
    }
    double sum = 0.0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) {
                // Each corner reads four consecutive table values starting at its hash plus
                // 4·component. Components 1 and 2 therefore use offsets 4 and 8, which
                // vector_noise's y and z checks rely on.
                const int h = corner_hash(index[0] + a, index[1] + b, index[2] + c) + 4 * component;
                // Half the first value, plus the dot product of the next three values with the
                // point's offset from this corner.
                const double value =
                    noise_value_table[h] / 2.0 + (f[0] - a) * noise_value_table[h + 1] +
                    (f[1] - b) * noise_value_table[h + 2] + (f[2] - c) * noise_value_table[h + 3];
                // Trilinear weights built from the smoothed fractions, which sum to 1 over the
                // eight corners.
                const double w =
                    (a ? s[0] : 1 - s[0]) * (b ? s[1] : 1 - s[1]) * (c ? s[2] : 1 - s[2]);
                sum += w * value;
            }
    return sum;
}

PatternHeader header_with_generator(int generator) {
    PatternHeader h;
    // The generator number is stored in the header flags, shifted by kNoiseGeneratorShift.
    h.flags = static_cast<std::uint16_t>(generator << kNoiseGeneratorShift);
    return h;
}

// The points cover negative, zero and very large coordinates, where the lattice index wraps
// through the 12-bit mask.
const Vector3 kSamplePoints[] = {{0.3, 0.7, 0.1},     {-0.25, 1.5, -3.75}, {12.01, -7.5, 0.999},
                                 {-1000.4, 3.3, 2.2}, {0.0, 0.0, 0.0},     {5e6, -2.5e6, 1.25}};

TEST(RandomGenerator, SeedAccessDrivesTheTracerSequence) {
    // Seed 0 fixes the first three outputs and the seed that follows them. Both seed getters must
    // report the same value.
    set_seed(0);
    EXPECT_EQ(next_random(), 0);
    EXPECT_EQ(next_random(), 30576);
    EXPECT_EQ(next_random(), 16323);
    EXPECT_EQ(get_seed(), 1069748487u);
    EXPECT_EQ(tracer_get_seed(), 1069748487u);
}

TEST_F(NoiseTest, ValueTableStartsWithTheFixedValuesAndStaysInRange) {
    // The first six values are compared exactly, and every value in the table must lie within [−1,
    // 1].
    const double first[] = {-1.0, 0.604974, -0.937102, 0.414115, 0.576226, -0.0161593};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(noise_value_table[i], first[i]);
    for (double v : noise_value_table) {
        EXPECT_GE(v, -1.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST_F(NoiseTest, HashTableIsTheSeedZeroShuffleStoredTwice) {
    // The reference shuffle starts from the identity and, from 4095 down to 0, swaps entry i with
    // entry next_random() & 0xFFF, all under seed 0. The table's second half must repeat its first
    // half.
    std::vector<int> expected(4096);
    for (int i = 0; i < 4096; ++i) expected[i] = i;
    set_seed(0);
    for (int i = 4095; i >= 0; --i) std::swap(expected[i], expected[next_random() & 0xFFF]);
    const NoiseTables& t = noise_tables();
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(t.hash[i], expected[i]) << i;
        ASSERT_EQ(t.hash[4096 + i], t.hash[i]) << i;
    }
}

TEST_F(NoiseTest, LatticePointsGiveTheHalvedTableValue) {
    // At an integer point f = 0, so only corner (0, 0, 0) has weight 1 and every gradient term
    // vanishes, leaving half the table value. The default generator then scales and clamps that
    // value, while generator 1 only adds 0.5 and clamps.
    const Vector3 p{3.0, -2.0, 7.0};
    const int h = corner_hash(lattice_index(3.0), lattice_index(-2.0), lattice_index(7.0));
    const double s = noise_value_table[h] / 2.0;
    EXPECT_NEAR(noise(p, nullptr), std::clamp((s + 1.05242) * 0.48985582, 0.0, 1.0), 1e-12);
    const PatternHeader first = header_with_generator(1);
    EXPECT_NEAR(noise(p, &first), std::clamp(s + 0.5, 0.0, 1.0), 1e-12);
    const Vector3 v = vector_noise(p);
    EXPECT_NEAR(v.x, noise_value_table[h] / 2.0, 1e-12);
    EXPECT_NEAR(v.y, noise_value_table[h + 4] / 2.0, 1e-12);
    EXPECT_NEAR(v.z, noise_value_table[h + 8] / 2.0, 1e-12);
}

// At general points the same mappings apply to the full lattice sum, and vector_noise returns the
// unclamped sums of components 0, 1 and 2.
TEST_F(NoiseTest, NoiseAndVectorNoiseFollowTheLatticeSum) {
    const PatternHeader first = header_with_generator(1);
    for (const Vector3& p : kSamplePoints) {
        const double sum = reference_lattice_sum(p, 0);
        EXPECT_NEAR(noise(p, nullptr), std::clamp((sum + 1.05242) * 0.48985582, 0.0, 1.0), 1e-12);
        EXPECT_NEAR(noise(p, &first), std::clamp(sum + 0.5, 0.0, 1.0), 1e-12);
        const Vector3 v = vector_noise(p);
        EXPECT_NEAR(v.x, sum, 1e-12);
        EXPECT_NEAR(v.y, reference_lattice_sum(p, 1), 1e-12);
        EXPECT_NEAR(v.z, reference_lattice_sum(p, 2), 1e-12);
    }
}

// The faces include negative values, zero, and 4095 and 4096, where the index wraps. Points 1e-9
// apart on either side of a face must give noise values within 1e-6 of each other.
TEST_F(NoiseTest, NoiseIsContinuousAcrossCellFaces) {
    for (double face : {-3.0, -1.0, 0.0, 1.0, 4095.0, 4096.0}) {
        for (int axis = 0; axis < 3; ++axis) {
            Vector3 below{0.37, -0.61, 2.29}, above = below;
            below[axis] = face - 1e-9;
            above[axis] = face + 1e-9;
            EXPECT_NEAR(noise(below, nullptr), noise(above, nullptr), 1e-6)
                << face << " axis " << axis;
            const PatternHeader g3 = header_with_generator(3);
            EXPECT_NEAR(noise(below, &g3), noise(above, &g3), 1e-6) << face << " axis " << axis;
        }
    }
}

// Generators 1 to 3 all stay within [0, 1] over 2000 spread-out points. Generator 3 differs from
// generator 2, and generator 2 equals the result with no header.
TEST_F(NoiseTest, EveryGeneratorStaysInUnitRange) {
    for (int generator = 1; generator <= 3; ++generator) {
        const PatternHeader h = header_with_generator(generator);
        for (int i = 0; i < 2000; ++i) {
            const Vector3 p{i * 0.173 - 150.0, i * 0.0371 + 2.0, -i * 0.291};
            const double n = noise(p, &h);
            ASSERT_GE(n, 0.0);
            ASSERT_LE(n, 1.0);
        }
    }
    const PatternHeader g2 = header_with_generator(2), g3 = header_with_generator(3);
    EXPECT_NE(noise({0.3, 0.4, 0.5}, &g3), noise({0.3, 0.4, 0.5}, &g2));
    EXPECT_EQ(noise({0.3, 0.4, 0.5}, &g2), noise({0.3, 0.4, 0.5}, nullptr));
}

// Huge, NaN and infinite coordinates must still give noise in [0, 1] and a finite vector noise.
TEST_F(NoiseTest, OutOfRangeCoordinatesGiveANoiseValue) {
    const double big = 1e300;
    for (const Vector3& p : {Vector3{big, -big, 0.5}, Vector3{std::nan(""), 1.0, 2.0},
                             Vector3{HUGE_VAL, -HUGE_VAL, 1.0}}) {
        const double n = noise(p, nullptr);
        EXPECT_GE(n, 0.0);
        EXPECT_LE(n, 1.0);
        const Vector3 v = vector_noise(p);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST_F(NoiseTest, TurbulenceSumsOctavesOfShiftedNoise) {
    const Vector3 p{0.31, -1.7, 2.05};
    // Each term is 2·noise − 0.5 at the scaled point. Only the first octave is clamped into [0,
    // 1]; each later octave k is weighted by ωᵏ at scale λᵏ, so with λ = 3 and ω = 0.4 the weights
    // are 1, 0.4 and 0.16 at scales 1, 3 and 9.
    auto term = [&](double scale) { return 2.0 * noise(p * scale, nullptr) - 0.5; };
    EXPECT_NEAR(turbulence(p, 1, 2.0, 0.5, nullptr), std::clamp(term(1.0), 0.0, 1.0), 1e-12);
    const double three = std::clamp(term(1.0), 0.0, 1.0) + 0.4 * term(3.0) + 0.16 * term(9.0);
    EXPECT_NEAR(turbulence(p, 3, 3.0, 0.4, nullptr), three, 1e-12);

    const PatternHeader first = header_with_generator(1);
    // With generator 1 the octaves are plain noise values, weighted 1 and 0.5, with no shift or
    // clamp.
    const double plain = noise(p, &first) + 0.5 * noise(p * 2.0, &first);
    EXPECT_NEAR(turbulence(p, 2, 2.0, 0.5, &first), plain, 1e-12);

    TurbulenceWarp warp;
    warp.octaves = 3;
    warp.lambda = 3.0f;
    warp.omega = 0.4f;
    // The warp overload takes its octaves, lambda and omega from the warp record.
    EXPECT_NEAR(turbulence(p, warp, nullptr), turbulence(p, 3, 3.0, 0.4f, nullptr), 1e-12);
}

TEST_F(NoiseTest, VectorTurbulenceSumsOctavesOfVectorNoise) {
    const Vector3 p{-0.8, 0.45, 7.3};
    // The three octaves are weighted 1, 0.5 and 0.25 at scales 1, 2 and 4, with no clamping.
    const Vector3 expected =
        vector_noise(p) + vector_noise(p * 2.0) * 0.5 + vector_noise(p * 4.0) * 0.25;
    testing::expect_vector_near(vector_turbulence(p, 3, 2.0, 0.5), expected, 1e-12);
}

TEST_F(NoiseTest, WaveTablesHoldNumberOfWavesUnitSources) {
    // Number_Of_Waves is read when the tables are built, so the tables are rebuilt after changing
    // it. Source j is the normalised vector_noise at (j, 0, 0), and every frequency lies in [0.01,
    // 1.01].
    g_options.Number_Of_Waves = 4;
    initialize_noise();
    const NoiseTables& t = noise_tables();
    ASSERT_EQ(t.wave_count, 4);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(length(t.wave_sources[j]), 1.0, 1e-12);
        testing::expect_vector_near(t.wave_sources[j],
                                    normalize(vector_noise({double(j), 0.0, 0.0})), 1e-12);
        EXPECT_GE(t.wave_frequencies[j], 0.01);
        EXPECT_LE(t.wave_frequencies[j], 1.01);
    }
}

TEST_F(NoiseTest, ZeroWavesIsAFatalAllocationError) {
    // The tables are freed first so the rebuild starts from nothing. A zero wave count makes the
    // build throw RenderAbort and report "zero size block", which the fixture captures.
    free_noise_tables();
    g_options.Number_Of_Waves = 0;
    EXPECT_THROW(initialize_noise(), RenderAbort);
    EXPECT_NE(messages.find("zero size block"), std::string::npos);
}

TEST_F(NoiseTest, RebuildingGivesTheSameTablesAndSeed) {
    // Rebuilding resets the seed to the same value whatever seed was set before, and it reproduces
    // the same turbulence values exactly.
    const std::uint32_t seed_after_first = get_seed();
    std::vector<double> before;
    for (const Vector3& p : kSamplePoints) before.push_back(turbulence(p, 6, 2.0, 0.5, nullptr));
    set_seed(987654);
    initialize_noise();
    EXPECT_EQ(get_seed(), seed_after_first);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(turbulence(kSamplePoints[i], 6, 2.0, 0.5, nullptr), before[i]);
}

// What a render sees right after the scene is built: the seed and a set of pattern values.
struct RenderSample {
    std::vector<double> values;
    std::uint32_t seed = 0;
    bool tables_present = false;
};

// Used as the build_scene callback. host_context points to the sample vector. Each call records
// the seed, whether g_frame has tables, and noise, turbulence, granite, turbulence-warped wood and
// crackle at each sample point, ending with one random draw.
void sample_during_render(RenderHost* host) {
    auto* samples = static_cast<std::vector<RenderSample>*>(host->host_context);
    g_scene.camera = create_camera();
    RenderSample s;
    s.seed = get_seed();
    s.tables_present = g_frame.noise_tables != nullptr;
    PatternHeader granite, wood, crackle;
    granite.type = kGranitePattern;
    wood.type = kWoodPattern;
    // The warp is created generically and cast to TurbulenceWarp to set its turbulence vector.
    wood.warps = create_warp(kClassicTurbulenceWarp);
    static_cast<TurbulenceWarp*>(wood.warps)->turbulence = {0.3, 0.3, 0.3};
    make_crackle_pattern(&crackle);
    for (const Vector3& p : kSamplePoints) {
        s.values.push_back(noise(p, nullptr));
        s.values.push_back(turbulence(p, 6, 2.0, 0.5, nullptr));
        s.values.push_back(Evaluate_TPat(&granite, p, nullptr));
        s.values.push_back(Evaluate_TPat(&wood, p, nullptr));
        s.values.push_back(Evaluate_TPat(&crackle, p, nullptr));
    }
    // Appending a random draw makes any difference in the generator's state between the two
    // renders show up in values.
    s.values.push_back(next_random());
    destroy_tpattern(wood);
    destroy_tpattern(crackle);
    samples->push_back(s);
}

TEST(NoiseInRenders, EveryRenderSeesTheSameNoiseAndFreesIt) {
    // Messages from the renders are discarded.
    set_message_output([](int, const char*, void*) {}, nullptr);
    std::vector<RenderSample> samples;
    RenderHost host;
    host.host_context = &samples;
    // With no file output and a 1 × 1 image, each render stays minimal.
    host.setup_options = [](RenderHost*) {
        g_options.output_to_file = false;
        g_scene.width = 1;
        g_scene.height = 1;
    };
    host.build_scene = sample_during_render;
    const AllocationStats before = allocation_stats();
    tracer::run_render(&host);
    // The seed is changed between the renders, so equal samples show that each render resets it.
    set_seed(424242);  // whatever happens between renders
    tracer::run_render(&host);
    set_message_output(nullptr, nullptr);

    ASSERT_EQ(samples.size(), 2u);
    EXPECT_TRUE(samples[0].tables_present);
    EXPECT_EQ(samples[0].seed, samples[1].seed);
    EXPECT_EQ(samples[0].values, samples[1].values);
    // After a render the frame's tables are gone, and the block count shows nothing from either
    // render remains allocated.
    EXPECT_EQ(g_frame.noise_tables, nullptr);
    EXPECT_EQ(allocation_stats().blocks, before.blocks);
}

}  // namespace
}  // namespace tracer
