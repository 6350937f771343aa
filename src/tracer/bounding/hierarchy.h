#pragma once
// A hierarchy of boxes over boxed elements, built bottom-up by a cost-driven partition, and
// the ray-box test that feeds a priority queue for a nearest-first walk.

#include <cstdint>

#include "tracer/bounding/bounding_box.h"
#include "tracer/math/vector.h"

namespace tracer {

struct PriorityQueue;

// A group node lists its entries (other nodes); a node with entry_count 0 is a leaf that
// holds one element (a mesh triangle, say) where the entry array would be.
struct BoundingNode {
    std::uint16_t flags = 0;
    std::uint16_t entry_count = 0;
    BoundingBox box;
    union {
        BoundingNode** entries = nullptr;
        void* element;
    };
};

// A leaf for one element with its box.
BoundingNode* create_leaf_node(const BoundingBox& box, void* element);

// Builds the hierarchy over the given leaves (or nodes) and stores its root; nothing is
// built (root null) for count 0. The element array itself is left to the caller.
void build_hierarchy(BoundingNode*& root, BoundingNode* const* elements, int count);
// Frees the nodes, leaves included; the elements they hold are not touched. Accepts null.
void destroy_hierarchy(BoundingNode* node);

// Ray data for the slab test, computed once per ray.
struct PreparedRay {
    Vector3 origin;
    Vector3 inverse_direction;
    bool nonzero[3] = {false, false, false};
    bool positive[3] = {false, false, false};
};

PreparedRay prepare_ray(const Vector3& origin, const Vector3& direction);

// Queues the node at the distance the ray enters the box when it meets it ahead of its
// origin (a ray starting inside queues it at a negative distance).
void ray_box_entry(PriorityQueue* queue, BoundingNode* node, const BoundingBox& box,
                   const PreparedRay& ray);

}  // namespace tracer
