/*
 * Intersects, tests and takes normals of cones and cylinders by carrying each world ray or point
 * through the own transform into a unit frame along local z and solving there. compute_cone and
 * compute_cylinder turn apex, base and radii into cut_ratio and a frame composed into the own
 * transform, then rebuild the world box; every other operation relies on that frame. The side
 * solvers and caps gather hits in a ConeHits, each tagged with its ConePart. The two method tables
 * differ only in the label copies get.
 */
#include "tracer/shapes/cone.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "tracer/bounding/bounding_box.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/shapes/shape_support.h"

namespace tracer {

namespace {

bool is_cylinder(const SceneObject* object) {
    return (object->flags & kCylinderFlag) != 0;
}

bool depth_ok(double t) {
    return t > kDepthTolerance && t < kMaxDistance;
}

// Hits in object-space parameter t along the normalised local direction, with their parts.
struct ConeHits {
    // At most four hits: two from the side quadratic and two from the caps.
    double t[4];
    int part[4];
    int count = 0;
    void add(double depth, int which) {
        t[count] = depth;
        part[count++] = which;
    }
};

void cylinder_side(const Vector3& p, const Vector3& d, ConeHits& hits) {
    // Solves x² + y² = 1 in half-b form, t = (−b ± √(b² − ac)) / a; a near 0 is a ray along the
    // axis, which never meets the side.
    const double a = d.x * d.x + d.y * d.y;
    if (a <= kEpsilon) return;
    const double b = p.x * d.x + p.y * d.y;
    const double c = p.x * p.x + p.y * p.y - 1.0;
    const double h = b * b - a * c;
    if (h < 0.0) return;
    const double root = std::sqrt(h);
    for (const double t : {(root - b) / a, (-b - root) / a}) {
        const double z = p.z + t * d.z;
        if (depth_ok(t) && z >= 0.0 && z <= 1.0) hits.add(t, kConeSide);
    }
}

void cone_side(const Vector3& p, const Vector3& d, double cut, ConeHits& hits) {
    // The same half-b quadratic for x² + y² = z²; both sheets of the double cone solve it, and
    // since cut is never negative the z range cut–1 keeps only the upper sheet.
    const double a = d.x * d.x + d.y * d.y - d.z * d.z;
    const double b = p.x * d.x + p.y * d.y - p.z * d.z;
    const double c = p.x * p.x + p.y * p.y - p.z * p.z;
    auto keep = [&](double t) {
        const double z = p.z + t * d.z;
        if (depth_ok(t) && z >= cut && z <= 1.0) hits.add(t, kConeSide);
    };
    if (std::fabs(a) < kEpsilon) {
        // Parallel to the mantle: one crossing.
        if (std::fabs(b) > kEpsilon) keep(-0.5 * c / b);
        return;
    }
    const double h = b * b - a * c;
    if (h < 0.0) return;
    const double root = std::sqrt(h);
    keep((-b - root) / a);
    keep((root - b) / a);
}

void caps(const Vector3& p, const Vector3& d, double cut, bool cylinder, ConeHits& hits) {
    if (std::fabs(d.z) <= kEpsilon) return;
    const double top = (1.0 - p.z) / d.z;
    double x = p.x + top * d.x, y = p.y + top * d.y;
    if (x * x + y * y <= 1.0 && depth_ok(top)) hits.add(top, kConeTopCap);
    const double bottom = (cut - p.z) / d.z;
    x = p.x + bottom * d.x;
    y = p.y + bottom * d.y;
    // The bottom cap lies at z = cut, where the cone's radius is cut, so the squared limit is
    // cut²; a cylinder's cut is 0 and its radius stays 1.
    const double limit = cylinder ? 1.0 : cut * cut;
    if (x * x + y * y <= limit && depth_ok(bottom)) hits.add(bottom, kConeBaseCap);
}

void destroy_cone(SceneObject* object) {
    destroy_transform(object->own_transform);
    object->own_transform = nullptr;
}

Cone* copy_cone_data(const SceneObject* object, const char* description) {
    Cone* copy = tracer_new<Cone>(description);
    *copy = *static_cast<const Cone*>(object);
    copy->own_transform = copy_transform(object->own_transform);
    return copy;
}

SceneObject* copy_cone(const SceneObject* object) {
    return copy_cone_data(object, "cone");
}
SceneObject* copy_cylinder(const SceneObject* object) {
    return copy_cone_data(object, "cylinder");
}

bool cone_all_intersections(SceneObject* object, Ray* ray, IntersectionStack* stack) {
    const auto* cone = static_cast<const Cone*>(object);
    // Needs the own transform, which create_cone, create_cylinder and place_frame always provide.
    const Transform& transform = *cone->own_transform;
    const Vector3 p = inverse_transform_point(transform, ray->origin);
    Vector3 d = inverse_transform_direction(transform, ray->direction);
    const double len = length(d);
    d *= 1.0 / len;

    ConeHits hits;
    const bool cylinder = is_cylinder(cone);
    if (cylinder)
        cylinder_side(p, d, hits);
    else
        cone_side(p, d, cone->cut_ratio, hits);
    if (cone->flags & kClosedFlag) caps(p, d, cone->cut_ratio, cylinder, hits);

    for (int i = 0; i < hits.count; ++i) {
        // Roots are in units of the normalised local direction; dividing by len turns each into
        // the world ray's parameter.
        const double depth = hits.t[i] / len;
        push_hit(stack, object, depth, evaluate_ray(ray->origin, ray->direction, depth),
                 hits.part[i]);
    }
    return hits.count > 0;
}

bool cone_inside(SceneObject* object, const Vector3& point) {
    const auto* cone = static_cast<const Cone*>(object);
    const Vector3 p = inverse_transform_point(*cone->own_transform, point);
    // Closed shapes keep their surface outside, open ones inside.
    const double e = (cone->flags & kClosedFlag) ? -kEpsilon : kEpsilon;
    const double r2 = p.x * p.x + p.y * p.y;
    if (is_cylinder(cone)) return r2 <= 1.0 + e && p.z >= -e && p.z <= 1.0 + e;
    return r2 <= p.z * p.z + e && p.z >= cone->cut_ratio - e && p.z <= 1.0 + e;
}

void cone_normal(Vector3& result, SceneObject* object, Intersection* hit) {
    const auto* cone = static_cast<const Cone*>(object);
    const Transform& transform = *cone->own_transform;
    const Vector3 p = inverse_transform_point(transform, hit->point);
    Vector3 local;
    switch (hit->class_data) {
        case kConeBaseCap:
            local = {0.0, 0.0, -1.0};
            break;
        case kConeTopCap:
            local = {0.0, 0.0, 1.0};
            break;
        default:
            // The side normal is the surface gradient: (x, y, 0) for the cylinder, (x, y, −z) for
            // x² + y² − z² on the cone.
            local = is_cylinder(cone) ? Vector3{p.x, p.y, 0.0} : Vector3{p.x, p.y, -p.z};
            break;
    }
    result = normalize(transform_normal(transform, local));
}

void cone_transform(SceneObject* object, Transform* transform) {
    compose_own_transform(object, *transform);
    compute_cone_bbox(static_cast<Cone*>(object));
}
void cone_move(SceneObject* object, const Vector3&, Transform* transform) {
    cone_transform(object, transform);
}

const ObjectMethods kConeMethods = {
    destroy_cone,   copy_cone,      cone_all_intersections,
    cone_inside,    cone_normal,    uv_from_intersection,
    cone_move,      cone_move,      cone_move,
    cone_transform, invert_nothing,
};

const ObjectMethods kCylinderMethods = {
    destroy_cone,   copy_cylinder,  cone_all_intersections,
    cone_inside,    cone_normal,    uv_from_intersection,
    cone_move,      cone_move,      cone_move,
    cone_transform, invert_nothing,
};

// Puts the unit frame in front of the placement held in the own transform.
void place_frame(Cone* cone, const Vector3& origin, Vector3& axis, double radius, double length) {
    Transform frame;
    make_coordinate_transform(frame, origin, axis, radius, length);
    if (cone->own_transform == nullptr) cone->own_transform = create_transform();
    Transform& own = *cone->own_transform;
    // Each call composes one more frame onto the own transform, so repeating it for one placement
    // stacks frames.
    matrix_premultiply(frame.matrix, own.matrix);
    matrix_multiply(own.inverse, frame.inverse);
}

}  // namespace

Cone* create_cone() {
    Cone* cone = allocate_object<Cone>(&kConeMethods, "cone");
    cone->kind = kKindBasic;
    // The default radii, 1 at the apex and 0 at the base, take the cone path: axis length 1, l =
    // 0, tip at the base, cut_ratio 0, frame radius 1 and length 1.
    cone->flags = kClosedFlag;
    cone->own_transform = create_transform();
    compute_cone(cone);
    return cone;
}

Cone* create_cylinder() {
    Cone* cylinder = allocate_object<Cone>(&kCylinderMethods, "cylinder");
    cylinder->kind = kKindBasic;
    // Matching base_radius to apex_radius means a later compute_cone on this object also takes the
    // cylinder path.
    cylinder->base_radius = 1.0;
    cylinder->flags = kClosedFlag | kCylinderFlag;
    cylinder->own_transform = create_transform();
    compute_cylinder(cylinder);
    return cylinder;
}

void compute_cone(Cone* cone) {
    if (std::fabs(cone->apex_radius - cone->base_radius) < kEpsilon) {
        cone->flags |= kCylinderFlag;
        compute_cylinder(cone);
        return;
    }
    // Radii that differ make a cone, whatever the object was made as.
    cone->flags &= ~kCylinderFlag;
    if (cone->apex_radius < cone->base_radius) {
        // The wide end must be the apex so that apex_radius − base_radius is positive in the tip
        // distance below.
        std::swap(cone->apex, cone->base);
        std::swap(cone->apex_radius, cone->base_radius);
    }
    Vector3 axis = cone->apex - cone->base;
    const double d = length(axis);
    if (d < kEpsilon) fatal_error("Degenerate cone/cylinder.");
    axis *= 1.0 / d;
    // Distance from the tip of the full cone to the base.
    const double l = d * cone->base_radius / (cone->apex_radius - cone->base_radius);
    const Vector3 tip = cone->base - axis * l;
    cone->cut_ratio = l / (l + d);
    place_frame(cone, tip, axis, cone->apex_radius, l + d);
    compute_cone_bbox(cone);
}

void compute_cylinder(Cone* cylinder) {
    Vector3 axis = cylinder->apex - cylinder->base;
    const double d = length(axis);
    if (d < kEpsilon) fatal_error("Degenerate cylinder, base point = apex point.");
    axis *= 1.0 / d;
    // The unit cylinder starts at local z = 0 with no cut; apex_radius sizes the frame for both
    // ends.
    cylinder->cut_ratio = 0.0;
    place_frame(cylinder, cylinder->base, axis, cylinder->apex_radius, d);
    compute_cone_bbox(cylinder);
}

void compute_cone_bbox(Cone* cone) {
    BoundingBox& box = cone->bounding_box;
    // The unit shape spans −1 to 1 in x and y and cut_ratio to 1 in z before the own transform
    // carries the box into world space.
    set_box_bounds(box, {-1.0, -1.0, cone->cut_ratio}, {1.0, 1.0, 1.0});
    recompute_transformed_box(box, *cone->own_transform);
}

}  // namespace tracer
