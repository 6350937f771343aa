/*
 * Evaluates texture patterns at a point. Evaluate_TPat sends the header's type through
 * pattern_value to a per-kind function, folds the result by frequency and phase into about [0, 1),
 * and then shapes it with the wave type. The per-kind functions read only the header's vals; the
 * noise-based kinds pass the header to noise, so its generator flag matters. Cells and crackle
 * seed the shared random generator from a cell hash and restore the caller's seed afterwards. An
 * unknown kind or wave type is a fatal error.
 */
#include "tracer/materials/patterns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "tracer/core/messages.h"
#include "tracer/materials/image.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/warps.h"
#include "tracer/objects/object.h"
#include "tracer/render/render_state.h"

namespace tracer {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Coordinates are clamped at this size so that the cast to long long in cell_of stays in range.
constexpr double kCellLimit = 1e17;

inline double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
inline double fraction(double v) {
    return v - std::floor(v);
}

// Integer cell of a coordinate, kept where a long long holds it.
inline long long cell_of(double v) {
    v = std::floor(v);
    if (!(v >= -kCellLimit)) return v > 0.0 ? static_cast<long long>(kCellLimit) : 0;  // NaN: 0
    // A value above the limit is clamped to it, so 3e17 gives 1e17.
    return static_cast<long long>(v > kCellLimit ? kCellLimit : v);
}

// The turbulence term of marble and the spirals: the pattern's own turbulence scaled by its
// x amount, or nothing without one.
double classic_turbulence_term(const PatternHeader* header, const Vector3& p) {
    const TurbulenceWarp* turb = classic_turbulence(header);
    return turb != nullptr ? turbulence(p, *turb, header) * turb->turbulence.x : 0.0;
}

// Averages a sine ring centred on each wave source of the noise tables. With source frequency,
// each term is divided by its source's frequency and the average is mapped through (avg + 2.5) ·
// 0.2. Otherwise (avg + 1) / 2 maps [−1, 1] onto [0, 1]. With no sources the value is 0.
double waves_value(const PatternHeader* header, const Vector3& p, bool with_source_frequency) {
    const NoiseTables& tables = noise_tables();
    const int n = tables.wave_count;
    if (n <= 0) return 0.0;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        double d = length(p - tables.wave_sources[j]);
        if (d == 0.0) d = 1.0;
        if (with_source_frequency) {
            const double f = tables.wave_frequencies[j];
            sum += sin_2pi(d * header->frequency * f + header->phase) / f;
        } else {
            sum += sin_2pi(d * header->frequency + header->phase);
        }
    }
    return with_source_frequency ? (sum / n + 2.5) * 0.2 : (sum / n + 1.0) / 2.0;
}

double wrinkles_value(const PatternHeader* header, const Vector3& p) {
    // Generator 1 uses the raw noise; the other generators remap it as 2n − 0.5 and clamp the
    // result into [0, 1].
    const bool plain = noise_generator(header) == 1;
    auto term = [&](const Vector3& q) {
        const double n = noise(q, header);
        return plain ? n : clamp01(2.0 * n - 0.5);
    };
    const double first = term(p);
    double sum = 0.0, scale = 1.0, weight = 1.0;
    // Nine more octaves are added, each at double the frequency and half the weight. For example,
    // i = 3 samples p · 8 with weight 1/8.
    for (int i = 1; i < 10; ++i) {
        scale *= 2.0;
        weight *= 0.5;
        sum += weight * term(p * scale);
    }
    return 0.5 * (first + sum);
}

// Whether a whole number is odd, as fmod(s, 2) != 0 says, without the library call on the
// common sizes: every checker point asks. Beyond 2^53 every double is even; not finite is odd.
bool odd_whole(double s) {
    // Below 2^53 the cast is exact, so the low bit gives the parity; for s = −3 the
    // two's-complement low bit is 1, which is odd.
    if (std::fabs(s) < 0x1p53) return (static_cast<long long>(s) & 1) != 0;
    return std::fmod(s, 2.0) != 0.0;
}

