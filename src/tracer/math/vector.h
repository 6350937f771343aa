#pragma once
// Double-precision vectors of the tracer. Points are row vectors: p × M.

#include <cmath>

namespace tracer {

struct Vector3 {
    double x = 0.0, y = 0.0, z = 0.0;

    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// Surface coordinates.
struct UVVector {
    double u = 0.0, v = 0.0;
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(const Vector3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator*(double s, const Vector3& a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3& operator+=(Vector3& a, const Vector3& b) { a = a + b; return a; }
inline Vector3& operator-=(Vector3& a, const Vector3& b) { a = a - b; return a; }
inline Vector3& operator*=(Vector3& a, double s) { a = a * s; return a; }
inline bool operator==(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline double dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vector3& a) { return std::sqrt(dot(a, a)); }
// Multiplies by 1 / length. A zero vector is the caller's concern (test the length first).
inline Vector3 normalize(const Vector3& a) { return a * (1.0 / length(a)); }
// Point along a ray: origin + t × direction.
inline Vector3 evaluate_ray(const Vector3& origin, const Vector3& direction, double t) {
    return origin + direction * t;
}

// Numeric limits shared by every tracer subsystem.
inline constexpr double kEpsilon = 1e-10;         // zero for lengths, divisors, parallelism
inline constexpr double kDepthTolerance = 1e-6;   // smallest accepted hit depth
inline constexpr double kMaxDistance = 1e7;       // largest accepted hit depth; miss depth
inline constexpr double kBoundHuge = 2e10;        // "infinite" distance
inline constexpr double kDegreesToRadians = 0.017453292519943295;

}  // namespace tracer
