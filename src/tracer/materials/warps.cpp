/*
 * Implements a pattern header's warp list: a singly linked chain of records whose type field
 * selects the concrete record. warp_point applies each warp in list order to a point: turbulence,
 * repeat, black hole, inverse transform, or a wrap round a cylinder, sphere, torus or plane. It
 * then pins every coordinate within ±1e17. warp_normal and unwarp_normal apply only the transform
 * warps to normals, forward in list order and in reverse. create_warp, copy_warps and
 * destroy_warps allocate, duplicate and free the chains.
 */
#include "tracer/materials/warps.h"

#include <cmath>
#include <numbers>
#include <type_traits>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/materials/noise.h"

namespace tracer {

namespace {

// Coordinates and cell indices are clamped to this magnitude so later floor and integer
// conversions stay in range.
constexpr double kWarpLimit = 1e17;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Allocates the record type T and stamps the numeric type that with_record_type later uses to
// recover T.
template <class T>
T* new_warp(int type, const char* description) {
    T* warp = tracer_new<T>(description);
    warp->type = static_cast<std::uint16_t>(type);
    return warp;
}

// Calls visit with the warp seen as the record of its type.
template <class Visit>
auto with_record_type(const Warp* warp, Visit&& visit) {
    // Unknown types are visited as the base record, so only the common fields are seen.
    switch (warp->type) {
        case kClassicTurbulenceWarp:
        case kTurbulenceWarp:
            return visit(static_cast<const TurbulenceWarp*>(warp));
        case kRepeatWarp:
            return visit(static_cast<const RepeatWarp*>(warp));
        case kBlackHoleWarp:
            return visit(static_cast<const BlackHoleWarp*>(warp));
        case kTransformWarp:
            return visit(static_cast<const TransformWarp*>(warp));
        case kCylindricalWarp:
        case kSphericalWarp:
        case kToroidalWarp:
        case kPlanarWarp:
            return visit(static_cast<const MappingWarp*>(warp));
        default:
            return visit(warp);
    }
}

// The turbulence vector is scaled per axis: a turbulence of (0.5, 0, 0) moves only x.
void apply_turbulence(Vector3& p, const TurbulenceWarp& warp) {
    const Vector3 d = vector_turbulence(p, warp);
    p.x += d.x * warp.turbulence.x;
    p.y += d.y * warp.turbulence.y;
    p.z += d.z * warp.turbulence.z;
}

void apply_repeat(Vector3& p, const RepeatWarp& warp) {
    const int a = warp.axis;
    const double w = warp.width;
    // Without a valid axis or a width there is nothing to repeat; dividing by it would only
    // fill the point with infinities.
    if (a < 0 || a > 2 || w == 0.0) return;
    const double b = std::floor(p[a] / w);
    Vector3 q = p;
    q[a] = p[a] - b * w;
    // fmod of a negative odd index is −1, which is still nonzero, so negative odd slabs mirror
    // too.
    if (std::fmod(b, 2.0) != 0.0) {
        q.x *= warp.flip.x;
        q.y *= warp.flip.y;
        q.z *= warp.flip.z;
        if (warp.flip[a] < 0.0) q[a] += w;
    }
    p = q + warp.offset * b;
}

// Floors, then clamps to ±1e17 before converting, so huge quotients cannot overflow long long.
inline long long cell_index(double v) {
    v = std::floor(v);
    return static_cast<long long>(v < -kWarpLimit ? -kWarpLimit
                                                  : (v > kWarpLimit ? kWarpLimit : v));
}

// Moves points within radius further from the centre, or towards it when inverse, by f = strength
// · ((radius − r)/radius)^falloff, capped at 1. With radius 2, r = 1, strength 1 and falloff 2: f
// = 0.25, so the point gains a quarter of its offset. Records whose kind is nonzero leave the
// point unchanged.
void apply_black_hole(Vector3& p, const BlackHoleWarp& warp) {
    Vector3 centre = warp.centre;
    // With repeat, the centre moves to the cell holding the point; an axis whose repeat component
    // is below 0.001 stays in cell 0.
    if (warp.repeat) {
        long long k[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (warp.repeat_vector[i] >= 0.001) k[i] = cell_index(p[i] / warp.repeat_vector[i]);
        if (warp.jitter) {
            // Seeds from a hash of the cell and restores the old seed afterwards, so each cell
            // gets the same jitter on every call and the global random sequence is left as it was.
            const std::uint32_t saved = get_seed();
            set_seed(static_cast<std::uint32_t>(cell_hash(k[0], k[1], k[2])));
            for (int i = 0; i < 3; ++i) centre[i] += next_random() / 32767.0 * warp.turbulence[i];
            set_seed(saved);
        }
        for (int i = 0; i < 3; ++i) centre[i] += static_cast<double>(k[i]) * warp.repeat_vector[i];
    }
    const Vector3 d = p - centre;
    const double r = length(d);
    // Points on or beyond the radius are untouched.
    if (r >= warp.radius || warp.kind != 0) return;
    double f = warp.strength * std::pow((warp.radius - r) / warp.radius, warp.falloff);
    if (f > 1.0) f = 1.0;
    if (warp.inverse) f = -f;
    p += d * f;
}

// Coordinates of the point in a frame whose third axis is the warp's orientation.
Vector3 oriented(const Vector3& p, const Vector3& orientation) {
    // An orientation too short to normalise falls back to +z. When the axis is nearly ±z, x
    // becomes the first basis vector, because the cross product with z would vanish.
    const double len = length(orientation);
    const Vector3 axis = len > kEpsilon ? orientation * (1.0 / len) : Vector3{0.0, 0.0, 1.0};
    Vector3 e1;
    if (std::fabs(axis.z) >= 0.999999)
        e1 = {1.0, 0.0, 0.0};
    else
        e1 = normalize(cross(Vector3{0.0, 0.0, 1.0}, axis));
    const Vector3 e2 = cross(axis, e1);
    return {dot(p, e1), dot(p, e2), dot(p, axis)};
}

// Angle around the axis as a fraction of a turn, in [0, 1).
double turn_fraction(double y, double x) {
    // atan2 gives turns in (−½, ½]; negatives are shifted up, so a point at (0, −1) gives −0.25 +
    // 1 = 0.75.
    double a = std::atan2(y, x) / kTwoPi;
    if (a < 0.0) a += 1.0;
    return a;
}

// A zero exponent or a non-positive distance leaves the coordinates unscaled; otherwise the scale
// is distance^exponent, so distance 4 with exponent 0.5 gives 2.
double distance_scale(double distance, double exponent) {
    return exponent != 0.0 && distance > 0.0 ? std::pow(distance, exponent) : 1.0;
}

// The surface the warp wraps the pattern round becomes the first two coordinates (angle or
// plane position, scaled by distance^exponent); the third is the distance from that surface's
// centre line or plane.
void apply_mapping(Vector3& p, const MappingWarp& warp) {
    const Vector3 q = oriented(p, warp.orientation);
    const double e = warp.distance_exponent;
    switch (warp.type) {
        case kCylindricalWarp: {
            const double r = std::sqrt(q.x * q.x + q.y * q.y);
            const double s = distance_scale(r, e);
            p = {turn_fraction(q.y, q.x) * s, q.z * s, r};
            break;
        }
        case kSphericalWarp: {
            const double r = length(q);
            const double s = distance_scale(r, e);
            // The polar angle as a fraction of π, from 0 along the axis to 1 opposite it; the
            // origin gets 0.
            const double polar = r > 0.0 ? std::acos(q.z / r) / std::numbers::pi : 0.0;
            p = {turn_fraction(q.y, q.x) * s, polar * s, r};
            break;
        }
        case kToroidalWarp: {
            // c is the signed distance from the major circle within the radial plane, so the
            // second coordinate is the angle around the tube.
            const double c = std::sqrt(q.x * q.x + q.y * q.y) - warp.major_radius;
            const double d = std::sqrt(c * c + q.z * q.z);
            const double s = distance_scale(d, e);
            p = {turn_fraction(q.y, q.x) * s, turn_fraction(q.z, c) * s, d};
            break;
        }
        default: {  // planar
            // Planar keeps the in-plane position, scaled by the absolute height, and uses the
            // signed height as the third coordinate.
            const double s = distance_scale(std::fabs(q.z), e);
            p = {q.x * s, q.y * s, q.z};
            break;
        }
    }
}

inline double clamp_coordinate(double v) {
    // Values within ±1e17 pass through; larger ones, infinities included, are pinned to the limit
    // with their sign.
    if (std::fabs(v) <= kWarpLimit) return v;
    return v > 0.0 ? kWarpLimit : (v < 0.0 ? -kWarpLimit : 0.0);  // NaN becomes 0
}

void unwarp_in_reverse(Vector3& n, const Warp* warp) {
    if (warp == nullptr) return;
    // Recurses to the end of the list first, so the transforms are applied last to first on the
    // way back.
    unwarp_in_reverse(n, warp->next);
    if (warp->type == kTransformWarp)
        n = transform_normal(static_cast<const TransformWarp*>(warp)->transform, n);
}

}  // namespace

Warp* create_warp(int type) {
    switch (type) {
        case kNoWarp:
            return new_warp<Warp>(type, "warp");
        case kClassicTurbulenceWarp:
        case kTurbulenceWarp:
            return new_warp<TurbulenceWarp>(type, "turbulence struct");
        case kRepeatWarp:
            return new_warp<RepeatWarp>(type, "repeat warp");
        case kBlackHoleWarp:
            return new_warp<BlackHoleWarp>(type, "black hole warp");
        case kTransformWarp: {
            TransformWarp* warp = new_warp<TransformWarp>(type, "pattern transform");
            // Transform warps start as the identity, so an unset transform leaves points alone. An
            // unknown type is fatal.
            matrix_identity(warp->transform.matrix);
            matrix_identity(warp->transform.inverse);
            return warp;
        }
        case kCylindricalWarp:
            return new_warp<MappingWarp>(type, "cylindrical warp");
        case kSphericalWarp:
            return new_warp<MappingWarp>(type, "cylindrical warp");
        case kToroidalWarp:
            return new_warp<MappingWarp>(type, "toroidal warp");
        case kPlanarWarp:
            return new_warp<MappingWarp>(type, "planar warp");
        default:
            fatal_error("Unknown Warp type %d.", type);
    }
}

Warp* copy_warps(const Warp* list) {
    Warp* head = nullptr;
    Warp** tail = &head;
    for (const Warp* warp = list; warp != nullptr; warp = warp->next) {
        // Each copy is created by type so it has the right record size. The whole source record is
        // then assigned into it, and next is reset before the copy is appended in order.
        Warp* copy = create_warp(warp->type);
        with_record_type(warp, [&](const auto* source) {
            using Record = std::remove_cv_t<std::remove_pointer_t<decltype(source)>>;
            *static_cast<Record*>(copy) = *source;
        });
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void destroy_warps(Warp* list) {
    // Frees every record of the list unconditionally; warps carry no reference count.
    while (list != nullptr) {
        Warp* next = list->next;
        tracer_free(list);
        list = next;
    }
}

const TurbulenceWarp* classic_turbulence(const PatternHeader* header) {
    const Warp* last = nullptr;
    for (const Warp* warp = header->warps; warp != nullptr; warp = warp->next) last = warp;
    // Returns the last warp only when it is classic turbulence; otherwise, or for an empty list,
    // it returns null.
    if (last == nullptr || last->type != kClassicTurbulenceWarp) return nullptr;
    return static_cast<const TurbulenceWarp*>(last);
}

void warp_point(Vector3& out, const Vector3& in, const PatternHeader* header) {
    Vector3 p = in;
    for (const Warp* warp = header->warps; warp != nullptr; warp = warp->next) {
        switch (warp->type) {
            case kClassicTurbulenceWarp:
                // These kinds apply their own turbulence inside the pattern.
                if (header->type == kNoPattern || header->type == kMarblePattern ||
                    header->type == kWoodPattern)
                    break;
                apply_turbulence(p, *static_cast<const TurbulenceWarp*>(warp));
                break;
            case kTurbulenceWarp:
                apply_turbulence(p, *static_cast<const TurbulenceWarp*>(warp));
                break;
            case kRepeatWarp:
                apply_repeat(p, *static_cast<const RepeatWarp*>(warp));
                break;
            case kBlackHoleWarp:
                apply_black_hole(p, *static_cast<const BlackHoleWarp*>(warp));
                break;
            case kTransformWarp:
                // The inverse carries the point into the pattern's own space.
                p = inverse_transform_point(static_cast<const TransformWarp*>(warp)->transform, p);
                break;
            case kCylindricalWarp:
            case kSphericalWarp:
            case kToroidalWarp:
            case kPlanarWarp:
                apply_mapping(p, *static_cast<const MappingWarp*>(warp));
                break;
            default:
                break;
        }
    }
    out = {clamp_coordinate(p.x), clamp_coordinate(p.y), clamp_coordinate(p.z)};
}

void warp_normal(Vector3& out, const Vector3& in, const PatternHeader* header, bool keep_length) {
    // Only transform warps act on normals, each through its inverse-transform-normal in list
    // order. Unless keep_length is set, both the input and the result are normalised.
    Vector3 n = keep_length ? in : normalize(in);
    for (const Warp* warp = header->warps; warp != nullptr; warp = warp->next)
        if (warp->type == kTransformWarp)
            n = inverse_transform_normal(static_cast<const TransformWarp*>(warp)->transform, n);
    out = keep_length ? n : normalize(n);
}

void unwarp_normal(Vector3& out, const Vector3& in, const PatternHeader* header, bool keep_length) {
    // Back out of the transforms in the reverse of the order they were entered.
    Vector3 n = keep_length ? in : normalize(in);
    // Uses the forward normal transform, so it undoes what warp_normal applied.
    unwarp_in_reverse(n, header->warps);
    out = keep_length ? n : normalize(n);
}

}  // namespace tracer