double checker_value(const Vector3& p) {
    // Each coordinate is nudged by 0.001, so x = 0.9995 already counts as cell 1. The parity of
    // the summed cell indices flips between face neighbours.
    const double s = std::floor(p.x + 0.001) + std::floor(p.y + 0.001) + std::floor(p.z + 0.001);
    return odd_whole(s) ? 1.0 : 0.0;
}

double brick_value(const PatternHeader* header, const Vector3& p) {
    const BrickData& brick = header->vals.brick;
    const double m = brick.mortar;
    const double c = m + 0.001;
    const Vector3& size = brick.size;
    const double g = (c + p.y) / size.y;
    // The point is in a horizontal joint when its position within the row falls in the mortar's
    // share of the brick height. With size.y 2.5 and mortar 0.5, fractions up to 0.2 are mortar.
    if (fraction(g) <= m / size.y) return 0.0;  // horizontal joint
    // The row parity comes from half the row coordinate: a fraction of g/2 above 0.5 marks the odd
    // rows.
    const bool odd_row = fraction(g / 2.0) > 0.5;
    const double u = (c + p.x) / size.x;
    const double w = (c + p.z) / size.z;
    // Rows alternate which way the vertical joints are shifted by half a brick.
    const double ju = odd_row ? u + 0.5 : u;
    const double jw = odd_row ? w : w + 0.5;
    // Vertical joints along x and along z use the same test against each size.
    if (fraction(ju) <= m / size.x) return 0.0;
    if (fraction(jw) <= m / size.z) return 0.0;
    return 1.0;
}

// Reduces exactly into [0, 6): x − floor(x/6)·6 loses the reduction once x/6 has no fraction
// bits left (beyond about 4.5e15), which would index outside the hexagon tables.
double wrap_into_six(double x) {
    // A non-finite input maps to 0, so the later floor and cast stay in range.
    if (!std::isfinite(x)) return 0.0;
    double r = std::fmod(x, 6.0);
    if (r < 0.0) r += 6.0;
    return r < 6.0 ? r : 0.0;  // a tiny negative remainder can round up to 6
}

// Returns a colour index of 0, 1 or 2. It doubles |x|, mirrors a negative z and scales it, then
// wraps both into [0, 6). The integer column picks the table, and columns 1 and 4 are split
// further by a diagonal.
double hexagon_value(const Vector3& p) {
    double X = 2.0 * std::fabs(p.x);
    double Z = p.z >= 0.0 ? p.z : 5.196152424 - std::fabs(p.z);
    Z *= 1.1547005380918363;
    X = wrap_into_six(X);
    Z = wrap_into_six(Z);
    // After wrap_into_six the floor lies in 0..5, so each table index stays in bounds.
    const int xm = static_cast<int>(std::floor(X)) % 6;
    const int zm = static_cast<int>(std::floor(Z)) % 6;
    static constexpr int kOuter[6] = {0, 1, 1, 2, 2, 0};  // xm 0 or 5
    static constexpr int kInner[6] = {2, 2, 0, 0, 1, 1};  // xm 2 or 3
    static constexpr int kBelow[6] = {0, 2, 1, 0, 2, 1};  // xm 1 or 4, below the diagonal
    static constexpr int kAbove[6] = {2, 1, 0, 2, 1, 0};  // xm 1 or 4, above it
    switch (xm) {
        case 0:
        case 5:
            return kOuter[zm];
        case 2:
        case 3:
            return kInner[zm];
        default: {
            double dx = X - xm;
            // In the odd cells the diagonal runs the other way, so dx is measured from the
            // opposite side.
            if ((xm + zm) % 2 != 0) dx = 1.0 - dx;
            // A zero dx is nudged so the slope test below never divides by zero.
            if (dx == 0.0) dx = 0.0001;
            const double dz = Z - zm;
            return dz / dx < 1.0 ? kBelow[zm] : kAbove[zm];
        }
    }
}

