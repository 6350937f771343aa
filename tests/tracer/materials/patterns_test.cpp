/*
 * Drives Evaluate_TPat through the pattern kinds and checks the value each one returns.
 * raw_pattern builds headers with frequency 0, so each kind's raw value comes out unshaped. A
 * table of points covers the geometric kinds. The noise, turbulence, wave and crackle kinds are
 * compared against values recomputed here from noise, turbulence and the shared noise tables.
 * Helpers rebuild crackle's feature points by brute force from cell_hash and the random generator,
 * saving and restoring the seed around their draws. Further tests check that unknown kinds or wave
 * types abort the render, that results depend only on the point and the record, and that cells and
 * crackle leave the global seed unchanged.
 */
#include "tracer/materials/patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "materials/materials_test_support.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/warps.h"
#include "tracer/objects/object.h"

namespace tracer {
namespace {

using PatternTest = testing::MaterialsTest;

// A header of the kind with the parameters the material conversion gives it; frequency 0 and
// the ramp wave leave the kind's own value.
PatternHeader raw_pattern(int kind) {
    PatternHeader h;
    h.type = static_cast<std::uint16_t>(kind);
    // Frequency 0 skips the wave step entirely, so raw values outside [0, 1] come back as
    // computed, such as radial's 1.25 on −z or spiral1's 1.75.
    h.frequency = 0.0f;
    // Every kind's parameters go onto the same header so that one builder serves all rows of the
    // tables: a gradient along x, plus the brick, arm, control and fractal values that the table
    // cases rely on.
    h.vals.gradient = {1.0, 0.0, 0.0};
    h.vals.brick = {{8.0, 3.0, 4.5}, 0.5};
    h.vals.arms = 3;
    h.vals.control0 = h.vals.control1 = 1.0f;
    FractalData& f = h.vals.fractal;
    // With 10 iterations, the mandel point that escapes at once gives 0 and the one that escapes
    // at the fourth iteration gives 0.3, so the exterior value steps by 1/10 per iteration.
    f.max_iterations = 10;
    f.interior_type = 0;
    f.exterior_type = 1;
    f.exterior_factor = f.interior_factor = 1.0;
    f.exponent = 4;
    return h;
}

// One row of the value table: a label for failure messages, the kind, the point, and the raw value
// expected within 1e-9.
struct ValueCase {
    const char* what;
    int kind;
    Vector3 point;
    double expected;
};

// Checker gives 0 or 1 by the parity of the cell sum, with cell faces shifted by a small offset:
// −0.0005 stays in the origin's cell, −0.002 does not, and 0.9995 already counts as the next cell.
// The gradient wraps −0.25 to 0.75. Onion takes the fractional distance, so radii 0.5 and 1.5 both
// give 0.5. Planar, spherical, boxed and cylindrical give 1 minus |y|, the distance from the
// origin, the largest coordinate magnitude or the distance from the y axis, floored at 0.
const ValueCase kValueCases[] = {
    {"checker cell of the origin", kCheckerPattern, {0.5, 0.5, 0.5}, 0.0},
    {"checker next cell in x", kCheckerPattern, {1.5, 0.5, 0.5}, 1.0},
    {"checker diagonal cell", kCheckerPattern, {1.5, 1.5, 0.5}, 0.0},
    {"checker just below 0 is still the origin's cell", kCheckerPattern, {-0.0005, 0.5, 0.5}, 0.0},
    {"checker beyond the offset", kCheckerPattern, {-0.002, 0.5, 0.5}, 1.0},
    {"checker face shifted by the offset", kCheckerPattern, {0.9995, 0.5, 0.5}, 1.0},
    {"checker odd sum of negative cells", kCheckerPattern, {-1.5, -2.5, -3.5}, 1.0},
    {"checker even sum of negative cells", kCheckerPattern, {-2.5, -0.5, 0.5}, 0.0},
    {"checker beyond 2^53 every cell sum is even", kCheckerPattern, {1e17, 0.5, 0.5}, 0.0},
    {"checker near 2^53 an odd cell", kCheckerPattern, {9007199254740991.0, 0.0, 0.0}, 1.0},
    {"checker at infinity", kCheckerPattern, {HUGE_VAL, 0.5, 0.5}, 1.0},
    {"brick inside", kBrickPattern, {2.0, 1.5, 1.0}, 1.0},
    {"brick horizontal joint", kBrickPattern, {2.0, -0.4, 1.0}, 0.0},
    {"brick vertical joint of an even row", kBrickPattern, {-0.45, 1.5, 1.0}, 0.0},
    {"brick depth joint of an even row", kBrickPattern, {2.0, 1.5, 1.8}, 0.0},
    {"brick shifted joint of an odd row", kBrickPattern, {3.6, 4.5, 1.0}, 0.0},
    {"brick inside an odd row", kBrickPattern, {2.0, 4.5, 1.0}, 1.0},
    {"brick depth joint of an odd row", kBrickPattern, {2.0, 4.5, -0.45}, 0.0},
    {"hexagon centre", kHexagonPattern, {0.0, 0.0, 0.0}, 0.0},
    {"hexagon", kHexagonPattern, {1.25, 0.0, 0.0}, 2.0},
    {"hexagon", kHexagonPattern, {0.25, 0.0, 1.0}, 1.0},
    {"hexagon negative z", kHexagonPattern, {0.25, 0.0, -1.0}, 2.0},
    {"hexagon below a diagonal", kHexagonPattern, {0.6, 0.0, 0.2}, 0.0},
    {"hexagon above a diagonal", kHexagonPattern, {0.6, 0.0, 0.8}, 2.0},
    {"hexagon", kHexagonPattern, {2.2, 0.0, 3.1}, 0.0},
    {"hexagon", kHexagonPattern, {0.7, 0.0, 2.0}, 1.0},
    {"gradient", kGradientPattern, {0.3, 5.0, 5.0}, 0.3},
    {"gradient above 1 wraps", kGradientPattern, {2.25, 0.0, 0.0}, 0.25},
    {"gradient negative wraps into [0, 1)", kGradientPattern, {-0.25, 0.0, 0.0}, 0.75},
    {"onion", kOnionPattern, {0.3, 0.4, 0.0}, 0.5},
    {"onion second ring", kOnionPattern, {0.0, 1.5, 0.0}, 0.5},
    {"leopard",
     kLeopardPattern,
     {std::numbers::pi / 2, std::numbers::pi / 2, std::numbers::pi / 2},
     1.0},
    {"leopard origin", kLeopardPattern, {0.0, 0.0, 0.0}, 0.0},
    {"radial on the y axis", kRadialPattern, {0.0, 5.0, 0.0}, 0.25},
    {"radial near the axis", kRadialPattern, {0.0005, 3.0, -0.0009}, 0.25},
    {"radial +x", kRadialPattern, {1.0, 0.0, 0.0}, 1.0},
    {"radial +z", kRadialPattern, {0.0, 0.0, 1.0}, 0.75},
    {"radial -z", kRadialPattern, {0.0, 0.0, -1.0}, 1.25},
    {"planar", kPlanarPattern, {0.0, 0.25, 7.0}, 0.75},
    {"planar beyond 1", kPlanarPattern, {0.0, 1.5, 0.0}, 0.0},
    {"spherical", kSphericalPattern, {0.3, 0.4, 0.0}, 0.5},
    {"spherical beyond 1", kSphericalPattern, {1.0, 1.0, 0.0}, 0.0},
    {"boxed", kBoxedPattern, {0.2, -0.7, 0.1}, 0.3},
    {"boxed beyond 1", kBoxedPattern, {0.0, 0.0, 1.2}, 0.0},
    {"cylindrical", kCylindricalPattern, {0.3, 9.0, 0.4}, 0.5},
    {"cylindrical beyond 1", kCylindricalPattern, {1.0, 0.0, 1.0}, 0.0},
    {"quilted", kQuiltedPattern, {0.75, 0.5, 0.5}, 0.05563010404427083},
    {"quilted centre", kQuiltedPattern, {0.5, 0.5, 0.5}, 0.0},
    {"marble without turbulence", kMarblePattern, {0.3, 2.0, 2.0}, 0.3},
    {"wood without turbulence", kWoodPattern, {0.3, 0.4, 9.0}, 0.5},
    {"spiral1", kSpiral1Pattern, {1.0, 0.0, 0.0}, 1.75},
    {"spiral1 on the axis", kSpiral1Pattern, {0.0, 0.0, 0.25}, 0.25},
    {"spiral2", kSpiral2Pattern, {1.0, 0.0, 0.0}, 0.5},
    {"mandel interior", kMandelPattern, {0.0, 0.0, 0.0}, 1.0},
    {"mandel escaping at once", kMandelPattern, {3.0, 0.0, 0.0}, 0.0},
    {"mandel escaping at the fourth iteration", kMandelPattern, {0.5, 0.5, 0.0}, 0.3},
};

TEST_F(PatternTest, KindsGiveTheirValuesAtChosenPoints) {
    // Each row gets a fresh header, so no row can affect another.
    for (const ValueCase& c : kValueCases) {
        const PatternHeader h = raw_pattern(c.kind);
        EXPECT_NEAR(Evaluate_TPat(&h, c.point, nullptr), c.expected, 1e-9)
            << c.what << " at (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ")";
    }
}

TEST_F(PatternTest, HexagonIgnoresYAndMirroredX) {
    const PatternHeader h = raw_pattern(kHexagonPattern);
    // Sweeps 200 points over x from −13 to about 14.3 and z from −7 to about 7.1. Each must match
    // the point with x negated and y set to 42.
    for (int i = 0; i < 200; ++i) {
        const Vector3 p{0.137 * i - 13.0, 0.0, 0.071 * i - 7.0};
        const double v = Evaluate_TPat(&h, p, nullptr);
        EXPECT_EQ(Evaluate_TPat(&h, {-p.x, 42.0, p.z}, nullptr), v) << p.x << ", " << p.z;
    }
}

TEST_F(PatternTest, HexagonStaysInItsTablesFarFromTheOrigin) {
    // 2·1e16 leaves 2 on division by 6 (10^16 ≡ 4), exactly as 2·1 does; beyond about 4.5e15
    // a floor-based reduction lands outside [0, 6).
    const PatternHeader h = raw_pattern(kHexagonPattern);
    EXPECT_EQ(Evaluate_TPat(&h, {1e16, 0.0, 0.0}, nullptr), Evaluate_TPat(&h, {1.0, 0.0, 0.0}, nullptr));
    for (const Vector3& p : {Vector3{1e16, 0, 1e16}, Vector3{0.25, 0, -1e17}, Vector3{-1e17, 0, -1e17},
                             Vector3{4.5e15 + 0.5, 0, 5e15}, Vector3{1e300, 0, -1e300}}) {
        // Points too far out for exact arithmetic, up to 1e300, must still give one of the three
        // hexagon values.
        const double v = Evaluate_TPat(&h, p, nullptr);
        EXPECT_TRUE(v == 0.0 || v == 1.0 || v == 2.0) << v << " at " << p.x << ", " << p.z;
    }
}

struct WaveCase {
    const char* what;
    int wave_type;
    float frequency, phase, exponent;
    double x;
    double expected;
};

const WaveCase kWaveCases[] = {
    {"ramp", kRampWave, 1.0f, 0.0f, 1.0f, 0.3, 0.3},
    {"sine", kSineWave, 1.0f, 0.0f, 1.0f, 0.3, 0.9755282581475768},
    {"triangle rising", kTriangleWave, 1.0f, 0.0f, 1.0f, 0.3, 0.6},
    {"triangle falling", kTriangleWave, 1.0f, 0.0f, 1.0f, 0.8, 0.4},
    {"scallop", kScallopWave, 1.0f, 0.0f, 1.0f, 0.3, 0.8090169943749475},
    {"cubic", kCubicWave, 1.0f, 0.0f, 1.0f, 0.3, 0.216},
    {"poly", kPolyWave, 1.0f, 0.0f, 2.0f, 0.3, 0.09},
    {"frequency and phase", kRampWave, 2.0f, 0.1f, 1.0f, 0.3, 0.7},
    {"modulus is 1.00001", kRampWave, 1.0f, 0.0f, 1.0f, 1.2, 1.2 - 1.00001},
    {"negative wraps after the modulus", kRampWave, 1.0f, 0.0f, 1.0f, -0.25, 0.75},
    {"frequency 0 keeps values above 1", kRampWave, 0.0f, 0.5f, 1.0f, 0.8, 0.8},
};

TEST_F(PatternTest, WaveShapingAppliesFrequencyPhaseAndWaveType) {
    for (const WaveCase& c : kWaveCases) {
        PatternHeader h = raw_pattern(kMarblePattern);  // value = x without turbulence
        h.wave_type = static_cast<std::uint16_t>(c.wave_type);
        h.frequency = c.frequency;
        h.phase = c.phase;
        h.exponent = c.exponent;
        EXPECT_NEAR(Evaluate_TPat(&h, {c.x, 0.0, 0.0}, nullptr), c.expected, 1e-6) << c.what;
    }
    // Spiral1 at frequency 0 must still return its raw 1.75 unchanged.
    PatternHeader spiral = raw_pattern(kSpiral1Pattern);
    EXPECT_NEAR(Evaluate_TPat(&spiral, {1.0, 0.0, 0.0}, nullptr), 1.75, 1e-12);
}

TEST_F(PatternTest, KindsWithoutValueAndUnknownWavesAreFatal) {
    // Kinds with no scalar value of their own, plus the bare numbers 46 and 50, each abort with
    // the same message. The messages are cleared before each kind so that each find sees only that
    // kind's output.
    for (int kind : {kNoPattern, kPlainPattern, kAveragePattern, kUVMapPattern, kBitmapPattern,
                     kFacetsPattern, 46, 50}) {
        messages.clear();
        const PatternHeader h = raw_pattern(kind);
        EXPECT_THROW(Evaluate_TPat(&h, {0.1, 0.2, 0.3}, nullptr), RenderAbort) << kind;
        EXPECT_NE(messages.find("Problem in Evaluate_TPat."), std::string::npos) << kind;
    }
    messages.clear();
    PatternHeader h = raw_pattern(kCheckerPattern);
    // Wave type 6 is not a known wave, so even a valid kind aborts, and the message names the
    // type.
    h.wave_type = 6;
    EXPECT_THROW(Evaluate_TPat(&h, {0.1, 0.2, 0.3}, nullptr), RenderAbort);
    EXPECT_NE(messages.find("Unknown Wave Type 6."), std::string::npos);
}

// The points lie in positive and negative cells, some close to cell faces such as 12.01 and 0.999.
const Vector3 kNoisePoints[] = {
    {0.3, 0.7, 0.1}, {-2.25, 1.5, -3.75}, {12.01, -7.5, 0.999}, {-40.4, 3.3, 2.2}};

TEST_F(PatternTest, NoiseKindsFollowTheNoise) {
    for (const Vector3& p : kNoisePoints) {
        const double n = noise(p, nullptr);
        // Bozo, spotted and bumps return the noise value unchanged, while dents returns its cube.
        for (int kind : {kBozoPattern, kSpottedPattern, kBumpsPattern}) {
            const PatternHeader h = raw_pattern(kind);
            EXPECT_DOUBLE_EQ(Evaluate_TPat(&h, p, nullptr), n) << kind;
        }
        const PatternHeader dents = raw_pattern(kDentsPattern);
        EXPECT_NEAR(Evaluate_TPat(&dents, p, nullptr), n * n * n, 1e-15);

        // Granite sums six octaves. Octave i scales the point by 4·2^i, caps |1 − 2n| at 0.5, and
        // divides the result by 2^i.
        double granite = 0.0;
        for (int i = 0; i < 6; ++i) {
            const double s = std::pow(2.0, i);
            granite += std::min(std::fabs(1.0 - 2.0 * noise(p * (4.0 * s), nullptr)), 0.5) / s;
        }
        const PatternHeader g = raw_pattern(kGranitePattern);
        EXPECT_NEAR(Evaluate_TPat(&g, p, nullptr), granite, 1e-12);

        // Wrinkles sums ten octaves of 2n − 0.5 clamped to [0, 1]. The first octave is unweighted,
        // octave i is weighted by 0.5^i, and the whole sum is halved.
        auto term = [&](double s) {
            return std::clamp(2.0 * noise(p * s, nullptr) - 0.5, 0.0, 1.0);
        };
        double wrinkles = term(1.0);
        for (int i = 1; i < 10; ++i) wrinkles += std::pow(0.5, i) * term(std::pow(2.0, i));
        const PatternHeader w = raw_pattern(kWrinklesPattern);
        EXPECT_NEAR(Evaluate_TPat(&w, p, nullptr), 0.5 * wrinkles, 1e-12);
    }
}

TEST_F(PatternTest, GraniteUsesDistanceFromHalfWithTheFirstGenerator) {
    PatternHeader h = raw_pattern(kGranitePattern);
    // Generator 1 in the flags changes granite's term to |0.5 − n| with no cap. The reference
    // noise is drawn with the same header, so it uses the same generator.
    h.flags = 1 << kNoiseGeneratorShift;
    const Vector3 p{0.37, -0.2, 1.9};
    double expected = 0.0;
    for (int i = 0; i < 6; ++i)
        expected += std::fabs(0.5 - noise(p * (4.0 * std::pow(2.0, i)), &h)) / std::pow(2.0, i);
    EXPECT_NEAR(Evaluate_TPat(&h, p, nullptr), expected, 1e-12);
}

// Pushes a classic turbulence warp with the given amounts onto the front of the header's warp
// chain and returns it. From then on the header owns the warp, and destroy_tpattern releases it.
TurbulenceWarp* add_classic_turbulence(PatternHeader& h, const Vector3& amount) {
    auto* warp = static_cast<TurbulenceWarp*>(create_warp(kClassicTurbulenceWarp));
    warp->turbulence = amount;
    warp->next = h.warps;
    h.warps = warp;
    return warp;
}

TEST_F(PatternTest, TurbulentKindsUseTheirOwnTurbulence) {
    const Vector3 p{0.42, -1.3, 0.77};
    PatternHeader marble = raw_pattern(kMarblePattern);
    const TurbulenceWarp* turb = add_classic_turbulence(marble, {0.6, 0.2, 0.2});
    // Marble adds the warp's turbulence, scaled by the x amount, to its plain x value.
    EXPECT_NEAR(Evaluate_TPat(&marble, p, nullptr), p.x + turbulence(p, *turb, nullptr) * 0.6,
                1e-12);

    PatternHeader wood = raw_pattern(kWoodPattern);
    add_classic_turbulence(wood, {0.3, 0.5, 0.0});
    // Wood displaces x and y by a sine of the vector turbulence, scaled by the warp's x and y
    // amounts, and returns the distance from the z axis.
    const Vector3 d = vector_turbulence(p, 6, 2.0, 0.5);
    const double x = p.x + std::sin(2 * std::numbers::pi * (d.x + p.x) * 0.3);
    const double y = p.y + std::sin(2 * std::numbers::pi * (d.y + p.y) * 0.5);
    EXPECT_NEAR(Evaluate_TPat(&wood, p, nullptr), std::sqrt(x * x + y * y), 1e-9);

    PatternHeader agate = raw_pattern(kAgatePattern);
    agate.vals.agate_turbulence = 1.0f;
    add_classic_turbulence(agate, {0.0, 0.0, 0.0});
    // Agate ignores the warp's zero amounts. It scales turbulence computed with fixed arguments by
    // agate_turbulence, passes it through a sine of z, and raises the result to the power 0.77.
    const double t = turbulence(p, 6, 2.0, 0.5, nullptr);
    const double s =
        std::min((std::sin(2 * std::numbers::pi * (1.1 * p.z + 1.3 * t)) + 1.0) / 2.0, 1.0);
    EXPECT_NEAR(Evaluate_TPat(&agate, p, nullptr), std::pow(s, 0.77), 1e-9);

    PatternHeader spiral = raw_pattern(kSpiral1Pattern);
    add_classic_turbulence(spiral, {0.25, 0.0, 0.0});
    const Vector3 q{1.0, 0.0, 0.0};
    // Spiral1 adds the x amount times the turbulence to its raw 1.75.
    EXPECT_NEAR(Evaluate_TPat(&spiral, q, nullptr),
                1.75 + 0.25 * turbulence(q, 6, 2.0, 0.5, nullptr), 1e-12);

    // Each header owns the warp pushed onto it, so each header is destroyed.
    for (PatternHeader* h : {&marble, &wood, &agate, &spiral}) destroy_tpattern(*h);
}

TEST_F(PatternTest, WavesAndRipplesSumTheWaveSources) {
    PatternHeader waves = raw_pattern(kWavesPattern), ripples = raw_pattern(kRipplesPattern);
    // The expected sums are built from the same wave sources and frequencies that Evaluate_TPat
    // reads from the noise tables.
    const NoiseTables& t = noise_tables();
    const Vector3 p{0.6, -0.2, 1.4};
    // The header frequency scales the distance and then shapes the value as for every kind.
    for (float frequency : {1.0f, 3.0f}) {
        waves.frequency = ripples.frequency = frequency;
        double wave_sum = 0.0, ripple_sum = 0.0;
        for (int j = 0; j < t.wave_count; ++j) {
            const double d = length(p - t.wave_sources[j]);
            const double f = t.wave_frequencies[j];
            wave_sum += std::sin(2 * std::numbers::pi * (d * frequency * f)) / f;
            ripple_sum += std::sin(2 * std::numbers::pi * (d * frequency));
        }
        // Waves divide each source's sine by that source's frequency and map the average with (s +
        // 2.5)·0.2. Ripples use one frequency for every source and map the average with (s + 1)/2.
        const double wave_value = (wave_sum / t.wave_count + 2.5) * 0.2;
        const double ripple_value = (ripple_sum / t.wave_count + 1.0) / 2.0;
        // At frequency 1 or 3 the wave step also runs: multiply by the frequency, reduce modulo
        // 1.00001, and lift negatives.
        auto shaped = [&](double v) {
            v = std::fmod(v * frequency, 1.00001);
            return v < 0 ? v - std::floor(v) : v;
        };
        EXPECT_NEAR(Evaluate_TPat(&waves, p, nullptr), shaped(wave_value), 1e-9);
        EXPECT_NEAR(Evaluate_TPat(&ripples, p, nullptr), shaped(ripple_value), 1e-9);
    }
}

// Feature point of a cell, drawn from the cell's own seed.
Vector3 feature_point(long long x, long long y, long long z) {
    // Seeding from cell_hash makes the draws depend on the cell alone. Three draws, each divided
    // by 32767, give the offsets from the cell's corner.
    set_seed(static_cast<std::uint32_t>(cell_hash(x, y, z)));
    const double r1 = next_random() / 32767.0, r2 = next_random() / 32767.0,
                 r3 = next_random() / 32767.0;
    return {x + r1, y + r2, z + r3};
}

// The two nearest feature points by brute force over the cells around the point.
void nearest_two(const Vector3& p, double metric, double& d1, double& d2, Vector3& nearest) {
    // feature_point reseeds the generator, so the seed is saved here and restored afterwards,
    // leaving the generator as the test found it. The search covers two cells on each side, 125
    // cells in all.
    const std::uint32_t saved = get_seed();
    std::vector<std::pair<double, Vector3>> all;
    const long long cx = std::floor(p.x), cy = std::floor(p.y), cz = std::floor(p.z);
    for (long long x = cx - 2; x <= cx + 2; ++x)
        for (long long y = cy - 2; y <= cy + 2; ++y)
            for (long long z = cz - 2; z <= cz + 2; ++z) {
                const Vector3 f = feature_point(x, y, z);
                const Vector3 d = f - p;
                // Metric 1 is Manhattan distance, and any other metric is treated as Euclidean,
                // which matches the 2.0 the tests use.
                const double dist =
                    metric == 1.0 ? std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) : length(d);
                all.push_back({dist, f});
            }
    set_seed(saved);
    // Sorting by distance alone leaves d1, d2 and the nearest point in the first two entries.
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    d1 = all[0].first;
    d2 = all[1].first;
    nearest = all[0].second;
}

