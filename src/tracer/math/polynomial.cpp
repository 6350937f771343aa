#include "tracer/math/polynomial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tracer/math/vector.h"

namespace tracer {

namespace {

// Coefficients below this after a Sturm remainder count as zero (members are scaled to a
// leading coefficient of magnitude 1).
constexpr double kSturmZero = 1e-12;
// Condition number above which the closed-form quartic is not trusted.
constexpr double kIllConditioned = 1e12;
constexpr int kMaxIsolationDepth = 64;
constexpr int kMaxConvergeSteps = 200;
constexpr double kRefineTolerance = 1e-12;
constexpr int kMaxRefineSteps = 16;

// Polynomial with its coefficients lowest power first, as the Sturm code wants them.
struct Poly {
    int order = 0;
    double c[kMaxPolynomialOrder + 1] = {};
};

double evaluate(const Poly& p, double x) {
    double value = p.c[p.order];
    for (int i = p.order - 1; i >= 0; --i) value = value * x + p.c[i];
    return value;
}

// Highest-first coefficients (the public order) of the given order.
Poly from_highest_first(const double* coefficients, int order) {
    Poly p;
    p.order = order;
    for (int i = 0; i <= order; ++i) p.c[i] = coefficients[order - i];
    return p;
}

void scale_to_unit_lead(Poly& p) {
    const double lead = std::fabs(p.c[p.order]);
    if (lead == 0.0) return;
    for (int i = 0; i <= p.order; ++i) p.c[i] /= lead;
}

// r := −(u mod v), scaled to a unit leading coefficient; false when the remainder vanishes.
bool negated_remainder(const Poly& u, const Poly& v, Poly& r) {
    Poly rem = u;
    for (int k = u.order - v.order; k >= 0; --k) {
        const double factor = rem.c[v.order + k] / v.c[v.order];
        for (int j = v.order + k; j >= k; --j) rem.c[j] -= factor * v.c[j - k];
    }
    int order = v.order - 1;
    while (order >= 0 && std::fabs(rem.c[order]) <= kSturmZero) --order;
    if (order < 0) return false;
    r.order = order;
    for (int i = 0; i <= order; ++i) r.c[i] = -rem.c[i];
    for (int i = order + 1; i <= kMaxPolynomialOrder; ++i) r.c[i] = 0.0;
    scale_to_unit_lead(r);
    return true;
}

struct SturmSequence {
    Poly members[kMaxPolynomialOrder + 1];
    int count = 0;
};

void build_sturm(const Poly& p, SturmSequence& s) {
    s.members[0] = p;
    scale_to_unit_lead(s.members[0]);
    Poly& derivative = s.members[1];
    derivative = Poly{};
    derivative.order = p.order - 1;
    for (int i = 1; i <= p.order; ++i) derivative.c[i - 1] = i * s.members[0].c[i];
    scale_to_unit_lead(derivative);
    s.count = 2;
    while (s.members[s.count - 1].order > 0 &&
           negated_remainder(s.members[s.count - 2], s.members[s.count - 1], s.members[s.count]))
        ++s.count;
}

int sign_changes(const SturmSequence& s, double x) {
    int changes = 0;
    double last = 0.0;
    for (int i = 0; i < s.count; ++i) {
        const double value = evaluate(s.members[i], x);
        if (value == 0.0) continue;
        if (last != 0.0 && (value < 0.0) != (last < 0.0)) ++changes;
        last = value;
    }
    return changes;
}

// Closes in on the single root in (lo, hi) by bisection on the polynomial's sign.
double converge(const Poly& p, double lo, double hi) {
    double f_lo = evaluate(p, lo);
    for (int step = 0; step < kMaxConvergeSteps; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        const double f_mid = evaluate(p, mid);
        if (f_mid == 0.0) return mid;
        if ((f_mid < 0.0) == (f_lo < 0.0)) {
            lo = mid;
            f_lo = f_mid;
        } else {
            hi = mid;
        }
        if (hi - lo <= kRefineTolerance * std::max(1.0, std::fabs(mid))) break;
    }
    return 0.5 * (lo + hi);
}

// Isolates the roots in (lo, hi], whose sign-change counts are given, by bisection.
void isolate(const SturmSequence& s, double lo, double hi, int changes_lo, int changes_hi,
             int depth, double* roots, int& found) {
    const int inside = changes_lo - changes_hi;
    if (inside <= 0) return;
    if (inside == 1) {
        // The polynomial changes sign across a simple root; a multiple root of even
        // multiplicity shows as one Sturm root without a sign change, found by bisecting on.
        const double f_lo = evaluate(s.members[0], lo), f_hi = evaluate(s.members[0], hi);
        if ((f_lo < 0.0) != (f_hi < 0.0) || f_lo == 0.0 || f_hi == 0.0) {
            roots[found++] = converge(s.members[0], lo, hi);
            return;
        }
    }
    const double mid = 0.5 * (lo + hi);
    if (depth >= kMaxIsolationDepth || mid <= lo || mid >= hi) {
        // Roots closer than the arithmetic can separate count as one.
        roots[found++] = mid;
        return;
    }
    const int changes_mid = sign_changes(s, mid);
    isolate(s, lo, mid, changes_lo, changes_mid, depth + 1, roots, found);
    isolate(s, mid, hi, changes_mid, changes_hi, depth + 1, roots, found);
}

int sturm_roots(const double* coefficients, int order, double* roots) {
    const Poly p = from_highest_first(coefficients, order);
    SturmSequence s;
    build_sturm(p, s);
    // Every real root lies within Cauchy's bound.
    double bound = 0.0;
    for (int i = 0; i < order; ++i) bound = std::max(bound, std::fabs(p.c[i] / p.c[order]));
    bound += 1.0;
    int found = 0;
    isolate(s, -bound, bound, sign_changes(s, -bound), sign_changes(s, bound), 0, roots, found);
    return found;
}

int solve_linear(const double* c, double* roots) {
    if (c[0] == 0.0) return 0;
    roots[0] = -c[1] / c[0];
    return 1;
}

int solve_quadratic(const double* c, double* roots) {
    const double a = c[0], b = c[1], k = c[2];
    if (a == 0.0) {
        if (b == 0.0) return 0;
        roots[0] = -k / b;
        return 1;
    }
    const double discriminant = b * b - 4.0 * a * k;
    if (std::fabs(discriminant) < kEpsilon) {
        roots[0] = -b / (2.0 * a);
        return 1;
    }
    if (discriminant < 0.0) return 0;
    const double root = std::sqrt(discriminant);
    roots[0] = (-b + root) / (2.0 * a);
    roots[1] = (-b - root) / (2.0 * a);
    return 2;
}

// Cardano's method on the normalised cubic x³ + a1 x² + a2 x + a3.
int solve_cubic(const double* c, double* roots) {
    const double a1 = c[1] / c[0], a2 = c[2] / c[0], a3 = c[3] / c[0];
    const double a1_squared = a1 * a1;
    const double q = (a1_squared - 3.0 * a2) * (1.0 / 9.0);
    const double r = (a1 * (a1_squared - 4.5 * a2) + 13.5 * a3) * (1.0 / 27.0);
    const double q3 = q * q * q;
    const double r2 = r * r;
    const double shift = a1 / 3.0;
    if (q3 - r2 >= 0.0) {
        if (q3 <= 0.0) {
            // Triple root.
            roots[0] = -shift;
            return 1;
        }
        const double cosine = std::clamp(r / std::sqrt(q3), -1.0, 1.0);
        const double theta = std::acos(cosine) / 3.0;
        const double scale = -2.0 * std::sqrt(q);
        constexpr double third_turn = 2.0 * std::numbers::pi / 3.0;
        roots[0] = scale * std::cos(theta) - shift;
        roots[1] = scale * std::cos(theta + third_turn) - shift;
        roots[2] = scale * std::cos(theta - third_turn) - shift;
        return 3;
    }
    double s = std::cbrt(std::sqrt(r2 - q3) + std::fabs(r));
    if (r >= 0.0) s = -s;
    roots[0] = s + (s != 0.0 ? q / s : 0.0) - shift;
    return 1;
}

// Newton steps on the quartic, kept only while they improve the residual.
double refine_quartic_root(const double* c, double x) {
    auto value = [c](double t) { return (((c[0] * t + c[1]) * t + c[2]) * t + c[3]) * t + c[4]; };
    double f = value(x);
    for (int step = 0; step < kMaxRefineSteps && f != 0.0; ++step) {
        const double slope = ((4.0 * c[0] * x + 3.0 * c[1]) * x + 2.0 * c[2]) * x + c[3];
        if (slope == 0.0) break;
        const double next = x - f / slope;
        const double f_next = value(next);
        if (std::fabs(f_next) > std::fabs(f)) break;
        const bool done = std::fabs(next - x) <= kRefineTolerance * std::max(1.0, std::fabs(next));
        x = next;
        f = f_next;
        if (done) break;
    }
    return x;
}

// Ferrari's method: the depressed quartic y⁴ + p y² + q y + r (x = y − a1/4) is split into two
// quadratics through a real root m of the resolvent cubic 8m³ − 4p m² − 8r m + (4pr − q²).
int solve_quartic(const double* c, double* roots) {
    const double a1 = c[1] / c[0], a2 = c[2] / c[0], a3 = c[3] / c[0], a4 = c[4] / c[0];
    const double a1_squared = a1 * a1;
    const double p = -3.0 / 8.0 * a1_squared + a2;
    const double q = 1.0 / 8.0 * a1_squared * a1 - 0.5 * a1 * a2 + a3;
    const double r =
        -3.0 / 256.0 * a1_squared * a1_squared + 1.0 / 16.0 * a1_squared * a2 - 0.25 * a1 * a3 + a4;
    const double shift = -0.25 * a1;

    const double resolvent[4] = {8.0, -4.0 * p, -8.0 * r, 4.0 * p * r - q * q};
    double m_roots[3];
    const int m_count = solve_cubic(resolvent, m_roots);
    double m = m_roots[0];
    for (int i = 1; i < m_count; ++i) m = std::max(m, m_roots[i]);

    int count = 0;
    const double s_squared = 2.0 * m - p;
    double quadratic[3] = {1.0, 0.0, 0.0};
    double pair[2];
    if (s_squared <= kEpsilon) {
        // Biquadratic: y² = (−p ± √(p² − 4r)) / 2.
        quadratic[1] = p;
        quadratic[2] = r;
        double z[2];
        const int z_count = solve_quadratic(quadratic, z);
        for (int i = 0; i < z_count; ++i) {
            if (z[i] < 0.0) continue;
            const double y = std::sqrt(z[i]);
            roots[count++] = y + shift;
            if (y != 0.0) roots[count++] = -y + shift;
        }
    } else {
        const double s = std::sqrt(s_squared);
        const double offset = q / (2.0 * s);
        for (const double sign : {1.0, -1.0}) {
            quadratic[1] = -sign * s;
            quadratic[2] = m + sign * offset;
            const int n = solve_quadratic(quadratic, pair);
            for (int i = 0; i < n; ++i) roots[count++] = pair[i] + shift;
        }
    }
    for (int i = 0; i < count; ++i) roots[i] = refine_quartic_root(c, roots[i]);
    return count;
}

bool ill_conditioned(const double* c, int order) {
    double largest = 0.0, smallest = 0.0;
    for (int i = 0; i <= order; ++i) {
        const double magnitude = std::fabs(c[i]);
        if (magnitude == 0.0) continue;
        largest = std::max(largest, magnitude);
        smallest = smallest == 0.0 ? magnitude : std::min(smallest, magnitude);
    }
    return smallest > 0.0 && largest / smallest > kIllConditioned;
}

// The constant term is negligible against the linear one: zero is a root to drop.
bool negligible_constant(const double* c, int order, double epsilon) {
    return epsilon > 0.0 && c[order - 1] != 0.0 && std::fabs(c[order] / c[order - 1]) < epsilon;
}

int solve_cubic_by(const double* c, double* roots, bool use_sturm) {
    return use_sturm ? sturm_roots(c, 3, roots) : solve_cubic(c, roots);
}

}  // namespace

int solve_polynomial(int order, const double* coefficients, double* roots, bool use_sturm,
                     double epsilon) {
    while (order > 0 && std::fabs(coefficients[0]) < kEpsilon) {
        ++coefficients;
        --order;
    }
    if (order > kMaxPolynomialOrder) return 0;
    switch (order) {
        case 0:
            return 0;
        case 1:
            return solve_linear(coefficients, roots);
        case 2:
            return solve_quadratic(coefficients, roots);
        case 3:
            if (negligible_constant(coefficients, 3, epsilon))
                return solve_quadratic(coefficients, roots);
            return solve_cubic_by(coefficients, roots, use_sturm);
        case 4:
            if (negligible_constant(coefficients, 4, epsilon))
                return solve_cubic_by(coefficients, roots, use_sturm);
            if (use_sturm || ill_conditioned(coefficients, 4))
                return sturm_roots(coefficients, 4, roots);
            return solve_quartic(coefficients, roots);
        default:
            if (negligible_constant(coefficients, order, epsilon))
                return sturm_roots(coefficients, order - 1, roots);
            return sturm_roots(coefficients, order, roots);
    }
}

}  // namespace tracer
