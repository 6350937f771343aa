#include "engine/view/pick_ray.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/view/camera.h"
#include "engine/view/viewport.h"

namespace engine {

namespace {

// Column-major 4 × 4, as GL keeps its matrices: element (row, column) at [column * 4 + row].
using Matrix4 = std::array<double, 16>;

Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 p{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            p[column * 4 + row] = sum;
        }
    return p;
}

// Gauss-Jordan elimination with partial pivoting; false for a singular matrix.
bool invert(const Matrix4& m, Matrix4& inverse) {
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            a[row][column] = m[column * 4 + row];
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
        if (a[pivot][column] == 0.0) return false;
        std::swap(a[pivot], a[column]);
        const double scale = 1.0 / a[column][column];
        for (double& v : a[column]) v *= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k) a[row][k] -= factor * a[column][k];
        }
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) inverse[column * 4 + row] = a[row][column + 4];
    return true;
}

// The world point at window position (x, y) and depth z (0 at the near plane, 1 at the far
// one) through the inverse of projection × view; `out` stays as it is when there is none.
void unproject(double x, double y, double z, const Matrix4& inverse, const KPixelRect& rect, double out[3]) {
    const double in[4] = {(x - rect.x) / rect.width * 2.0 - 1.0, (y - rect.y) / rect.height * 2.0 - 1.0,
                          z * 2.0 - 1.0, 1.0};
    double v[4];
    for (int row = 0; row < 4; ++row) {
        v[row] = 0.0;
        for (int k = 0; k < 4; ++k) v[row] += inverse[k * 4 + row] * in[k];
    }
    if (v[3] == 0.0) return;
    for (int k = 0; k < 3; ++k) out[k] = v[k] / v[3];
}

}  // namespace

KRay pick_ray(const KCamera& camera, const KViewport& viewport, float x, float y) {
    const KMatrix view = camera.view_matrix();
    const KMatrix projection = camera.projection_matrix();
    Matrix4 model{}, project{};
    for (int i = 0; i < 16; ++i) {
        model[std::size_t(i)] = view[i];
        project[std::size_t(i)] = projection[i];
    }
    const KPixelRect rect = viewport.pixel_rect();
    // Window y runs downwards, GL's upwards.
    const double window_y = static_cast<double>(viewport.window_height()) - y;
    double near[3] = {0, 0, 0}, far[3] = {0, 0, 0};
    Matrix4 inverse{};
    if (invert(product(project, model), inverse)) {
        unproject(x, window_y, 0.0, inverse, rect, near);
        unproject(x, window_y, 0.5, inverse, rect, far);
    }
    const KVector origin{float(near[0]), float(near[1]), float(near[2])};
    const KVector second{float(far[0]), float(far[1]), float(far[2])};
    return {origin, normalise(second - origin)};
}

}  // namespace engine
