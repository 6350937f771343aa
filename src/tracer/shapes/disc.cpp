/*
 * Intersects a flat disc or ring lying in the z = 0 plane of a frame built from its centre and
 * normal. compute_disc normalises the normal and builds that frame into the own transform.
 * disc_all_intersections carries rays into the frame and checks the squared radius at the plane
 * crossing against both radius limits. Transforms move the stored centre and normal, which
 * disc_normal returns, along with the frame.
 */
#include "tracer/shapes/disc.h"

#include <cmath>

#include "tracer/bounding/bounding_box.h"
#include "tracer/core/memory.h"
#include "tracer/shapes/shape_support.h"

namespace tracer {

namespace {

// Discs lie on other surfaces (floors, walls): a larger tolerance keeps rays leaving those
// from hitting the disc again.
constexpr double kDiscDepthTolerance = 0.001;
// Half-depth of the local bounding slab, so the flat disc's box is not zero-thick.
constexpr double kDiscHalfThickness = 0.001;

void destroy_disc(SceneObject* object) {
    destroy_transform(object->own_transform);
    object->own_transform = nullptr;
}

SceneObject* copy_disc(const SceneObject* object) {
    Disc* copy = tracer_new<Disc>("disc");
    *copy = *static_cast<const Disc*>(object);
    copy->own_transform = copy_transform(object->own_transform);
    return copy;
}

bool disc_all_intersections(SceneObject* object, Ray* ray, IntersectionStack* stack) {
    const auto* disc = static_cast<const Disc*>(object);
    const Transform& t = *disc->own_transform;
    const Vector3 o = inverse_transform_point(t, ray->origin);
    Vector3 d = inverse_transform_direction(t, ray->direction);
    const double len = length(d);
    d *= 1.0 / len;
    // A direction parallel to the disc plane never reaches z = 0.
    if (std::fabs(d.z) <= kEpsilon) return false;
    // s is the local distance to z = 0; dividing by len turns it into the world ray parameter.
    const double s = -o.z / d.z;
    if (s < 0.0) return false;
    const double x = o.x + s * d.x, y = o.y + s * d.y;
    const double r2 = x * x + y * y;
    // The squared radius must lie in the ring between the inner and outer limits, edges included.
    if (r2 < disc->inner_radius_squared || r2 > disc->outer_radius_squared) return false;
    const double depth = s / len;
    if (depth <= kDiscDepthTolerance || depth >= kMaxDistance) return false;
    push_hit(stack, object, depth, evaluate_ray(ray->origin, ray->direction, depth));
    return true;
}

bool disc_inside(SceneObject* object, const Vector3& point) {
    // Inside is the whole half-space below the disc's plane in its frame, not only the disc
    // itself.
    return inverse_transform_point(*object->own_transform, point).z < 0.0;
}

void disc_normal(Vector3& result, SceneObject* object, Intersection*) {
    // Every hit gets the same stored normal.
    result = static_cast<Disc*>(object)->normal;
}

// The stored centre and normal follow the transform, so they keep describing the disc.
void disc_transform(SceneObject* object, Transform* transform) {
    auto* disc = static_cast<Disc*>(object);
    compose_own_transform(disc, *transform);
    disc->centre = transform_point(*transform, disc->centre);
    disc->normal = normalize(transform_normal(*transform, disc->normal));
    compute_disc_bbox(disc);
}
void disc_move(SceneObject* object, const Vector3&, Transform* transform) {
    disc_transform(object, transform);
}

const ObjectMethods kDiscMethods = {
    destroy_disc,   copy_disc,      disc_all_intersections,
    disc_inside,    disc_normal,    uv_from_intersection,
    disc_move,      disc_move,      disc_move,
    disc_transform, invert_nothing,
};

}  // namespace

Disc* create_disc() {
    Disc* disc = allocate_object<Disc>(&kDiscMethods, "disc");
    disc->kind = kKindBasic;
    disc->own_transform = create_transform();
    compute_disc(disc);
    return disc;
}

void compute_disc(Disc* disc) {
    const double len = length(disc->normal);
    // A zero-length normal falls back to +z.
    disc->normal = len > kEpsilon ? disc->normal * (1.0 / len) : Vector3{0.0, 0.0, 1.0};
    if (disc->own_transform == nullptr) disc->own_transform = create_transform();
    // Unlike the cone, the frame is built straight into the own transform from centre and normal
    // at unit scale, so the radii stay in local units.
    make_coordinate_transform(*disc->own_transform, disc->centre, disc->normal, 1.0, 1.0);
    compute_disc_bbox(disc);
}

void compute_disc_bbox(Disc* disc) {
    const double radius = std::sqrt(disc->outer_radius_squared);
    BoundingBox& box = disc->bounding_box;
    set_box_bounds(box, {-radius, -radius, -kDiscHalfThickness}, {radius, radius, kDiscHalfThickness});
    recompute_transformed_box(box, *disc->own_transform);
}

}  // namespace tracer