double cells_value(const Vector3& p) {
    const std::uint32_t saved = get_seed();
    // The seed comes from the cell hash, so every point in a cell draws the same value; the saved
    // seed is restored so the caller's random sequence continues unchanged.
    set_seed(static_cast<std::uint32_t>(
        cell_hash(cell_of(p.x + 0.001), cell_of(p.y + 0.001), cell_of(p.z + 0.001))));
    // The draw is scaled by 32767 and capped at 1.
    const double value = std::min(next_random() / 32767.0, 1.0);
    set_seed(saved);
    return value;
}

double wood_value(const PatternHeader* header, const Vector3& p) {
    const TurbulenceWarp* turb = classic_turbulence(header);
    // Without turbulence the value is the distance from the z axis, giving rings that the wave
    // folding turns into grain.
    if (turb == nullptr) return std::sqrt(p.x * p.x + p.y * p.y);
    const Vector3 d = vector_turbulence(p, *turb);
    const double x = p.x + sin_2pi((d.x + p.x) * turb->turbulence.x);
    const double y = p.y + sin_2pi((d.y + p.y) * turb->turbulence.y);
    return std::sqrt(x * x + y * y);
}

double agate_value(const PatternHeader* header, const Vector3& p) {
    const TurbulenceWarp* turb = classic_turbulence(header);
    // The material conversion always gives agate its turbulence; without one the standard
    // octaves, lambda and omega stand in.
    const double t =
        turb != nullptr ? turbulence(p, *turb, header) : turbulence(p, 6, 2.0, 0.5, header);
    // A sine along z is shifted by the scaled turbulence and mapped into [0, 1]. The result is
    // clipped and then raised to 0.77, and a negative value gives 0.
    double s = (sin_2pi(1.1 * p.z + 1.3 * header->vals.agate_turbulence * t) + 1.0) / 2.0;
    if (s > 1.0) s = 1.0;
    return s < 0.0 ? 0.0 : std::pow(s, 0.77);
}

double granite_value(const PatternHeader* header, const Vector3& p) {
    const bool plain = noise_generator(header) == 1;
    const Vector3 p4 = p * 4.0;
    double sum = 0.0, scale = 1.0;
    for (int i = 0; i < 6; ++i) {
        const double n = noise(p4 * scale, header);
        // Granite sums six octaves of the noise at 4p. Generator 1 uses |0.5 − n|; the others use
        // |1 − 2n| capped at 0.5. Each octave is divided by its scale.
        const double e = plain ? std::fabs(0.5 - n) : std::min(std::fabs(1.0 - 2.0 * n), 0.5);
        sum += e / scale;
        scale *= 2.0;
    }
    return sum;
}

double gradient_value(const PatternHeader* header, const Vector3& p) {
    const double x = dot(header->vals.gradient, p);
    // Only values above 1 are wrapped here, so 2.3 gives about 0.3 while 1 stays 1. Negative
    // values are left for Evaluate_TPat to fold.
    return x > 1.0 ? std::fmod(x, 1.0) : x;
}

double leopard_value(const Vector3& p) {
    // The mean of three sines is squared, so the value lies in [0, 1].
    const double s = (std::sin(p.x) + std::sin(p.y) + std::sin(p.z)) / 3.0;
    return s * s;
}

// Escape-time fractals. Exterior colouring: 0 the exterior factor, 1 the fraction of the
// iterations run before escape, otherwise the orbit's closest approach to 0 times the factor.
// Interior colouring: 0 the interior factor, 1 the closest approach times the factor,
// otherwise the final |z| times the factor.
double fractal_exterior(const FractalData& f, int k, double closest_squared) {
    switch (f.exterior_type) {
        case 0:
            return f.exterior_factor;
        case 1:
            // k is the index of the escaping iteration, so escaping at k = 9 of 30 iterations
            // gives 0.3.
            return static_cast<double>(k) / f.max_iterations;
        default:
            return std::sqrt(closest_squared) * f.exterior_factor;
    }
}

