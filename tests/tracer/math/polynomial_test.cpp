#include "tracer/math/polynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using tracer::solve_polynomial;

std::vector<double> solve(const std::vector<double>& coefficients, bool sturm = false,
                          double epsilon = 0.0) {
    const int order = int(coefficients.size()) - 1;
    std::vector<double> roots(std::size_t(std::max(order, 1)), 0.0);
    const int count = solve_polynomial(order, coefficients.data(), roots.data(), sturm, epsilon);
    roots.resize(std::size_t(count));
    std::sort(roots.begin(), roots.end());
    return roots;
}

void expect_roots(const std::vector<double>& actual, const std::vector<double>& expected,
                  double tolerance, const char* name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i])))
            << name << " root " << i;
}

struct Case {
    const char* name;
    std::vector<double> coefficients;  // highest power first
    std::vector<double> roots;         // ascending
};

// Every case has distinct real roots, so the closed forms and the Sturm sequences agree.
const Case kCases[] = {
    {"linear", {2, -3}, {1.5}},
    {"quadratic", {1, -3, 2}, {1, 2}},
    {"quadratic without real roots", {1, 0, 1}, {}},
    {"leading zeros dropped", {0, 0, 1, -3, 2}, {1, 2}},
    {"tiny leading coefficient dropped", {1e-12, 1, -3, 2}, {1, 2}},
    {"cubic with three roots", {1, -6, 11, -6}, {1, 2, 3}},
    {"cubic with one real root", {1, 0, 0, -8}, {2}},
    {"cubic scaled and negative", {-2, 3, 3, -2}, {-1, 0.5, 2}},
    {"quartic with four roots", {1, -10, 35, -50, 24}, {1, 2, 3, 4}},
    {"quartic with two roots", {1, 0, 0, 0, -1}, {-1, 1}},
    {"quartic without real roots", {1, 0, 0, 0, 1}, {}},
    {"biquadratic", {1, 0, -5, 0, 4}, {-2, -1, 1, 2}},
    {"quartic with spread roots", {1, -4.25, -14.625, 23.625, 6.75}, {-3, -0.25, 1.5, 6}},
};

TEST(SolvePolynomial, ClosedFormsFindTheRoots) {
    for (const Case& c : kCases) expect_roots(solve(c.coefficients), c.roots, 1e-8, c.name);
}

TEST(SolvePolynomial, SturmSequencesFindTheSameRoots) {
    for (const Case& c : kCases) expect_roots(solve(c.coefficients, true), c.roots, 1e-8, c.name);
}

TEST(SolvePolynomial, QuadraticWithVanishingDiscriminantHasOneRoot) {
    expect_roots(solve({1, -2, 1}), {1}, 1e-12, "double root");
}

TEST(SolvePolynomial, DegenerateInputsHaveNoRoots) {
    expect_roots(solve({0, 0, 0, 5}), {}, 0, "constant");
    expect_roots(solve({0, 0}), {}, 0, "zero");
}

// x (x − 1)(x − 2)(x − 3) with its root at zero nudged: the constant term is negligible
// against the linear one, so zero is dropped and the cubic solved.
TEST(SolvePolynomial, QuarticWithNegligibleConstantDropsToACubic) {
    const std::vector<double> quartic{1, -6, 11, -6, 1e-9};
    expect_roots(solve(quartic, false, 1e-4), {1, 2, 3}, 1e-6, "closed form");
    expect_roots(solve(quartic, true, 1e-4), {1, 2, 3}, 1e-6, "sturm");
    // Without the epsilon the near-zero root stays.
    EXPECT_EQ(solve(quartic, false, 0.0).size(), 4u);
}

TEST(SolvePolynomial, CubicWithNegligibleConstantDropsToAQuadratic) {
    expect_roots(solve({1, -3, 2, 1e-9}, false, 1e-4), {1, 2}, 1e-6, "cubic");
}

// Coefficients 1 … 4e12 make the closed form unreliable; the Sturm path still separates
// roots six orders of magnitude apart.
TEST(SolvePolynomial, IllConditionedQuarticUsesSturmSequences) {
    const double a = 1, b = 2, c = 1e6, d = 2e6;
    const std::vector<double> quartic{
        1, -(a + b + c + d), a * b + a * c + a * d + b * c + b * d + c * d,
        -(a * b * c + a * b * d + a * c * d + b * c * d), a * b * c * d};
    expect_roots(solve(quartic, false, 1e-4), {a, b, c, d}, 1e-9, "ill-conditioned");
}

TEST(SolvePolynomial, HigherOrdersUseSturmSequences) {
    // (x − 1)(x − 2)(x − 3)(x − 4)(x − 5)
    const std::vector<double> quintic{1, -15, 85, -225, 274, -120};
    expect_roots(solve(quintic), {1, 2, 3, 4, 5}, 1e-9, "quintic");
    // The same times x, nudged: the near-zero root is dropped.
    const std::vector<double> sextic{1, -15, 85, -225, 274, -120, 1e-9};
    expect_roots(solve(sextic, false, 1e-4), {1, 2, 3, 4, 5}, 1e-9, "sextic");
}

TEST(SolvePolynomial, OrdersAboveTheLimitFindNothing) {
    std::vector<double> big(std::size_t(tracer::kMaxPolynomialOrder + 2), 1.0);
    EXPECT_TRUE(solve(big).empty());
}

}  // namespace