std::vector<Vector3> crackle_points() {
    std::vector<Vector3> points;
    // Sixty points along a slanted line, with steps that are not whole numbers so the points fall
    // at varied places inside their cells.
    for (int i = 0; i < 60; ++i)
        points.push_back({0.37 * i - 9.1, 0.23 * i - 3.3, -0.41 * i + 5.7});
    return points;
}

TEST_F(PatternTest, CrackleDefaultFormIsTheGapBetweenTheTwoNearestCells) {
    PatternHeader h = raw_pattern(kCracklePattern);
    make_crackle_pattern(&h);
    h.frequency = 0.0f;
    for (const Vector3& p : crackle_points()) {
        double d1, d2;
        Vector3 nearest;
        nearest_two(p, 2.0, d1, d2, nearest);
        // The default form (−1, 1, 0) weights d1 by −1 and d2 by 1, so the value is d2 − d1
        // clamped to [0, 1].
        EXPECT_NEAR(Evaluate_TPat(&h, p, nullptr), std::clamp(d2 - d1, 0.0, 1.0), 1e-12);
    }
    h.vals.crackle.metric = 1.0;
    h.vals.crackle.form = {0.0, 0.0, 0.0};
    h.vals.crackle.form.x = 0.5;  // half the nearest Manhattan distance
    for (const Vector3& p : crackle_points()) {
        double d1, d2;
        Vector3 nearest;
        nearest_two(p, 1.0, d1, d2, nearest);
        EXPECT_NEAR(Evaluate_TPat(&h, p, nullptr), std::clamp(0.5 * d1, 0.0, 1.0), 1e-12);
    }
    h.vals.crackle.metric = 2.0;
    // Solid crackle gives the noise at the nearest feature point, so every point nearest the same
    // feature gets the same value.
    h.vals.crackle.solid = 1;
    for (const Vector3& p : crackle_points()) {
        double d1, d2;
        Vector3 nearest;
        nearest_two(p, 2.0, d1, d2, nearest);
        EXPECT_NEAR(Evaluate_TPat(&h, p, nullptr), noise(nearest, nullptr), 1e-12);
    }
    destroy_tpattern(h);
}

