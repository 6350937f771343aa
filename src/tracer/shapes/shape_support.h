#pragma once
// Small helpers every shape class shares: reporting a hit and folding a transform into the
// class's own transform.

#include "tracer/objects/object.h"

namespace tracer {

// Fills the entry at the top of the stack; the class adds what else it keeps and pushes it.
inline Intersection& prepare_hit(IntersectionStack* stack, SceneObject* object, double depth,
                                 const Vector3& point, int class_data = 0) {
    Intersection& hit = stack->entries[stack->top];
    hit = Intersection{};
    hit.depth = depth;
    hit.point = point;
    hit.object = object;
    hit.class_data = class_data;
    return hit;
}

inline void push_hit(IntersectionStack* stack, SceneObject* object, double depth,
                     const Vector3& point, int class_data = 0) {
    prepare_hit(stack, object, depth, point, class_data);
    push_intersection(stack);
}

// Applies the transform after the object's own one, creating the own transform when the
// class keeps it optional and has none yet.
inline void compose_own_transform(SceneObject* object, const Transform& transform) {
    if (object->own_transform == nullptr) object->own_transform = create_transform();
    compose_transforms(*object->own_transform, transform);
}

inline void invert_nothing(SceneObject*) {}

}  // namespace tracer
