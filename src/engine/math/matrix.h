#pragma once
// 4 × 4 single-precision matrices, column-major (the layout OpenGL loads directly): elements
// 12, 13, 14 hold the translation. Points are column vectors, so A · B applies B first.

#include "engine/math/vector.h"

namespace engine {

struct KMatrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // identity

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    static KMatrix identity() { return {}; }
    static KMatrix translation(float x, float y, float z);
    static KMatrix translation(const KVector& t) { return translation(t.x, t.y, t.z); }
    // Diagonal x, y, z, 1.
    static KMatrix scale(float x, float y, float z);
    // Rotations by an angle in radians about the X, Y and Z axes.
    static KMatrix rotation_x(float angle);
    static KMatrix rotation_y(float angle);
    static KMatrix rotation_z(float angle);

    KVector translation_part() const { return {m[12], m[13], m[14]}; }
};

KMatrix operator*(const KMatrix& a, const KMatrix& b);
bool operator==(const KMatrix& a, const KMatrix& b);

// The upper three rows only: x' = m0·x + m4·y + m8·z + m12 and so on, no division by w.
KVector transform_point(const KMatrix& matrix, const KVector& point);

}  // namespace engine