TEST_F(PatternTest, PatternsAreFunctionsOfPointAndRecordOnly) {
    std::vector<PatternHeader> headers;
    // These kinds use noise, caches or tables. Each is set to frequency 1 so that shaping runs
    // too, and crackle gets its cache from make_crackle_pattern.
    for (int kind :
         {kWavesPattern, kRipplesPattern, kWrinklesPattern, kBumpsPattern, kDentsPattern,
          kBozoPattern, kCellsPattern, kGranitePattern, kAgatePattern, kCracklePattern}) {
        PatternHeader h = raw_pattern(kind);
        h.frequency = 1.0f;
        if (kind == kCracklePattern) make_crackle_pattern(&h);
        headers.push_back(h);
    }
    // A crackle header whose cache is freed and nulled must still evaluate, and must give the same
    // values as the cached header.
    PatternHeader uncached = raw_pattern(kCracklePattern);
    make_crackle_pattern(&uncached);
    tracer_free(uncached.vals.crackle.cache);
    uncached.vals.crackle.cache = nullptr;

    const std::vector<Vector3> points = crackle_points();
    std::vector<double> forward;
    for (const PatternHeader& h : headers)
        for (const Vector3& p : points) forward.push_back(Evaluate_TPat(&h, p, nullptr));

    // Again in reverse order and with fresh tables: nothing may depend on what was asked before.
    initialize_noise();
    std::size_t i = forward.size();
    for (auto h = headers.rbegin(); h != headers.rend(); ++h)
        for (auto p = points.rbegin(); p != points.rend(); ++p)
            EXPECT_EQ(Evaluate_TPat(&*h, *p, nullptr), forward[--i]);
    // Crackle is the last kind pushed, so its results are the last points.size() entries of
    // forward.
    const std::size_t crackle_start = forward.size() - points.size();
    for (std::size_t k = 0; k < points.size(); ++k)
        EXPECT_EQ(Evaluate_TPat(&uncached, points[k], nullptr), forward[crackle_start + k]);
    for (PatternHeader& h : headers) destroy_tpattern(h);
}

