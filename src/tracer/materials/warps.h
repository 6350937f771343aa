#pragma once
// Warps deform the point at which a pattern is evaluated. Every pattern header carries an
// ordered list of them; the point goes through the list before the pattern sees it.

#include <cstdint>

#include "tracer/materials/pattern_header.h"
#include "tracer/math/transform.h"
#include "tracer/math/vector.h"

namespace tracer {

// Warp types, listed once.
inline constexpr int kNoWarp = 0;
inline constexpr int kClassicTurbulenceWarp = 1;  // the pattern's own turbulence
inline constexpr int kRepeatWarp = 2;
inline constexpr int kBlackHoleWarp = 3;
inline constexpr int kTurbulenceWarp = 4;
inline constexpr int kTransformWarp = 5;
inline constexpr int kCylindricalWarp = 6;
inline constexpr int kSphericalWarp = 7;
inline constexpr int kToroidalWarp = 8;
inline constexpr int kPlanarWarp = 9;
inline constexpr int kLastWarpType = kPlanarWarp;

struct Warp {
    std::uint16_t type = kNoWarp;
    Warp* next = nullptr;
};

// Types 1 and 4.
struct TurbulenceWarp : Warp {
    Vector3 turbulence;  // amount per axis
    std::int32_t octaves = 6;
    float lambda = 2.0f;
    float omega = 0.5f;
};

struct RepeatWarp : Warp {
    std::int32_t axis = -1;
    float width = 0.0f;
    Vector3 flip{1.0, 1.0, 1.0};
    Vector3 offset;
};

struct BlackHoleWarp : Warp {
    Vector3 centre;
    Vector3 repeat_vector;
    Vector3 turbulence;  // jitter of the centre per repeated cell
    double strength = 1.0;
    double radius = 1.0;
    double radius_squared = 1.0;
    double inverse_radius = 1.0;
    double falloff = 2.0;
    std::uint16_t inverse = 0;
    std::uint16_t kind = 0;  // anything but 0 switches the warp off
    std::uint16_t repeat = 0;
    std::uint16_t jitter = 0;
};

struct TransformWarp : Warp {
    Transform transform;  // the pattern is carried by the inverse
};

// Types 6 to 9: the point is mapped onto a cylinder, sphere, torus or plane about the
// orientation axis. Only the toroidal warp reads the major radius.
struct MappingWarp : Warp {
    Vector3 orientation{0.0, 0.0, 1.0};
    double distance_exponent = 0.0;
    double major_radius = 1.0;
};

// A new warp with its defaults; a type above 9 is a fatal error.
Warp* create_warp(int type);
Warp* copy_warps(const Warp* list);  // entry by entry; null gives null
void destroy_warps(Warp* list);      // the whole list; accepts null

// The last warp of the list when it is a type-1 turbulence, else null. Marble, wood, agate and
// the spirals read their turbulence from it.
const TurbulenceWarp* classic_turbulence(const PatternHeader* header);

// Carries the point through the header's warps in list order; every coordinate of the result
// lies in [−1e17, 1e17].
void warp_point(Vector3& out, const Vector3& in, const PatternHeader* header);
// Carry a normal into the header's pattern space and back, through its transform warps. Unless
// keep_length is set the normal is normalised before and after.
void warp_normal(Vector3& out, const Vector3& in, const PatternHeader* header, bool keep_length);
void unwarp_normal(Vector3& out, const Vector3& in, const PatternHeader* header, bool keep_length);

}  // namespace tracer
