/*
 * Gives the plane its method table: a one-root hit test, an inside test, a constant normal, and
 * moves that only fold into an optional own transform. When a transform exists, each test carries
 * the ray or point into plane space through its inverse; otherwise it uses the world values as
 * they are. The box stays unbounded, so no move rebuilds it.
 */
#include "tracer/shapes/plane.h"

#include <cmath>

#include "tracer/core/memory.h"
#include "tracer/shapes/shape_support.h"

namespace tracer {

namespace {

void destroy_plane(SceneObject* object) {
    destroy_transform(object->own_transform);
    object->own_transform = nullptr;
}

SceneObject* copy_plane(const SceneObject* object) {
    Plane* copy = tracer_new<Plane>("plane");
    *copy = *static_cast<const Plane*>(object);
    // The assignment copied the transform pointer, so the copy takes a transform of its own and
    // destroying either plane leaves the other's in place.
    copy->own_transform = copy_transform(object->own_transform);
    return copy;
}

// The direction is not normalised, so t is a depth along the world ray.
bool plane_all_intersections(SceneObject* object, Ray* ray, IntersectionStack* stack) {
    const auto* plane = static_cast<const Plane*>(object);
    Vector3 origin = ray->origin, direction = ray->direction;
    if (plane->own_transform != nullptr) {
        origin = inverse_transform_point(*plane->own_transform, origin);
        direction = inverse_transform_direction(*plane->own_transform, direction);
    }
    const double slope = dot(plane->normal, direction);
    if (std::fabs(slope) < kEpsilon) return false;
    // Solves normal·(origin + t·direction) + distance = 0; e.g. normal (0,1,0), distance 0, origin
    // y = 2, direction y = −1 gives t = 2.
    const double t = -(dot(plane->normal, origin) + plane->distance) / slope;
    if (t < kDepthTolerance || t > kMaxDistance) return false;
    // The same t on the world ray gives the world hit point.
    push_hit(stack, object, t, evaluate_ray(ray->origin, ray->direction, t));
    return true;
}

bool plane_inside(SceneObject* object, const Vector3& point) {
    const auto* plane = static_cast<const Plane*>(object);
    const Vector3 p = plane->own_transform != nullptr
                          ? inverse_transform_point(*plane->own_transform, point)
                          : point;
    // Points on the plane itself count as inside, and so does anything less than kEpsilon out on
    // the normal's side.
    return dot(plane->normal, p) + plane->distance < kEpsilon;
}

void plane_normal(Vector3& result, SceneObject* object, Intersection*) {
    const auto* plane = static_cast<const Plane*>(object);
    result = plane->normal;
    if (plane->own_transform != nullptr)
        result = normalize(transform_normal(*plane->own_transform, result));
}

// A plane's box stays unbounded whatever moves it.
void plane_transform(SceneObject* object, Transform* transform) {
    compose_own_transform(object, *transform);
}
void plane_move(SceneObject* object, const Vector3&, Transform* transform) {
    plane_transform(object, transform);
}

const ObjectMethods kPlaneMethods = {
    destroy_plane,   copy_plane,     plane_all_intersections,
    plane_inside,    plane_normal,   uv_from_intersection,
    plane_move,      plane_move,     plane_move,
    plane_transform, invert_nothing,
};

}  // namespace

Plane* create_plane() {
    Plane* plane = allocate_object<Plane>(&kPlaneMethods, "plane");
    plane->kind = kKindPlane;
    plane->bounding_box = unbounded_box();
    return plane;
}

}  // namespace tracer
