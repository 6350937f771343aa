#pragma once
// The nearest-hit search over the scene's object list: a flat bounding hierarchy over the
// objects with finite boxes, and the unbounded ones tested directly. Built once per render
// after the scene is complete; the result is the hit the plain list walk finds (the nearest,
// the first in list order on equal depths).

#include <vector>

#include "tracer/bounding/wide_hierarchy.h"
#include "tracer/objects/object.h"

namespace tracer {

struct SceneHierarchy {
    const SceneObject* list_head = nullptr;  // the list it was built for
    int list_length = 0;
    std::vector<SceneObject*> bounded;     // in the order the hierarchy's leaves name them
    std::vector<int> bounded_position;     // list position of each
    std::vector<PrimitiveBox> bounded_boxes;
    std::vector<SceneObject*> unbounded;   // in list order
    std::vector<int> unbounded_position;
    // Its leaf runs index `bounded` directly. A scene of many objects is walked in nodes of
    // eight (`big_tree`; `tree` stays empty), like a mesh: its walks are long chains of node
    // fetches. A small one in nodes of four, where eight boxes a node cost more than they save.
    WideHierarchyOf<kNarrowWidth> tree;
    WideHierarchyOf<kBroadWidth> big_tree;
};

// Scenes of this many bounded objects or more are walked in nodes of eight.
inline constexpr std::size_t kBigSceneObjects = 1000;

// Over the objects of the scene's list (light sources, which no ray hits, are left out).
SceneHierarchy* build_scene_hierarchy(SceneObject* list);
void destroy_scene_hierarchy(SceneHierarchy* hierarchy);  // accepts null

// True when the hierarchy was built for this list (objects linked since make it stale).
bool hierarchy_matches(const SceneHierarchy* hierarchy, const SceneObject* list);

// The nearest hit closer than limit among the objects accept(object) lets through, in
// `best`; equal depths go to the object first in list order. Walks the hierarchy when it
// matches the list, the list itself otherwise.
template <class Accept>
bool find_nearest_hit(const SceneHierarchy* hierarchy, SceneObject* list, Ray* ray, double limit,
                      Intersection& best, Accept&& accept);

}  // namespace tracer

namespace tracer {

template <class Accept>
bool find_nearest_hit(const SceneHierarchy* hierarchy, SceneObject* list, Ray* ray, double limit,
                      Intersection& best, Accept&& accept) {
    bool found = false;
    int best_position = 0;
    double best_depth = limit;
    // One stack for every object tested, and only a better hit is copied out of it.
    const IStackLease stack;
    auto consider = [&](SceneObject* object, int position) {
        if (!accept(object)) return;
        const Intersection* hit = nearest_intersection_in(stack.get(), object, ray);
        if (hit == nullptr) return;
        if (hit->depth < best_depth || (found && hit->depth == best_depth && position < best_position)) {
            best = *hit;
            best_depth = hit->depth;
            best_position = position;
            found = true;
        }
    };
    if (!hierarchy_matches(hierarchy, list)) {
        int position = 0;
        for (SceneObject* object = list; object != nullptr; object = object->next) consider(object, position++);
        return found;
    }
    for (std::size_t i = 0; i < hierarchy->unbounded.size(); ++i)
        consider(hierarchy->unbounded[i], hierarchy->unbounded_position[i]);
    if (hierarchy->bounded.size() == 1) {
        // A scene of one bounded object (a model on a ground plane): its box's double test,
        // which the walk's float test only ever widens, without setting up the walk.
        SceneObject* only = hierarchy->bounded[0];
        double entry;
        const PrimitiveBox& box = hierarchy->bounded_boxes[0];
        if (accept(only) && slab_entry(box.lo, box.hi, make_slab_ray(ray->origin, ray->direction), best_depth, entry))
            consider(only, hierarchy->bounded_position[0]);
        return found;
    }
    const WideRay wide = make_wide_ray(ray->origin, ray->direction);
    // Only objects that share a leaf (boxes the builder could not tell apart) need the double
    // test's ray; most walks never make it.
    SlabRay slab;
    bool have_slab = !wide.fast;
    if (have_slab) slab = wide.slab;
    double bound = best_depth;
    auto leaf_run = [&](int first, int count, double& walk_best) {
        // A single object's box is the one the walk just tested (widened); objects that share
        // a leaf get their own box tested before the exact test.
        for (int p = first; p < first + count; ++p) {
            if (count > 1) {
                if (!have_slab) {
                    slab = make_slab_ray(ray->origin, ray->direction);
                    have_slab = true;
                }
                double entry;
                const PrimitiveBox& box = hierarchy->bounded_boxes[std::size_t(p)];
                if (!slab_entry(box.lo, box.hi, slab, walk_best, entry)) continue;
            }
            consider(hierarchy->bounded[std::size_t(p)], hierarchy->bounded_position[std::size_t(p)]);
            walk_best = best_depth;
        }
    };
    if (hierarchy->big_tree.nodes.empty())
        walk_wide_hierarchy(hierarchy->tree, wide, bound, leaf_run);
    else
        walk_wide_hierarchy(hierarchy->big_tree, wide, bound, leaf_run);
    return found;
}

}  // namespace tracer
