/*
 * Intersects, tests and maps an axis-aligned box given by two corners in its own object space,
 * with an optional own transform that carries world rays and points into that space. intersect_box
 * clips the ray against the x, y and z slabs in turn, narrowing one entry/exit interval in a
 * BoxCrossing and recording the face at each end. box_all_intersections turns that interval into
 * hits that store the face in class_data, and box_normal and box_uv read it back.
 */
#include "tracer/shapes/box.h"

#include <cmath>

#include "tracer/bounding/bounding_box.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/shapes/shape_support.h"

namespace tracer {

namespace {

constexpr double kSideTolerance = 1e-6;

// Axis of a face; the magnitude of the direction along "no face" counts as 0.
double side_component(const Vector3& direction, int side) {
    // Faces run 1–6 as min/max pairs per axis, so (side − 1) / 2 is the axis: kBoxMaxY (4) gives
    // 1, y.
    return side == kBoxNoSide ? 0.0 : std::fabs(direction[(side - 1) / 2]);
}

// The x slab opens the interval: nothing to tie with yet.
bool clip_first_axis(const Vector3& o, const Vector3& d, const Vector3& c1, const Vector3& c2,
                     BoxCrossing& c) {
    // A direction with no x part never crosses the x planes, so the ray is either inside the slab
    // along its whole length or misses.
    if (std::fabs(d.x) <= kEpsilon) return o.x >= c1.x && o.x <= c2.x;
    const bool positive = d.x > 0.0;
    const double exit = ((positive ? c2.x : c1.x) - o.x) / d.x;
    if (exit < 0.0) return false;
    if (exit <= kBoundHuge) {
        c.exit = exit;
        c.exit_side = positive ? kBoxMaxX : kBoxMinX;
    }
    const double entry = ((positive ? c1.x : c2.x) - o.x) / d.x;
    // A negative entry means the origin is already past the near plane, so the interval starts at
    // the origin with no entry face.
    if (entry >= 0.0) {
        if (entry > c.exit) return false;
        c.entry = entry;
        c.entry_side = positive ? kBoxMinX : kBoxMaxX;
    } else {
        c.entry = 0.0;
        c.entry_side = kBoxNoSide;
    }
    return true;
}

// The y and z slabs narrow the interval. A crossing within the tolerance of the current end
// is the same edge or corner: the face goes to the axis the ray runs along most steeply.
bool clip_axis(int axis, const Vector3& o, const Vector3& d, const Vector3& c1, const Vector3& c2,
               BoxCrossing& c) {
    const double component = d[axis];
    if (std::fabs(component) <= kEpsilon) return o[axis] >= c1[axis] && o[axis] <= c2[axis];
    const bool positive = component > 0.0;
    const int low_side = 2 * axis + 1, high_side = 2 * axis + 2;
    const double steepness = std::fabs(component);

    const double exit = ((positive ? c2[axis] : c1[axis]) - o[axis]) / component;
    const int exit_side = positive ? high_side : low_side;
    if (exit < c.entry) return false;
    if (exit < c.exit - kSideTolerance) {
        c.exit = exit;
        c.exit_side = exit_side;
    } else if (exit <= c.exit + kSideTolerance && steepness > side_component(d, c.exit_side)) {
        c.exit_side = exit_side;
    }

    const double entry = ((positive ? c1[axis] : c2[axis]) - o[axis]) / component;
    const int entry_side = positive ? low_side : high_side;
    if (entry >= c.entry + kSideTolerance) {
        if (entry > c.exit) return false;
        c.entry = entry;
        c.entry_side = entry_side;
    } else if (entry >= c.entry - kSideTolerance && steepness > side_component(d, c.entry_side)) {
        c.entry_side = entry_side;
    }
    return true;
}

// Returns v itself when there is no own transform, otherwise the copy in scratch, so the result
// lives only as long as the caller's scratch.
const Vector3& local_or_world(const Transform* t, const Vector3& v, Vector3& scratch, bool point) {
    if (t == nullptr) return v;
    scratch = point ? inverse_transform_point(*t, v) : inverse_transform_direction(*t, v);
    return scratch;
}

void destroy_box(SceneObject* object) {
    destroy_transform(object->own_transform);
    object->own_transform = nullptr;
}

SceneObject* copy_box(const SceneObject* object) {
    Box* copy = tracer_new<Box>("box");
    *copy = *static_cast<const Box*>(object);
    copy->own_transform = copy_transform(object->own_transform);
    return copy;
}

bool box_all_intersections(SceneObject* object, Ray* ray, IntersectionStack* stack) {
    const auto* box = static_cast<const Box*>(object);
    Vector3 local_origin, local_direction;
    // The direction is carried into box space without normalising, so a parameter found there is
    // the same parameter on the world ray, which is why hits are evaluated on ray->origin and
    // ray->direction.
    const Vector3& o = local_or_world(box->own_transform, ray->origin, local_origin, true);
    const Vector3& d = local_or_world(box->own_transform, ray->direction, local_direction, false);
    BoxCrossing crossing;
    if (!intersect_box(o, d, box->corner1, box->corner2, crossing)) return false;
    // An entry at or below kDepthTolerance, such as the 0 of an origin inside the box, is not
    // pushed, so such a ray yields only its exit.
    if (crossing.entry > kDepthTolerance)
        push_hit(stack, object, crossing.entry,
                 evaluate_ray(ray->origin, ray->direction, crossing.entry), crossing.entry_side);
    push_hit(stack, object, crossing.exit, evaluate_ray(ray->origin, ray->direction, crossing.exit),
             crossing.exit_side);
    return true;
}

bool box_inside(SceneObject* object, const Vector3& point) {
    const auto* box = static_cast<const Box*>(object);
    Vector3 local;
    const Vector3& p = local_or_world(box->own_transform, point, local, true);
    for (int k = 0; k < 3; ++k)
        if (p[k] < box->corner1[k] || p[k] > box->corner2[k]) return false;
    return true;
}

[[noreturn]] void unknown_side() {
    fatal_error("Unknown box side in Box_Normal().");
}

void box_normal(Vector3& result, SceneObject* object, Intersection* hit) {
    const int side = hit->class_data;
    if (side < kBoxMinX || side > kBoxMaxZ) unknown_side();
    result = Vector3{};
    // Odd faces are min faces and point down their axis: kBoxMinY (3) gives (0, −1, 0).
    result[(side - 1) / 2] = (side % 2 == 1) ? -1.0 : 1.0;
    if (object->own_transform != nullptr)
        result = normalize(transform_normal(*object->own_transform, result));
}

// Lays the six faces out as a cross on the unit square.
void box_uv(UVVector& result, SceneObject* object, Intersection* hit) {
    const auto* box = static_cast<const Box*>(object);
    Vector3 local;
    const Vector3& p = local_or_world(box->own_transform, hit->point, local, true);
    Vector3 s;
    for (int k = 0; k < 3; ++k) {
        const double extent = box->corner2[k] - box->corner1[k];
        s[k] = extent > 0.0 ? (p[k] - box->corner1[k]) / extent : 0.0;
    }
    // Four columns a quarter wide and three rows a third high: min x, max z, max x and min z fill
    // the middle row from left to right, while min y and max y sit below and above max z. The
    // centre of max y, s = (0.5, 1, 0.5), maps to (0.375, ≈0.833).
    const double a = s.x / 4.0 + 0.25;
    const double m = s.z / 4.0;
    const double middle_row = s.y / 3.0 + 1.0 / 3.0;
    switch (hit->class_data) {
        case kBoxMinX:
            result = {m, middle_row};
            break;
        case kBoxMaxX:
            result = {0.75 - m, middle_row};
            break;
        case kBoxMinY:
            result = {a, s.z / 3.0};
            break;
        case kBoxMaxY:
            result = {a, 1.0 - s.z / 3.0};
            break;
        case kBoxMinZ:
            result = {1.0 - s.x / 4.0, middle_row};
            break;
        case kBoxMaxZ:
            result = {a, middle_row};
            break;
        default:
            unknown_side();
    }
}

void box_transform(SceneObject* object, Transform* transform) {
    compose_own_transform(object, *transform);
    compute_box_bbox(static_cast<Box*>(object));
}
void box_move(SceneObject* object, const Vector3&, Transform* transform) {
    box_transform(object, transform);
}

const ObjectMethods kBoxMethods = {
    destroy_box, copy_box, box_all_intersections, box_inside,     box_normal, box_uv, box_move,
    box_move,    box_move, box_transform,         invert_nothing,
};

}  // namespace

bool intersect_box(const Vector3& origin, const Vector3& direction, const Vector3& corner1,
                   const Vector3& corner2, BoxCrossing& crossing) {
    // Exit starts at kBoundHuge, which the x slab keeps when its own exit lies farther away.
    crossing = BoxCrossing{};
    crossing.exit = kBoundHuge;
    if (!clip_first_axis(origin, direction, corner1, corner2, crossing)) return false;
    if (!clip_axis(1, origin, direction, corner1, corner2, crossing)) return false;
    if (!clip_axis(2, origin, direction, corner1, corner2, crossing)) return false;
    // An interval ending before kDepthTolerance lies behind the origin and counts as a miss.
    return crossing.exit >= kDepthTolerance;
}

Box* create_box() {
    Box* box = allocate_object<Box>(&kBoxMethods, "box");
    box->kind = kKindBasic;
    compute_box_bbox(box);
    return box;
}

void compute_box_bbox(Box* box) {
    BoundingBox& bounds = box->bounding_box;
    set_box_bounds(bounds, box->corner1, box->corner2);
    // Without an own transform the corners are already in world space.
    if (box->own_transform != nullptr) recompute_transformed_box(bounds, *box->own_transform);
}

}  // namespace tracer