double fractal_interior(const FractalData& f, double closest_squared, double last_squared) {
    switch (f.interior_type) {
        case 0:
            return f.interior_factor;
        case 1:
            return std::sqrt(closest_squared) * f.interior_factor;
        default:
            return std::sqrt(last_squared) * f.interior_factor;
    }
}

// z² + c, kept apart from the general form because it is the one materials produce.
double mandel_value(const FractalData& f, double cx, double cy) {
    // z starts at c rather than 0, so the first step already produces c² + c.
    double a = cx, b = cy;
    double closest = a * a + b * b, m = closest;
    for (int k = 0; k < f.max_iterations; ++k) {
        const double a2 = a * a - b * b + cx;
        b = 2.0 * a * b + cy;
        a = a2;
        m = a * a + b * b;
        if (m < closest) closest = m;
        if (m > 4.0) return fractal_exterior(f, k, closest);
    }
    // Reached when no iteration escaped. With zero iterations, m is still |c|², so the interior
    // colouring uses the start point.
    return fractal_interior(f, closest, m);
}

std::complex<double> integer_power(std::complex<double> z, int n) {
    std::complex<double> r = z;
    // The loop multiplies n − 1 times, so any n ≤ 1 returns z itself. The callers pass 2, 3, 4 or
    // the general exponent, which is at least 2.
    for (int i = 1; i < n; ++i) r *= z;
    return r;
}

// zⁿ + c from z₀ with escape at |z|² > 4.
double power_fractal_value(const FractalData& f, std::complex<double> z, std::complex<double> c,
                           int n) {
    double closest = std::norm(z), m = closest;
    for (int k = 0; k < f.max_iterations; ++k) {
        z = integer_power(z, n) + c;
        m = std::norm(z);
        if (m < closest) closest = m;
        if (m > 4.0) return fractal_exterior(f, k, closest);
    }
    return fractal_interior(f, closest, m);
}

// The two magnet iterations; escape at |z|² > 10000, settling at z = 1 counts as inside.
double magnet_value(const FractalData& f, std::complex<double> z, std::complex<double> c,
                    bool second) {
    const std::complex<double> one(1.0, 0.0);
    double closest = std::norm(z), m = closest;
    for (int k = 0; k < f.max_iterations; ++k) {
        std::complex<double> q;
        if (!second) {
            // This is the first magnet step. The second form below builds its numerator and
            // denominator from c − 1 and c − 2.
            q = (z * z + c - one) / (2.0 * z + c - 2.0);
        } else {
            const std::complex<double> c1 = c - one, c2 = c - 2.0;
            q = (z * z * z + 3.0 * c1 * z + c1 * c2) / (3.0 * z * z + 3.0 * c2 * z + c1 * c2 + one);
        }
        z = q * q;
        m = std::norm(z);
        if (m < closest) closest = m;
        if (m > 10000.0) return fractal_exterior(f, k, closest);
        // An orbit that has settled within 0.01 of 1 stops early and is coloured as interior.
        if (std::norm(z - one) < 0.0001) break;
    }
    return fractal_interior(f, closest, m);
}