TEST_F(PatternTest, CellsAndCrackleLeaveTheSeedAlone) {
    PatternHeader cells = raw_pattern(kCellsPattern), crackle = raw_pattern(kCracklePattern);
    make_crackle_pattern(&crackle);
    // A seed set before the loop must survive every cells and crackle evaluation.
    set_seed(12345);
    for (const Vector3& p : crackle_points()) {
        const double c = Evaluate_TPat(&cells, p, nullptr);
        EXPECT_GE(c, 0.0);
        EXPECT_LE(c, 1.0);
        Evaluate_TPat(&crackle, p, nullptr);
    }
    EXPECT_EQ(get_seed(), 12345u);
    // Every point of a cell gets the cell's number.
    EXPECT_EQ(Evaluate_TPat(&cells, {2.1, 3.2, -0.5}, nullptr),
              Evaluate_TPat(&cells, {2.9, 3.7, -0.1}, nullptr));
    destroy_tpattern(crackle);
}

TEST_F(PatternTest, OtherFractalsStayInUnitRangeAndEscapeOrNot) {
    // Treats kJuliaPattern through kMagnet2JPattern as consecutive numbers. Each kind gets the
    // julia parameter (−0.4, 0.6) and is evaluated at 100 points spanning x from −2.5 to 2.45 and
    // y from −1.5 to about 1.57.
    for (int kind = kJuliaPattern; kind <= kMagnet2JPattern; ++kind) {
        PatternHeader h = raw_pattern(kind);
        h.vals.fractal.julia[0] = -0.4;
        h.vals.fractal.julia[1] = 0.6;
        for (int i = 0; i < 100; ++i) {
            const double v = Evaluate_TPat(&h, {0.05 * i - 2.5, 0.031 * i - 1.5, 0.0}, nullptr);
            EXPECT_GE(v, 0.0) << kind;
            EXPECT_LE(v, 1.0) << kind;
        }
    }
    // These mandel kinds treat the origin as interior (1) and the point 3 on the x axis as
    // escaping at once (0).
    for (int kind : {kMandel3Pattern, kMandel4Pattern, kMandelXPattern}) {
        const PatternHeader h = raw_pattern(kind);
        EXPECT_EQ(Evaluate_TPat(&h, {0.0, 0.0, 0.0}, nullptr), 1.0) << kind;
        EXPECT_EQ(Evaluate_TPat(&h, {3.0, 0.0, 0.0}, nullptr), 0.0) << kind;
    }
    const PatternHeader julia = raw_pattern(kJuliaPattern);  // parameter 0: the unit disc stays
    EXPECT_EQ(Evaluate_TPat(&julia, {0.5, 0.5, 0.0}, nullptr), 1.0);
    EXPECT_EQ(Evaluate_TPat(&julia, {2.0, 2.0, 0.0}, nullptr), 0.0);
}

