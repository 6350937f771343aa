#pragma once
// Single-precision vectors of the engine (z-up world).

#include <cmath>

namespace engine {

struct KVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline KVector operator+(const KVector& a, const KVector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KVector operator-(const KVector& a, const KVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KVector operator-(const KVector& a) {
    return {-a.x, -a.y, -a.z};
}
inline KVector operator*(const KVector& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline KVector operator*(float s, const KVector& a) {
    return {a.x * s, a.y * s, a.z * s};
}
inline KVector operator/(const KVector& a, float s) {
    return {a.x / s, a.y / s, a.z / s};
}
inline KVector& operator+=(KVector& a, const KVector& b) {
    return a = a + b;
}
inline bool operator==(const KVector& a, const KVector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline float dot(const KVector& a, const KVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KVector cross(const KVector& a, const KVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const KVector& a) {
    return std::sqrt(dot(a, a));
}

// Lengths at or below this are treated as zero: such vectors are left as they are.
inline constexpr float kNormaliseEpsilon = 0.000001f;

// Unit vector along a; a vector of length <= kNormaliseEpsilon is returned unchanged.
inline KVector normalise(const KVector& a) {
    float len = length(a);
    return len > kNormaliseEpsilon ? a / len : a;
}

inline KVector component_min(const KVector& a, const KVector& b) {
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
}
inline KVector component_max(const KVector& a, const KVector& b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
}

}  // namespace engine