double fractal_value(const PatternHeader* header, const Vector3& p) {
    const FractalData& f = header->vals.fractal;
    const std::complex<double> point(p.x, p.y), julia(f.julia[0], f.julia[1]);
    // The exponent is raised to at least 2, so 0 or 1 act as squares.
    const int general = std::max(2, static_cast<int>(f.exponent));
    switch (header->type) {
        case kJuliaPattern:
            return power_fractal_value(f, point, julia, 2);
        case kJulia3Pattern:
            return power_fractal_value(f, point, julia, 3);
        case kJulia4Pattern:
            return power_fractal_value(f, point, julia, 4);
        case kJuliaXPattern:
            return power_fractal_value(f, point, julia, general);
        case kMandelPattern:
            return mandel_value(f, p.x, p.y);
        case kMandel3Pattern:
            return power_fractal_value(f, point, point, 3);
        case kMandel4Pattern:
            return power_fractal_value(f, point, point, 4);
        case kMandelXPattern:
            return power_fractal_value(f, point, point, general);
        case kMagnet1MPattern:
            return magnet_value(f, {0.0, 0.0}, point, false);
        case kMagnet1JPattern:
            return magnet_value(f, point, julia, false);
        case kMagnet2MPattern:
            return magnet_value(f, {0.0, 0.0}, point, true);
        // Only fractal kinds reach this switch, so the default case handles kMagnet2JPattern.
        default:
            return magnet_value(f, point, julia, true);
    }
}

double radial_value(const Vector3& p) {
    // Points within 0.001 of the y axis get a fixed 0.25, where atan2 has no stable angle.
    if (std::fabs(p.x) < 0.001 && std::fabs(p.z) < 0.001) return 0.25;
    // The angle around y is mapped into [0.25, 1.25]. For instance x = 0, z = −1 gives atan2 = π
    // and therefore 1.25, which the wave folding later wraps.
    return (std::atan2(p.x, p.z) + kPi) / kTwoPi + 0.25;
}

// Crackle cache slots: offsets (dx, dy, dz) ∈ {−2..2}³ at ((dx + 2)·5 + (dy + 2))·5 + (dz + 2);
// a slot is used when at most one offset reaches ±2 (81 of the 125).
constexpr std::array<bool, kCrackleCacheSize> make_crackle_slots() {
    std::array<bool, kCrackleCacheSize> valid{};
    for (int i = 0; i < kCrackleCacheSize; ++i) {
        // The slot index is split into offsets, so i = 62 gives (0, 0, 0), the centre cell.
        const int d[3] = {i / 25 - 2, (i / 5) % 5 - 2, i % 5 - 2};
        int far = 0;
        for (int k = 0; k < 3; ++k) far += (d[k] == 2 || d[k] == -2);
        valid[i] = far <= 1;
    }
    return valid;
}
constexpr std::array<bool, kCrackleCacheSize> kCrackleSlot = make_crackle_slots();

// Feature points of the neighbourhood: one per cell, drawn from the cell's own seed so that a
// cell always gets the same point; the caller's seed is left as it was.
void fill_crackle_points(Vector3* points, long long cx, long long cy, long long cz) {
    const std::uint32_t saved = get_seed();
    for (int i = 0; i < kCrackleCacheSize; ++i) {
        if (!kCrackleSlot[i]) continue;
        // Cell coordinates of this slot: the centre cell plus the slot's offsets.
        const long long x = cx + i / 25 - 2, y = cy + (i / 5) % 5 - 2, z = cz + i % 5 - 2;
        set_seed(static_cast<std::uint32_t>(cell_hash(x, y, z)));
        const double r1 = next_random() / 32767.0;
        const double r2 = next_random() / 32767.0;
        const double r3 = next_random() / 32767.0;
        // Each feature point lies inside its own unit cell [x, x + 1) × [y, y + 1) × [z, z + 1).
        points[i] = {double(x) + r1, double(y) + r2, double(z) + r3};
    }
    set_seed(saved);
}

