#pragma once
// The random generator's seed access, the lattice noise with its tables, and the turbulence
// sums built on it. The tables are built at the start of every render from fixed seeds, so
// every render sees the same noise.

#include <cstdint>

#include "tracer/math/vector.h"

namespace tracer {

struct PatternHeader;
struct TurbulenceWarp;

inline constexpr int kHashTableSize = 4096;  // stored twice, so an index up to 8191 is valid
inline constexpr int kGradientCount = 2048;
inline constexpr int kNoiseValueCount = 267;

// Noise tables of one render, referenced from the render-thread state.
struct NoiseTables {
    std::uint16_t hash[2 * kHashTableSize];
    Vector3 gradients[kGradientCount];                       // generator 3
    std::uint16_t gradient_permutation[2 * kGradientCount];  // generator 3
    int wave_count = 0;                                      // Number_Of_Waves at render start
    double* wave_frequencies = nullptr;
    Vector3* wave_sources = nullptr;
};

// Fixed values read by the lattice noise in runs of four from an index 0..255.
extern const double noise_value_table[kNoiseValueCount];

// The tracer's random generator, 0..32767, and its seed.
int next_random();
void set_seed(std::uint32_t seed);
std::uint32_t get_seed();

// Builds the hash, gradient and wave tables (in that order, consuming the generator as they
// go) for g_options.Number_Of_Waves waves; replaces tables left from before.
void initialize_noise();
void free_noise_tables();  // safe when none exist
const NoiseTables& noise_tables();

// Everything below reads the tables of initialize_noise, which must have run.

// H[H[H[x & 0xFFF] ^ (y & 0xFFF)] ^ (z & 0xFFF)]: the seed of a cell for the cell-based patterns.
int cell_hash(long long x, long long y, long long z);

// Lattice noise in [0, 1] with the generator the header asks for (none: generator 2).
double noise(const Vector3& point, const PatternHeader* header);
Vector3 vector_noise(const Vector3& point);

double turbulence(const Vector3& point, int octaves, double lambda, double omega,
                  const PatternHeader* header);
double turbulence(const Vector3& point, const TurbulenceWarp& turb, const PatternHeader* header);
Vector3 vector_turbulence(const Vector3& point, int octaves, double lambda, double omega);
Vector3 vector_turbulence(const Vector3& point, const TurbulenceWarp& turb);

// sin(2π·x) with x reduced into [0, 1) first.
double sin_2pi(double x);

}  // namespace tracer
