/*
 * Builds the engine's column-major transform matrices, multiplies them and applies them to points.
 * Each factory starts from the default identity and overwrites only the elements it needs, so
 * every other element stays as in the identity.
 */
#include "engine/math/matrix.h"

#include <cmath>

namespace engine {

KMatrix KMatrix::translation(float x, float y, float z) {
    KMatrix result;
    result.m[12] = x;
    result.m[13] = y;
    result.m[14] = z;
    return result;
}

KMatrix KMatrix::scale(float x, float y, float z) {
    KMatrix result;
    result.m[0] = x;
    result.m[5] = y;
    result.m[10] = z;
    return result;
}

KMatrix KMatrix::rotation_x(float angle) {
    KMatrix result;
    float c = std::cos(angle), s = std::sin(angle);
    // Element index is column × 4 + row, so m[6] is row 2, column 1: the Y axis goes to (0, cos,
    // sin), and a quarter turn sends Y to Z.
    result.m[5] = c;
    result.m[6] = s;
    result.m[9] = -s;
    result.m[10] = c;
    return result;
}

KMatrix KMatrix::rotation_y(float angle) {
    KMatrix result;
    float c = std::cos(angle), s = std::sin(angle);
    result.m[0] = c;
    result.m[2] = s;
    result.m[8] = -s;
    result.m[10] = c;
    return result;
}

KMatrix KMatrix::rotation_z(float angle) {
    KMatrix result;
    float c = std::cos(angle), s = std::sin(angle);
    result.m[0] = c;
    result.m[1] = s;
    result.m[4] = -s;
    result.m[5] = c;
    return result;
}

KMatrix operator*(const KMatrix& a, const KMatrix& b) {
    KMatrix result;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // Row of a times column of b, so the result is a · b; e.g. translation(1, 2, 3) *
            // scale(2, 2, 2) sends (1, 0, 0) to (2, 0, 0) first, then to (3, 2, 3).
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            result.m[column * 4 + row] = sum;
        }
    }
    return result;
}

bool operator==(const KMatrix& a, const KMatrix& b) {
    // Exact comparison of all 16 floats, so a matrix that differs from the identity only by
    // rounding does not equal it.
    for (int i = 0; i < 16; ++i) {
        if (a.m[i] != b.m[i]) return false;
    }
    return true;
}

KVector transform_point(const KMatrix& m, const KVector& p) {
    // w is taken as 1, so the translation elements are always added; e.g. translation(1, 2, 3)
    // sends the origin to (1, 2, 3).
    return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
            m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
            m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}

}  // namespace engine