double crackle_value(const PatternHeader* header, const Vector3& p) {
    const CrackleData& crackle = header->vals.crackle;
    // The tiny shift puts a point lying exactly on a boundary in the lower cell, so x = 3.0 falls
    // in cell 2.
    const long long cx = cell_of(p.x - 1e-10), cy = cell_of(p.y - 1e-10), cz = cell_of(p.z - 1e-10);
    const std::int32_t hash = cell_hash(cx, cy, cz);

    Vector3 scratch[kCrackleCacheSize];  // a record without a cache works on the stack
    Vector3* points = crackle.cache != nullptr ? crackle.cache : scratch;
    if (crackle.cache == nullptr) {
        fill_crackle_points(points, cx, cy, cz);
    } else {
        // Each worker keeps the points of the last cell it evaluated. The hash alone would let
        // another cell with the same hash reuse stale points, so the cell itself is compared
        // as well.
        CrackleCache& cache = thread_state().crackle;
        long long* cell = cache.cell;
        // The points are refilled whenever the owner record, the hash or any cell coordinate
        // differs from what this worker cached last.
        if (cache.owner != &crackle || hash != cache.hash || cell[0] != cx || cell[1] != cy || cell[2] != cz) {
            fill_crackle_points(cache.points, cx, cy, cz);
            cache.owner = &crackle;
            cell[0] = cx;
            cell[1] = cy;
            cell[2] = cz;
            cache.hash = hash;
        }
        points = cache.points;
    }

    const double metric = crackle.metric, offset = crackle.offset;
    auto distance = [&](const Vector3& q) {
        const Vector3 d = q - p;
        // Metric 2 returns the squared distance plus offset squared and leaves the root to rho.
        // Metric 1 sums the absolute differences, and any other metric sums their powers.
        if (metric == 2.0) return dot(d, d) + offset * offset;
        if (metric == 1.0) return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) + offset;
        double s = std::pow(std::fabs(d.x), metric) + std::pow(std::fabs(d.y), metric) +
                   std::pow(std::fabs(d.z), metric);
        if (offset != 0.0) s += std::pow(offset, metric);
        return s;
    };

    // The three nearest start as slots 6, 7 and 8, sorted.
    struct Near {
        double d;
        int slot;
    } near[3] = {{distance(points[6]), 6}, {distance(points[7]), 7}, {distance(points[8]), 8}};
    std::sort(near, near + 3, [](const Near& a, const Near& b) { return a.d < b.d; });
    double d1 = near[0].d, d2 = near[1].d, d3 = near[2].d;
    int nearest = near[0].slot;
    for (int i = 9; i < kCrackleCacheSize; ++i) {
        if (!kCrackleSlot[i]) continue;
        const double d = distance(points[i]);
        // The three running minima shift down on each insertion. A distance equal to a current
        // minimum does not displace it.
        if (d < d1) {
            d3 = d2;
            d2 = d1;
            d1 = d;
            nearest = i;
        } else if (d < d2) {
            d3 = d2;
            d2 = d;
        } else if (d < d3) {
            d3 = d;
        }
    }

    // Solid crackle takes noise at the nearest feature point, so the whole region around that
    // point gets one value.
    if (crackle.solid) return clamp01(noise(points[nearest], header));
    // rho turns a stored distance back into a length, undoing the square or power of the distance
    // lambda.
    auto rho = [&](double d) {
        if (metric == 2.0) return std::sqrt(d);
        if (metric == 1.0) return d;
        return std::pow(d, 1.0 / metric);
    };
    const Vector3& form = crackle.form;
    // With the standard form (−1, 1, 0) the value is d2 − d1, which is 0 on the boundaries between
    // regions. For d1 = 0.3 and d2 = 0.5 it gives 0.2.
    return clamp01(form.x * rho(d1) + form.y * rho(d2) + form.z * rho(d3));
}

// Angle of the spirals: 0 on the axis, otherwise a full turn measured from −y through +x.
double spiral_angle(double x, double y, double r) {
    if (r == 0.0) return 0.0;
    const double s = std::asin(std::clamp(y / r, -1.0, 1.0));
    // For x = 1, y = 0 the angle is π/2. For x = 0, y = −r it is 0, the start of the turn.
    return x >= 0.0 ? s + kPi / 2.0 : 3.0 * kPi / 2.0 - s;
}

