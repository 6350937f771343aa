#include "scene/placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scene {

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

double column_length(const engine::KMatrix& m, int column) {
    const double x = m[4 * column], y = m[4 * column + 1], z = m[4 * column + 2];
    return std::sqrt(x * x + y * y + z * z);
}

// Tidies values that are a rounding error away from a whole number of thousandths.
float tidy(double value) {
    const double rounded = std::round(value * 1000.0) / 1000.0;
    return float(std::fabs(value - rounded) < 1e-5 ? rounded : value) + 0.0f;
}

}  // namespace

Placement placement_of(const engine::KMatrix& m) {
    Placement p;
    p.position = {m[12], m[13], m[14]};
    double s[3];
    for (int c = 0; c < 3; ++c) s[c] = column_length(m, c);
    // A mirrored matrix keeps its mirror in the x scale.
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    if (det < 0) s[0] = -s[0];
    p.scale = {tidy(s[0]), tidy(s[1]), tidy(s[2])};
    // The rotation's elements (row r, column c) with the scale taken out of the columns.
    auto r = [&](int row, int column) {
        return s[column] == 0.0 ? (row == column ? 1.0 : 0.0) : m[4 * column + row] / s[column];
    };
    // The engine's y turn takes x towards +z, so row 2 of column 0 holds +sin y.
    const double sin_y = std::clamp(r(2, 0), -1.0, 1.0);
    double x = 0, y = std::asin(sin_y), z = 0;
    if (std::fabs(sin_y) < 1.0 - 1e-6) {
        x = std::atan2(r(2, 1), r(2, 2));
        z = std::atan2(r(1, 0), r(0, 0));
    } else {
        z = std::atan2(-r(0, 1), r(1, 1));
    }
    p.rotation = {tidy(x * kDegrees), tidy(y * kDegrees), tidy(z * kDegrees)};
    return p;
}

engine::KMatrix matrix_of(const Placement& p) {
    const float to_radians = float(1.0 / kDegrees);
    return engine::KMatrix::translation(p.position) *
           engine::KMatrix::rotation_z(p.rotation.z * to_radians) *
           engine::KMatrix::rotation_y(p.rotation.y * to_radians) *
           engine::KMatrix::rotation_x(p.rotation.x * to_radians) *
           engine::KMatrix::scale(p.scale.x, p.scale.y, p.scale.z);
}

}  // namespace scene