// The inside test for the object pattern: the object fills the half space x < 0.
bool inside_negative_x(SceneObject*, const Vector3& p) {
    return p.x < 0.0;
}

TEST_F(PatternTest, HitAndRecordDrivenKinds) {
    ObjectMethods methods{};
    methods.inside = inside_negative_x;
    SceneObject object;
    object.methods = &methods;
    PatternHeader h = raw_pattern(kObjectPattern);
    h.vals.object = &object;
    EXPECT_EQ(Evaluate_TPat(&h, {-1.0, 0.0, 0.0}, nullptr), 1.0);
    EXPECT_EQ(Evaluate_TPat(&h, {1.0, 0.0, 0.0}, nullptr), 0.0);
    // The object lives on the stack, so the header's pointer is cleared before the object goes out
    // of scope.
    h.vals.object = nullptr;

    PatternHeader slope = raw_pattern(kSlopePattern);
    Intersection hit;
    hit.normal = {0.0, 1.0, 0.0};
    // Slope gives 1 for a normal along +y and 0.5 for a normal along +x. Without a hit it gives 0.
    EXPECT_NEAR(Evaluate_TPat(&slope, {}, &hit), 1.0, 1e-12);
    hit.normal = {1.0, 0.0, 0.0};
    EXPECT_NEAR(Evaluate_TPat(&slope, {}, &hit), 0.5, 1e-12);
    EXPECT_EQ(Evaluate_TPat(&slope, {}, nullptr), 0.0);

    PatternHeader pigment_pattern = raw_pattern(kPigmentPattern);
    pigment_pattern.vals.pigment = testing::plain_pigment(testing::rgb(1.0f, 0.5f, 0.0f));
    // The pigment kind reduces its pigment's colour to a weighted sum of channels: red 1 and green
    // 0.5 give 0.297 + 0.589·0.5.
    EXPECT_NEAR(Evaluate_TPat(&pigment_pattern, {}, nullptr), 0.297 + 0.589 * 0.5, 1e-6);
    // destroy_tpattern releases the pigment held in the header.
    destroy_tpattern(pigment_pattern);

    const PatternHeader image = raw_pattern(kImagePattern);
    // An image pattern with no image gives 0 instead of aborting.
    EXPECT_EQ(Evaluate_TPat(&image, {0.5, 0.5, 0.0}, nullptr), 0.0);
}

}  // namespace
}  // namespace tracer