double spiral_value(const PatternHeader* header, const Vector3& p, bool second) {
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    const double theta = spiral_angle(p.x, p.y, r);
    // Each full turn around the axis adds arms to the value, and moving along z shifts the arms as
    // well.
    const double arm =
        r + header->vals.arms * theta / kTwoPi + classic_turbulence_term(header, p) + p.z;
    if (!second) return arm;
    return triangle_wave(r) + triangle_wave(arm);
}

double slope_value(const PatternHeader* header, const Vector3& p, const Intersection* hit) {
    if (hit == nullptr) return 0.0;
    const SlopeData& slope = header->vals.slope;
    const double len = length(slope.direction);
    // A zero direction means the normal's y component is used. Otherwise the normal is projected
    // on the unit direction, and asin/π + 0.5 maps the result, so s = 1 gives 1 and s = 0 gives
    // 0.5.
    const double s = len > kEpsilon ? dot(hit->normal, slope.direction) / len : hit->normal.y;
    const double value = std::asin(std::clamp(s, -1.0, 1.0)) / kPi + 0.5;
    const double w = slope.altitude_weight;
    const double alt_len = length(slope.altitude_direction);
    // Altitude takes part only with a non-zero weight and a usable direction.
    if (w == 0.0 || alt_len <= kEpsilon) return value;
    const double h = dot(p, slope.altitude_direction) / alt_len;
    const double span = slope.altitude_high - slope.altitude_low;
    // A zero span turns the altitude into a step at altitude_low.
    const double altitude = span != 0.0 ? clamp01((h - slope.altitude_low) / span)
                                        : (h >= slope.altitude_low ? 1.0 : 0.0);
    return (1.0 - w) * value + w * altitude;
}

double pigment_pattern_value(const PatternHeader* header, const Vector3& p,
                             const Intersection* hit) {
    if (header->vals.pigment == nullptr) return 0.0;
    Colour c;
    // A pigment that does not compute gives 0, the same value as a missing pigment.
    if (!compute_pigment(c, header->vals.pigment, p, hit)) return 0.0;
    return colour_intensity(c);
}

// The kind's own value, before frequency, phase and wave shape.
double pattern_value(const PatternHeader* header, const Vector3& p, const Intersection* hit) {
    switch (header->type) {
        case kWavesPattern:
            return waves_value(header, p, true);
        case kRipplesPattern:
            return waves_value(header, p, false);
        case kWrinklesPattern:
            return wrinkles_value(header, p);
        case kBumpsPattern:
        case kBozoPattern:
        case kSpottedPattern:
            return noise(p, header);
        case kQuiltedPattern: {
            Vector3 t;
            double q;
            quilted_profile(header, p, t, q);
            // The value is the mean of the absolute components of the cell offset scaled by the
            // profile q.
            return (std::fabs(q * t.x) + std::fabs(q * t.y) + std::fabs(q * t.z)) / 3.0;
        }
        case kDentsPattern: {
            const double n = noise(p, header);
            return n * n * n;
        }
        case kCheckerPattern:
            return checker_value(p);
        case kObjectPattern:
            return header->vals.object != nullptr && inside_object(p, header->vals.object) ? 1.0
                                                                                           : 0.0;
        case kBrickPattern:
            return brick_value(header, p);
        case kHexagonPattern:
            return hexagon_value(p);
        case kCellsPattern:
            return cells_value(p);
        case kMarblePattern:
            return p.x + classic_turbulence_term(header, p);
        case kWoodPattern:
            return wood_value(header, p);
        case kAgatePattern:
            return agate_value(header, p);
        case kGranitePattern:
            return granite_value(header, p);
        case kGradientPattern:
            return gradient_value(header, p);
        case kOnionPattern:
            // The distance from the origin, wrapped to its fractional part, gives concentric
            // shells.
            return std::fmod(length(p), 1.0);
        case kLeopardPattern:
            return leopard_value(p);
        case kJuliaPattern:
        case kJulia3Pattern:
        case kJulia4Pattern:
        case kJuliaXPattern:
        case kMandelPattern:
        case kMandel3Pattern:
        case kMandel4Pattern:
        case kMandelXPattern:
        case kMagnet1MPattern:
        case kMagnet1JPattern:
        case kMagnet2MPattern:
        case kMagnet2JPattern:
            return fractal_value(header, p);
        case kRadialPattern:
            return radial_value(p);
        case kCracklePattern:
            return crackle_value(header, p);
        case kSpiral1Pattern:
            return spiral_value(header, p, false);
        case kSpiral2Pattern:
            return spiral_value(header, p, true);
        case kPlanarPattern: {
            const double y = std::fabs(p.y);
            // The value is 1 at the plane y = 0 and falls linearly to 0 at distance 1. The three
            // cases below follow the same rule for a sphere, a box and a cylinder.
            return y > 1.0 ? 0.0 : 1.0 - y;
        }
        case kSphericalPattern: {
            const double r = length(p);
            return r > 1.0 ? 0.0 : 1.0 - r;
        }
        case kBoxedPattern: {
            const double m = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
            return m > 1.0 ? 0.0 : 1.0 - m;
        }
        case kCylindricalPattern: {
            const double r = std::sqrt(p.x * p.x + p.z * p.z);
            return r > 1.0 ? 0.0 : 1.0 - r;
        }
        case kSlopePattern:
            return slope_value(header, p, hit);
        case kPigmentPattern:
            return pigment_pattern_value(header, p, hit);
        case kImagePattern:
            return image_pattern_value(header, p);
        default:
            // Reached by the kinds below 5, facets, and the gap at 46.
            fatal_error("Problem in Evaluate_TPat.");
    }
}

}  // namespace

