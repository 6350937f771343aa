#pragma once
// Real roots of polynomials up to order kMaxPolynomialOrder: closed forms up to order 4,
// Sturm sequences with bisection where those are unreliable or asked for.

namespace tracer {

inline constexpr int kMaxPolynomialOrder = 15;

// coefficients[0..order], highest power first; roots must hold `order` values. Leading
// coefficients below 1e-10 in magnitude are dropped first. For orders 3 and up a constant
// term smaller than `epsilon` times the linear one is taken as a root at zero, which is
// dropped (a surface the ray starts on). Returns the number of real roots found; orders
// above kMaxPolynomialOrder find none.
int solve_polynomial(int order, const double* coefficients, double* roots, bool use_sturm,
                     double epsilon);

}  // namespace tracer
