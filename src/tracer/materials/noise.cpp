/*
 * Builds the noise tables of a render in g_frame.noise_tables and evaluates lattice noise,
 * gradient noise, vector noise, turbulence and cell hashes from them. initialize_noise frees any
 * old tables, installs new ones and fills the hash table, then the gradients with their
 * permutation, then the wave sources and frequencies. Each builder draws from the shared random
 * generator, and the first two restart it at a fixed seed. Generators 1 and 2 sum the eight
 * corners of a hashed lattice cell with smoothstep weights, generator 3 dots stored gradients with
 * the corner offsets, and turbulence adds octaves of these at growing scale.
 */
#include "tracer/materials/noise.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "tracer/core/memory.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/warps.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"

namespace tracer {

// Read by corner_value in runs of four from a hashed index 0..255. vector_noise also reads at
// offsets +4 and +8, so the highest index read is 255+8+3 = 266, the last of the 267 entries.
constexpr double noise_value_table[kNoiseValueCount] = {
    -1.0,       0.604974,   -0.937102,  0.414115,   0.576226,  -0.0161593,   -0.365498,  0.894526,
    0.968496,   -0.502517,  -0.343703,  -0.85378,   -0.169224, -0.367855,    -0.0550344, -0.516854,
    -0.924508,  0.206273,   -0.535355,  -0.822841,  -0.636877, -0.616007,    0.696678,   0.311243,
    0.779378,   -0.740437,  -0.763854,  0.751961,   -0.727577, -0.473854,    -0.676913,  0.701086,
    -0.056712,  -0.616041,  -0.0247381, -0.456361,  -0.929535, 0.685752,     -0.614483,  -0.73299,
    0.762085,   0.742337,   0.797207,   -0.938716,  0.681586,  -0.201293,    -0.88503,   -0.67439,
    0.391027,   0.683732,   0.856923,   0.00151075, 0.267168,  -0.701669,    -0.347473,  0.810474,
    0.0297736,  0.448682,   -0.675311,  -0.625407,  0.724954,  0.796345,     0.325444,   0.665536,
    0.947367,   0.32507,    0.835858,   -0.168638,  0.986369,  0.266137,     0.776361,   0.135033,
    -0.309906,  -0.810138,  0.847421,   0.678215,   0.901128,  0.945959,     -0.0996415, 0.674093,
    -0.351753,  -0.494331,  0.906582,   -0.593845,  -0.759896, 0.148782,     -0.626405,  0.0250777,
    0.515795,   -0.2386,    0.240109,   -0.491276,  0.893667,  -0.904536,    -0.0151359, -0.0131151,
    0.647152,   -0.195786,  -0.103148,  -0.360113,  -0.557099, 0.651011,     -0.0571195, 0.218076,
    -0.565291,  -0.80539,   0.490093,   0.398119,   -0.388548, 0.766583,     -0.0528694, -0.214136,
    0.391392,   0.536999,   0.599321,   -0.704573,  0.175425,  0.0741557,    0.53941,    -0.0851486,
    -0.922709,  0.104214,   -0.395164,  -0.164603,  0.966148,  0.0249111,    -0.945703,  -0.566996,
    0.878825,   -0.821527,  0.595494,   0.647146,   0.539812,  -0.417279,    -0.0291623, -0.161628,
    0.926905,   0.628797,   0.0687384,  -0.0932518, -0.645466, -0.264181,    0.0551697,  -0.0202545,
    0.00124429, -0.0636328, 0.754171,   -0.999836,  0.793119,  -0.711314,    -0.238919,  -0.46909,
    -0.728825,  0.390919,   -0.72224,   0.820201,   0.366656,  -0.000424712, 0.431059,   0.457854,
    -0.978256,  0.646785,   0.358924,   -0.843176,  0.468494,  -0.482853,    0.700959,   0.521858,
    -0.941621,  -0.431493,  0.844164,   0.412271,   0.835451,  0.826615,     0.378424,   -0.174657,
    0.730095,   0.104945,   -0.93658,   -0.876515,  0.211479,  -0.388742,    0.750715,   0.124915,
    0.827149,   0.350175,   -0.772466,  -0.494715,  0.385971,  -0.0946751,   0.340939,   -0.89113,
    0.678632,   0.554242,   0.545953,   -0.801696,  0.477509,  0.543292,     -0.964656,  -0.534799,
    -0.993004,  -0.474576,  0.968494,   0.665835,   -0.461227, 0.911348,     -0.229529,  0.182682,
    0.0277228,  -0.898709,  0.99153,    0.104467,   -0.537488, 0.703354,     0.335541,   0.425222,
    0.987612,   0.517651,   0.0343193,  0.538471,   0.578773,  -0.509556,    0.422422,   0.285083,
    -0.169217,  -0.911151,  -0.472414,  0.0646628,  0.577668,  0.818985,     0.481269,   -0.935168,
    0.332808,   -0.415295,  -0.412616,  0.525561,   0.224085,  0.097698,     -0.462611,  -0.672228,
    0.970236,   -0.276776,  -0.365931,  0.682704,   0.838234,  0.298953,     0.0576889,  -0.75437,
    -0.723512,  0.969646,   -0.985923,  -0.814565,  -0.974691, 0.5755,       0.384095,   0.832438,
    -0.675928,  -0.700766,  0.496597,   0.238311,   0.120995,  -0.325915,    0.490687,   -0.794105,
    0.0895883,  0.264688,   0.460013,
};

namespace {

// Each value beside its half, so that a corner reads the half without a multiplication.
struct NoiseValue {
    double value;
    double half;
};

// Evaluated at compile time. Entry i holds the table value and its half.
constexpr std::array<NoiseValue, kNoiseValueCount> make_noise_values() {
    std::array<NoiseValue, kNoiseValueCount> values{};
    for (int i = 0; i < kNoiseValueCount; ++i)
        values[i] = {noise_value_table[i], noise_value_table[i] / 2.0};
    return values;
}

constexpr std::array<NoiseValue, kNoiseValueCount> kNoiseValues = make_noise_values();

// Added to the cell index before the 12-bit mask, which shifts the hash entry each cell reads.
constexpr int kLatticeOffset = 1808;
// The largest magnitude bounded lets through. Farther coordinates saturate, so all points beyond
// it share one cell.
constexpr double kNoiseLimit = 1e17;
// Added to every coordinate before gradient_noise floors it, so generator 3 uses a lattice offset
// from the lattice of the other generators.
constexpr double kGradientNoiseOffset = 10000000.023157213;

// Keeps a coordinate where the lattice index stays an exact integer; NaN becomes 0.
inline double bounded(double x) {
    if (std::fabs(x) <= kNoiseLimit) return x;
    // Infinities clamp to the matching limit. NaN fails both comparisons and falls through to 0.
    return x > 0.0 ? kNoiseLimit : (x < 0.0 ? -kNoiseLimit : 0.0);
}

// Smoothstep weight: it is 0 at f=0 and 1 at f=1, with zero slope at both ends, so the weights
// change smoothly across cell faces. For example, f=0.25 gives 0.15625.
inline double smooth(double f) {
    return f * f * (3.0 - 2.0 * f);
}

// One axis of the lattice: the masked cell index, the fraction inside the cell and its weight.
struct LatticeAxis {
    int index;
    double fraction;
    double weight;
};

inline LatticeAxis lattice_axis(double x) {
    x = bounded(x);
    // Truncation rounds toward zero, and subtracting just under one first makes it act as floor
    // for negative x. x=-0.5 gives t=-1.4999999999, i=-1 and f=0.5. x=-1.0 gives i=-1 and f=0, so
    // an exact negative integer stays in its own cell.
    const double t = x >= 0.0 ? x : x - 0.9999999999;
    const long long i = static_cast<long long>(t);
    const double f = x - static_cast<double>(i);
    // The index lies in 0..4095. The corner at index+1 can read entry 4096, which the doubled hash
    // table holds.
    return {static_cast<int>((i + kLatticeOffset) & 0xFFF), f, smooth(f)};
}

// Walks the eight corners around the point, handing each its hashed table index, its offsets
// from the point and its weight.
template <class Corner>
inline void for_each_corner(const Vector3& p, Corner&& corner) {
    // The tables must already be installed by initialize_noise.
    const std::uint16_t* hash = g_frame.noise_tables->hash;
    const LatticeAxis ax = lattice_axis(p.x), ay = lattice_axis(p.y), az = lattice_axis(p.z);
    for (int a = 0; a < 2; ++a) {
        const int ha = hash[ax.index + a];
        // Weights multiply out trilinearly, and over the eight corners they sum to 1.
        const double wa = a ? ax.weight : 1.0 - ax.weight;
        const double ga = ax.fraction - a;
        for (int b = 0; b < 2; ++b) {
            // ha is below 4096 and ay.index+b is at most 4096, so the XOR stays below 8192, inside
            // the doubled table.
            const int hb = hash[ha ^ (ay.index + b)];
            const double wb = wa * (b ? ay.weight : 1.0 - ay.weight);
            const double gb = ay.fraction - b;
            for (int c = 0; c < 2; ++c) {
                // Cut to 0..255 so that corner_value can read four values from it and vector_noise
                // up to eleven past it.
                const int h = hash[hb ^ (az.index + c)] & 0xFF;
                const double w = wb * (c ? az.weight : 1.0 - az.weight);
                // Each offset runs from the corner to the point: the fraction minus 0 or 1 on each
                // axis.
                corner(h, ga, gb, az.fraction - c, w);
            }
        }
    }
}

// The corner contributes half its first value plus the dot product of the point's offset with the
// next three values, which serve as its gradient.
inline double corner_value(int h, double gx, double gy, double gz) {
    const NoiseValue* v = &kNoiseValues[h];
    return v[0].half + gx * v[1].value + gy * v[2].value + gz * v[3].value;
}

double lattice_sum(const Vector3& p) {
    double sum = 0.0;
    for_each_corner(p, [&](int h, double gx, double gy, double gz, double w) {
        sum += w * corner_value(h, gx, gy, gz);
    });
    return sum;
}

inline double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Generator 3: gradients at the lattice corners, on a lattice of its own.
double gradient_noise(const Vector3& p) {
    const NoiseTables& t = *g_frame.noise_tables;
    int index[3];
    double fraction[3], weight[3];
    for (int k = 0; k < 3; ++k) {
        const double x = bounded(p[k]) + kGradientNoiseOffset;
        const double i = std::floor(x);
        // The 11-bit index lies in 0..2047. The chained lookups below reach at most 2047+2047+1 =
        // 4095, inside the doubled permutation.
        index[k] = static_cast<int>(static_cast<long long>(i) & 0x7FF);
        fraction[k] = x - i;
        weight[k] = smooth(fraction[k]);
    }
    const std::uint16_t* perm = t.gradient_permutation;
    double sum = 0.0;
    for (int a = 0; a < 2; ++a) {
        const int pa = perm[index[0] + a];
        const double wa = a ? weight[0] : 1.0 - weight[0];
        for (int b = 0; b < 2; ++b) {
            const int pb = perm[pa + index[1] + b];
            const double wb = wa * (b ? weight[1] : 1.0 - weight[1]);
            for (int c = 0; c < 2; ++c) {
                // Masked back to 0..2047 to choose one of the stored unit gradients.
                const int g = perm[pb + index[2] + c] & 0x7FF;
                const double w = wb * (c ? weight[2] : 1.0 - weight[2]);
                const Vector3 d{fraction[0] - a, fraction[1] - b, fraction[2] - c};
                // Each corner adds its gradient dotted with the offset from corner to point,
                // weighted with the same smoothstep products as the lattice sum.
                sum += w * dot(t.gradients[g], d);
            }
        }
    }
    // The sum is rescaled and clamped to [0, 1], so values outside the mapped range saturate at 0
    // or 1.
    return clamp01((sum * 1.59 + 0.985) / 2.0);
}

// Fills table[0..size) with 0..size-1 and swaps each position, from the top down, with a random
// position drawn through the mask. That position stays below size only when the mask is at most
// size-1. The result is then copied into table[size..2·size), so index-plus-offset lookups need no
// wrap.
void shuffle(std::uint16_t* table, int size, int mask) {
    for (int i = 0; i < size; ++i) table[i] = static_cast<std::uint16_t>(i);
    for (int i = size - 1; i >= 0; --i) std::swap(table[i], table[next_random() & mask]);
    for (int i = 0; i < size; ++i) table[size + i] = table[i];
}

void build_hash_table(NoiseTables& t) {
    // The fixed seed gives the same hash table in every render and restarts the generator, so the
    // later builders' draws depend on this order.
    set_seed(0);
    shuffle(t.hash, kHashTableSize, 0xFFF);
}

void build_gradient_tables(NoiseTables& t) {
    // Seed 1 restarts the generator. The gradients draw from it first, then the permutation, then
    // the wave frequencies.
    set_seed(1);
    for (Vector3& g : t.gradients) {
        // (r & 0xFFF) − 2048 lies in −2048..2047, so each component lies in [−1, 2047/2048] before
        // normalising.
        for (int k = 0; k < 3; ++k) g[k] = ((next_random() & 0xFFF) - 2048) / 2048.0;
        const double len = length(g);
        // A zero vector cannot be normalised and is replaced by the x axis.
        g = len > 0.0 ? g * (1.0 / len) : Vector3{1.0, 0.0, 0.0};
    }
    shuffle(t.gradient_permutation, kGradientCount, 0x7FF);
}

void build_wave_tables(NoiseTables& t) {
    // A negative option count becomes zero waves.
    const int count = g_options.Number_Of_Waves > 0 ? g_options.Number_Of_Waves : 0;
    t.wave_frequencies = static_cast<double*>(tracer_alloc(
        std::size_t(count) * sizeof(double), "wave frequency table: use lower Number_Of_Waves"));
    t.wave_sources = static_cast<Vector3*>(tracer_alloc(
        std::size_t(count) * sizeof(Vector3), "wave sources table: use lower Number_Of_Waves"));
    t.wave_count = count;
    for (int j = 0; j < count; ++j) {
        // The sources come from vector_noise along the x axis. This needs the hash table to be
        // already built and installed in g_frame.
        const Vector3 v = vector_noise({double(j), 0.0, 0.0});
        const double len = length(v);
        // Scaled to unit length. A zero result is kept as it is.
        t.wave_sources[j] = len > 0.0 ? v * (1.0 / len) : v;
        // Frequencies lie in [0.01, 1.01]. The 0.01 floor keeps them nonzero, which matters
        // because waves_normal divides by them.
        t.wave_frequencies[j] = next_random() / 32767.0 + 0.01;
    }
}

}  // namespace

int next_random() {
    return tracer_rand();
}
void set_seed(std::uint32_t seed) {
    tracer_srand(seed);
}
std::uint32_t get_seed() {
    return tracer_get_seed();
}

void initialize_noise() {
    // Any tables from an earlier call are freed first, so repeated initialisation does not leave
    // the old ones allocated.
    free_noise_tables();
    NoiseTables* tables = tracer_new<NoiseTables>("noise tables");
    // Installed before building because build_wave_tables reads them through vector_noise.
    g_frame.noise_tables = tables;
    build_hash_table(*tables);
    build_gradient_tables(*tables);
    build_wave_tables(*tables);
}

void free_noise_tables() {
    NoiseTables* tables = g_frame.noise_tables;
    if (tables == nullptr) return;
    // Cleared before the frees, so g_frame never holds a pointer to freed tables.
    g_frame.noise_tables = nullptr;
    if (tables->wave_frequencies != nullptr) tracer_free(tables->wave_frequencies);
    if (tables->wave_sources != nullptr) tracer_free(tables->wave_sources);
    tracer_free(tables);
}

const NoiseTables& noise_tables() {
    return *g_frame.noise_tables;
}

int cell_hash(long long x, long long y, long long z) {
    const std::uint16_t* hash = g_frame.noise_tables->hash;
    // Masking with 0xFFF also maps negative coordinates into 0..4095 (−1 gives 4095). Each XOR
    // stays below 8192, inside the doubled table, and the result is a hash entry in 0..4095.
    return hash[hash[hash[x & 0xFFF] ^ (y & 0xFFF)] ^ (z & 0xFFF)];
}

double noise(const Vector3& point, const PatternHeader* header) {
    // Generator 1 shifts the lattice sum by one half, generator 3 uses the gradient lattice, and
    // any other value applies a fixed shift and scale. Every branch clamps to [0, 1].
    switch (noise_generator(header)) {
        case 1:
            return clamp01(lattice_sum(point) + 0.5);
        case 3:
            return gradient_noise(point);
        default:
            return clamp01((lattice_sum(point) + 1.05242) * 0.48985582);
    }
}

Vector3 vector_noise(const Vector3& point) {
    Vector3 result;
    // The components read the value table from h, h+4 and h+8, so each uses its own run of four
    // values. The result is not clamped.
    for_each_corner(point, [&](int h, double gx, double gy, double gz, double w) {
        result.x += w * corner_value(h, gx, gy, gz);
        result.y += w * corner_value(h + 4, gx, gy, gz);
        result.z += w * corner_value(h + 8, gx, gy, gz);
    });
    return result;
}

double turbulence(const Vector3& point, int octaves, double lambda, double omega,
                  const PatternHeader* header) {
    // Generator 1 adds the noise as it is. The others stretch each octave to 2n−0.5 and clamp only
    // the first octave.
    const bool plain = noise_generator(header) == 1;
    double sum = plain ? noise(point, header) : clamp01(2.0 * noise(point, header) - 0.5);
    double l = 1.0, o = 1.0;
    // Octave k samples at lambda^(k−1) times the point with weight omega^(k−1). With octaves 3,
    // lambda 2 and omega 0.5, the sum is n(p)+0.5·n(2p)+0.25·n(4p). Fewer than two octaves give
    // the first term alone, and the total is not clamped.
    for (int k = 2; k <= octaves; ++k) {
        l *= lambda;
        o *= omega;
        const double n = noise(point * l, header);
        sum += o * (plain ? n : 2.0 * n - 0.5);
    }
    return sum;
}

double turbulence(const Vector3& point, const TurbulenceWarp& turb, const PatternHeader* header) {
    return turbulence(point, turb.octaves, turb.lambda, turb.omega, header);
}

Vector3 vector_turbulence(const Vector3& point, int octaves, double lambda, double omega) {
    // Uses the same octave scheme as the scalar turbulence, but with no generator choice and no
    // clamping.
    Vector3 sum = vector_noise(point);
    double l = 1.0, o = 1.0;
    for (int k = 2; k <= octaves; ++k) {
        l *= lambda;
        o *= omega;
        sum += vector_noise(point * l) * o;
    }
    return sum;
}

Vector3 vector_turbulence(const Vector3& point, const TurbulenceWarp& turb) {
    return vector_turbulence(point, turb.octaves, turb.lambda, turb.omega);
}

double sin_2pi(double x) {
    // Reducing x first keeps the sine's argument in [0, 2π) for any x. For example, x=2.25 reduces
    // to 0.25, and sin(π/2)=1.
    return std::sin(2.0 * std::numbers::pi * (x - std::floor(x)));
}

}  // namespace tracer
