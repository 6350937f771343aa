#include "tracer/objects/scene_hierarchy.h"

#include <cmath>

namespace tracer {

namespace {

// Objects whose box is the unbounded box (or too big to be worth bounding) are tested
// directly; a box of nonsense values is never trusted either.
bool is_bounded(const SceneObject* object) {
    if (object->flags & kInfiniteFlag) return false;
    const BoundingBox& box = object->bounding_box;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(box.corner[k]) || !std::isfinite(box.lengths[k])) return false;
        if (box.lengths[k] < 0.0f || box.lengths[k] >= 1e9f || std::fabs(box.corner[k]) >= 1e9f) return false;
    }
    return true;
}

}  // namespace

SceneHierarchy* build_scene_hierarchy(SceneObject* list) {
    auto* hierarchy = new SceneHierarchy;
    hierarchy->list_head = list;
    int position = 0;
    std::vector<SceneObject*> bounded;
    std::vector<int> bounded_position;
    std::vector<PrimitiveBox> boxes;
    for (SceneObject* object = list; object != nullptr; object = object->next, ++position) {
        if (object->type & kTypeLightSource) continue;
        if (is_bounded(object)) {
            bounded.push_back(object);
            bounded_position.push_back(position);
            boxes.push_back(widened_box(object->bounding_box));
        } else {
            hierarchy->unbounded.push_back(object);
            hierarchy->unbounded_position.push_back(position);
        }
    }
    hierarchy->list_length = position;
    FlatHierarchy binary;
    build_flat_hierarchy(binary, boxes, 1);
    // The primitives in the order the leaves name them, so a leaf's objects sit together.
    const std::size_t n = bounded.size();
    hierarchy->bounded.resize(n);
    hierarchy->bounded_position.resize(n);
    hierarchy->bounded_boxes.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = std::size_t(binary.order[i]);
        hierarchy->bounded[i] = bounded[from];
        hierarchy->bounded_position[i] = bounded_position[from];
        hierarchy->bounded_boxes[i] = boxes[from];
    }
    if (n >= kBigSceneObjects)
        collapse_hierarchy(hierarchy->big_tree, binary);
    else
        collapse_hierarchy(hierarchy->tree, binary);
    return hierarchy;
}

void destroy_scene_hierarchy(SceneHierarchy* hierarchy) { delete hierarchy; }

bool hierarchy_matches(const SceneHierarchy* hierarchy, const SceneObject* list) {
    return hierarchy != nullptr && hierarchy->list_head == list;
}

}  // namespace tracer
