/*
 * Gives the sphere its method table, built on an own transform that create_sphere always makes.
 * The hit, inside, normal and u/v methods all read it, and every move composes into it and then
 * calls compute_sphere_bbox, which rebuilds the world box and the untransformed flag together. The
 * hit test works in sphere space with a unit direction and divides each depth by the direction's
 * length, so depths stay measured along the world ray. When the flag is set, the hit test reads
 * neither matrix.
 */
#include "tracer/shapes/sphere.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "tracer/bounding/bounding_box.h"
#include "tracer/core/memory.h"
#include "tracer/shapes/shape_support.h"

namespace tracer {

namespace {

void destroy_sphere(SceneObject* object) {
    destroy_transform(object->own_transform);
    object->own_transform = nullptr;
}

SceneObject* copy_sphere(const SceneObject* object) {
    Sphere* copy = tracer_new<Sphere>("sphere");
    *copy = *static_cast<const Sphere*>(object);
    copy->own_transform = copy_transform(object->own_transform);
    return copy;
}

// What the identity transform makes of a point: each coordinate itself, except that a zero
// comes out as +0 (the sum of the products takes the translation's +0 last).
Vector3 through_identity(const Vector3& p) { return {p.x + 0.0, p.y + 0.0, p.z + 0.0}; }

bool sphere_all_intersections(SceneObject* object, Ray* ray, IntersectionStack* stack) {
    const auto* sphere = static_cast<const Sphere*>(object);
    const Transform& t = *sphere->own_transform;
    const bool identity = sphere->untransformed;
    // Through the identity a direction keeps its values but may change the sign of a zero
    // component, which moves no depth and no point (a zero term adds nothing to a sum that
    // is not zero, and the hit point goes through the identity below).
    const Vector3 origin = identity ? through_identity(ray->origin) : inverse_transform_point(t, ray->origin);
    Vector3 direction = identity ? ray->direction : inverse_transform_direction(t, ray->direction);
    const double len = length(direction);
    // With a unit direction, b below is the distance along the ray to the point nearest the
    // centre, and h is the squared half chord.
    direction *= 1.0 / len;

    const double r2 = sphere->radius * sphere->radius;
    const Vector3 c = sphere->centre - origin;
    const double b = dot(c, direction);
    const double q = dot(c, c);
    // An origin outside the sphere whose ray points away from the centre or across it can meet the
    // sphere only behind the start.
    if (q >= r2 && b < kEpsilon) return false;
    const double h = b * b - (q - r2);
    // Example: centre 5 ahead on the ray, radius 1: q = 25, b = 5, h = 1, depths 4 and 6. A
    // tangent or missing ray stops here.
    if (h <= kEpsilon) return false;
    const double root = std::sqrt(h);
    bool pushed = false;
    // Nearer root first, so hits are pushed in increasing depth; from inside, only the far one
    // passes the test.
    for (const double depth : {b - root, b + root}) {
        if (depth > kDepthTolerance && depth <= kMaxDistance) {
            const Vector3 local = evaluate_ray(origin, direction, depth);
            push_hit(stack, object, depth / len, identity ? through_identity(local) : transform_point(t, local));
            pushed = true;
        }
    }
    return pushed;
}

bool sphere_inside(SceneObject* object, const Vector3& point) {
    const auto* sphere = static_cast<const Sphere*>(object);
    const Vector3 p = inverse_transform_point(*sphere->own_transform, point) - sphere->centre;
    return dot(p, p) < sphere->radius * sphere->radius;
}

void sphere_normal(Vector3& result, SceneObject* object, Intersection* hit) {
    const auto* sphere = static_cast<const Sphere*>(object);
    const Transform& t = *sphere->own_transform;
    const Vector3 local = inverse_transform_point(t, hit->point) - sphere->centre;
    result = normalize(transform_normal(t, local));
}

void sphere_uv(UVVector& result, SceneObject* object, Intersection* hit) {
    const auto* sphere = static_cast<const Sphere*>(object);
    const Vector3 centre = transform_point(*sphere->own_transform, sphere->centre);
    const Vector3 d = hit->point - centre;
    const double l = length(d);
    if (l == 0.0) return;
    constexpr double pi = std::numbers::pi;
    // Latitude maps to v: 0 at the bottom pole, 0.5 at the equator, 1 at the top.
    result.v = std::asin(d.y / l) / pi + 0.5;
    const double x = d.x / l, z = d.z / l;
    const double xz = x * x + z * z;
    // u is the angle around y from +x toward +z over 2π: x = 0, z = 1 gives 0.25, and z = −1 gives
    // 0.75. On the x axis u is 0 or 0.5, and at the poles it is 0.
    if (xz > kEpsilon && z != 0.0) {
        const double a = std::acos(x / std::sqrt(xz));
        result.u = z >= 0.0 ? a / (2.0 * pi) : (2.0 * pi - a) / (2.0 * pi);
    } else if (xz > kEpsilon) {
        result.u = x > 0.0 ? 0.0 : 0.5;
    } else {
        result.u = 0.0;
    }
}

void sphere_compose(SceneObject* object, Transform* transform) {
    compose_transforms(*object->own_transform, *transform);
    compute_sphere_bbox(static_cast<Sphere*>(object));
}

void sphere_move(SceneObject* object, const Vector3&, Transform* transform) {
    sphere_compose(object, transform);
}

const ObjectMethods kSphereMethods = {
    destroy_sphere, copy_sphere,    sphere_all_intersections,
    sphere_inside,  sphere_normal,  sphere_uv,
    sphere_move,    sphere_move,    sphere_move,
    sphere_compose, invert_nothing,
};

}  // namespace

Sphere* create_sphere() {
    Sphere* sphere = allocate_object<Sphere>(&kSphereMethods, "sphere");
    sphere->kind = kKindSphere;
    sphere->own_transform = create_transform();
    compute_sphere_bbox(sphere);
    return sphere;
}

void compute_sphere_bbox(Sphere* sphere) {
    BoundingBox& box = sphere->bounding_box;
    const Vector3 extent{sphere->radius, sphere->radius, sphere->radius};
    set_box_bounds(box, sphere->centre - extent, sphere->centre + extent);
    recompute_transformed_box(box, *sphere->own_transform);
    // Kept beside the box so that any move refreshes the flag the hit test relies on.
    sphere->untransformed = is_identity(*sphere->own_transform);
}

}  // namespace tracer