void quilted_profile(const PatternHeader* header, const Vector3& point, Vector3& t, double& q) {
    // t is the offset from the centre of the unit cell containing the point.
    t = {fraction(point.x) - 0.5, fraction(point.y) - 0.5, fraction(point.z) - 0.5};
    const double d = length(t);
    const double c0 = header->vals.control0, c1 = header->vals.control1;
    const double e = 1.0 - d;
    // q is a cubic Bernstein blend over d of 0, control0, control1 and 1, then scaled.
    q = (3.0 * (d * e * e * c0 + e * d * d * c1) + d * d * d) * 1.154700538;
}

double triangle_wave(double value) {
    const double f = fraction(value);
    // The wave rises from 0 at 0 to 1 at 0.5 and returns to 0 at 1, so 0.75 gives 0.5.
    return f < 0.5 ? 2.0 * f : 2.0 * (1.0 - f);
}

double Evaluate_TPat(const PatternHeader* header, const Vector3& point, const Intersection* hit) {
    double v = pattern_value(header, point, hit);
    // Frequency 0 skips the folding. Reducing modulo 1.00001 rather than 1 keeps a value of
    // exactly 1 at 1 instead of folding it to 0. fmod keeps the sign.
    if (header->frequency != 0.0f) v = std::fmod(v * header->frequency + header->phase, 1.00001);
    // A negative value is wrapped into [0, 1), so −0.25 becomes 0.75.
    if (v < 0.0) v -= std::floor(v);
    switch (header->wave_type) {
        case kRampWave:
            return v;
        case kSineWave:
            // The sine shape peaks at v = 0.25 with 1 and dips at v = 0.75 with 0.
            return (sin_2pi(v) + 1.0) / 2.0;
        case kTriangleWave:
            return triangle_wave(v);
        case kScallopWave:
            return std::fabs(sin_2pi(v * 0.5));
        case kCubicWave:
            // The cubic eases in and out, with 0 → 0, 0.5 → 0.5 and 1 → 1.
            return v * v * (3.0 - 2.0 * v);
        case kPolyWave:
            return std::pow(v, header->exponent);
        default:
            fatal_error("Unknown Wave Type %d.", header->wave_type);
    }
}

}  // namespace tracer
