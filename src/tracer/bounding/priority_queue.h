#pragma once
// Binary min-heap of bounding nodes keyed by the distance at which a ray enters them; it
// drives the nearest-first walk through a bounding hierarchy.

namespace tracer {

struct BoundingNode;

struct QueueEntry {
    double depth = 0.0;
    BoundingNode* node = nullptr;
};

// Entries are 1-based; entry 0 is never used. The array grows by doubling and is kept
// between rays, so a walk allocates nothing once the queue has grown.
struct PriorityQueue {
    int capacity = 0;
    int length = 0;
    QueueEntry* entries = nullptr;
};

inline constexpr int kMaxQueueCapacity = 0x3FFFFFFE;

PriorityQueue* create_queue(int capacity);
void destroy_queue(PriorityQueue* queue);  // accepts null
// Empties the queue, keeping its array.
inline void clear_queue(PriorityQueue* queue) {
    queue->length = 0;
}
// Sifts the new entry up while its depth is below its parent's: equal depths keep their order.
void queue_insert(PriorityQueue* queue, double depth, BoundingNode* node);
// Removes the entry of the smallest depth. An empty queue is a fatal error.
void queue_pop(PriorityQueue* queue, double& depth, BoundingNode*& node);

}  // namespace tracer
