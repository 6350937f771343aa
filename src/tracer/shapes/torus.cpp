/*
 * Gives the torus its method table and a two-stage hit test. The ray is carried into torus space
 * and given a unit direction. may_hit first rejects rays that miss the solid between the planes y
 * = ±r and the cylinders of radius R ± r; only the rest set up and solve the quartic in the
 * distance. Each root in reach is pushed with its u/v already stored in the hit. Moves compose
 * into the own transform, which create_torus always makes, and rebuild the world box.
 */
#include "tracer/shapes/torus.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "tracer/bounding/bounding_box.h"
#include "tracer/core/memory.h"
#include "tracer/math/polynomial.h"
#include "tracer/shapes/shape_support.h"

namespace tracer {

namespace {

inline constexpr std::uint32_t kTorusType = 0x8;
// The quartic's roots are only good to about this much, so hits nearer than it are the
// surface the ray starts on.
constexpr double kTorusTolerance = 1e-4;

bool in_reach(double t) {
    return t > kEpsilon && t < kMaxDistance;
}

// A cheap test against the solid the torus fills (between the planes y = ±r and the
// cylinders of radius R ± r): no hit there, no quartic to solve.
bool may_hit(const Torus& torus, const Vector3& p, const Vector3& d) {
    const double R = torus.major_radius, r = torus.minor_radius;
    // When r ≥ R the tube reaches the axis and leaves no hole, so the inner squared radius is
    // zero.
    const double inner = R >= r ? (R - r) * (R - r) : 0.0;
    const double outer = (R + r) * (R + r);
    // With both radii zero, as create_torus leaves them, outer is 0, so an unset torus is never
    // hit.
    if (outer <= 0.0) return false;
    // First the ray's crossings of the cap planes y = ±r, kept when they land in the ring between
    // the two radii.
    if (std::fabs(d.y) >= kEpsilon) {
        for (const double plane : {r, -r}) {
            const double t = (plane - p.y) / d.y;
            if (!in_reach(t)) continue;
            const double x = p.x + t * d.x, z = p.z + t * d.z;
            const double rho2 = x * x + z * z;
            if (rho2 >= inner && rho2 <= outer) return true;
        }
    } else if (p.y < -r || p.y > r) {
        return false;
    }
    // Then the walls: |p_xz + t·d_xz|² = radius² for each radius, a crossing counting when it lies
    // within the slab. A ray almost along y that missed both caps meets no wall.
    const double s = d.x * d.x + d.z * d.z;
    if (s <= kEpsilon) return false;
    const double m = d.x * p.x + d.z * p.z;
    const double q = p.x * p.x + p.z * p.z;
    for (const double radius2 : {outer, inner}) {
        const double discriminant = m * m - s * (q - radius2);
        if (discriminant < 0.0) continue;
        const double root = std::sqrt(discriminant);
        for (const double t : {(-m - root) / s, (-m + root) / s}) {
            const double y = p.y + t * d.y;
            if (in_reach(t) && y >= -r && y <= r) return true;
        }
    }
    return false;
}

UVVector torus_uv_at(const Vector3& point, double major_radius) {
    constexpr double pi = std::numbers::pi;
    UVVector uv;
    // u falls from 1 to 0 as atan2(y, x) runs from −π to π. v is atan2(z, distance from the circle
    // of radius major_radius in the x-y plane), moved into 0..1.
    uv.u = 1.0 - (std::atan2(point.y, point.x) + pi) / (2.0 * pi);
    const double from_centre_line = std::sqrt(point.x * point.x + point.y * point.y) - major_radius;
    uv.v = (std::atan2(point.z, from_centre_line) + pi) / (2.0 * pi);
    return uv;
}

void destroy_torus(SceneObject* object) {
    destroy_transform(object->own_transform);
    object->own_transform = nullptr;
}

SceneObject* copy_torus(const SceneObject* object) {
    Torus* copy = tracer_new<Torus>("torus");
    *copy = *static_cast<const Torus*>(object);
    copy->own_transform = copy_transform(object->own_transform);
    return copy;
}

bool torus_all_intersections(SceneObject* object, Ray* ray, IntersectionStack* stack) {
    const auto* torus = static_cast<const Torus*>(object);
    const Transform& transform = *torus->own_transform;
    const Vector3 p = inverse_transform_point(transform, ray->origin);
    Vector3 d = inverse_transform_direction(transform, ray->direction);
    const double len = length(d);
    d *= 1.0 / len;
    if (!may_hit(*torus, p, d)) return false;

    const double R2 = torus->major_radius * torus->major_radius;
    const double r2 = torus->minor_radius * torus->minor_radius;
    const double A = dot(p, d);
    // From (|p + t·d|² − R² − r²)² + 4R²(y² − r²) = 0 with y = p.y + t·d.y. Expanding with |d| =
    // 1, A = p·d and D = |p|² − R² − r² gives these coefficients, highest power first.
    const double D = dot(p, p) - R2 - r2;
    const double coefficients[5] = {
        1.0,
        4.0 * A,
        2.0 * D + 4.0 * (R2 * d.y * d.y + A * A),
        4.0 * (D * A + 2.0 * R2 * p.y * d.y),
        4.0 * R2 * (p.y * p.y - r2) + D * D,
    };
    double roots[4];
    const int count = solve_polynomial(4, coefficients, roots, false, kTorusTolerance);

    bool pushed = false;
    for (int i = count - 1; i >= 0; --i) {
        // The roots are distances along the unit local direction; dividing by len makes them
        // depths along the world ray.
        const double depth = roots[i] / len;
        // Roots this close to the start are taken as the surface the ray leaves.
        if (depth <= kTorusTolerance || depth >= kMaxDistance) continue;
        const Vector3 point = evaluate_ray(ray->origin, ray->direction, depth);
        prepare_hit(stack, object, depth, point).uv = torus_uv_at(point, torus->major_radius);
        push_intersection(stack);
        pushed = true;
    }
    return pushed;
}

bool torus_inside(SceneObject* object, const Vector3& point) {
    const auto* torus = static_cast<const Torus*>(object);
    const Vector3 p = inverse_transform_point(*torus->own_transform, point);
    const double rho = std::sqrt(p.x * p.x + p.z * p.z) - torus->major_radius;
    return rho * rho + p.y * p.y <= torus->minor_radius * torus->minor_radius;
}

void torus_normal(Vector3& result, SceneObject* object, Intersection* hit) {
    const auto* torus = static_cast<const Torus*>(object);
    const Transform& transform = *torus->own_transform;
    const Vector3 p = inverse_transform_point(transform, hit->point);
    const double rho = std::sqrt(p.x * p.x + p.z * p.z);
    Vector3 tube_centre;
    // The nearest point of the tube's centre circle lies along p in the x-z plane, at distance R
    // from the axis, and the normal points from it to p.
    if (rho > kEpsilon)
        tube_centre = {p.x * torus->major_radius / rho, 0.0, p.z * torus->major_radius / rho};
    result = normalize(transform_normal(transform, p - tube_centre));
}

void torus_transform(SceneObject* object, Transform* transform) {
    compose_own_transform(object, *transform);
    compute_torus_box(static_cast<Torus*>(object));
}
void torus_move(SceneObject* object, const Vector3&, Transform* transform) {
    torus_transform(object, transform);
}

const ObjectMethods kTorusMethods = {
    destroy_torus,   copy_torus,     torus_all_intersections,
    torus_inside,    torus_normal,   uv_from_intersection,
    torus_move,      torus_move,     torus_move,
    torus_transform, invert_nothing,
};

}  // namespace

Torus* create_torus() {
    Torus* torus = allocate_object<Torus>(&kTorusMethods, "torus");
    torus->type = kTorusType;
    torus->kind = kKindBasic;
    torus->own_transform = create_transform();
    compute_torus_box(torus);
    return torus;
}

void compute_torus_box(Torus* torus) {
    const double extent = torus->major_radius + torus->minor_radius;
    BoundingBox& box = torus->bounding_box;
    const double minor = torus->minor_radius;
    set_box_bounds(box, {-extent, -minor, -extent}, {extent, minor, extent});
    recompute_transformed_box(box, *torus->own_transform);
}

}  // namespace tracer
