/*
 * Implements the 1-based binary min-heap of the header: create_queue allocates a zeroed array of
 * at least two entries, queue_insert puts a new entry at slot length and sifts it up, doubling the
 * array when that slot would fall outside it, and queue_pop takes slot 1 and sifts the former last
 * entry down from the root.
 */
#include "tracer/bounding/priority_queue.h"

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace tracer {

PriorityQueue* create_queue(int capacity) {
    if (capacity < 2) capacity = 2;
    PriorityQueue* queue = tracer_new<PriorityQueue>("priority queue");
    queue->capacity = capacity;
    queue->entries = static_cast<QueueEntry*>(
        tracer_calloc(std::size_t(capacity), sizeof(QueueEntry), "priority queue"));
    return queue;
}

void destroy_queue(PriorityQueue* queue) {
    if (queue == nullptr) return;
    tracer_free(queue->entries);
    tracer_free(queue);
}

void queue_insert(PriorityQueue* queue, double depth, BoundingNode* node) {
    const int index = ++queue->length;
    // Slots run 0 to capacity − 1, so index equal to capacity must grow first: with capacity 2,
    // the second insert gets index 2 and the array becomes 4 slots.
    if (index >= queue->capacity) {
        if (queue->capacity > kMaxQueueCapacity / 2) {
            // The length is put back before the fatal error so that the queue still counts only
            // stored entries.
            --queue->length;
            fatal_error("Priority queue overflow.");
        }
        queue->capacity *= 2;
        queue->entries = static_cast<QueueEntry*>(tracer_realloc(
            queue->entries, std::size_t(queue->capacity) * sizeof(QueueEntry), "priority queue"));
    }
    QueueEntry* entries = queue->entries;
    int i = index;
    // The strict compare stops at an equal parent, so ties never move past earlier entries.
    while (i > 1 && depth < entries[i / 2].depth) {
        entries[i] = entries[i / 2];
        i /= 2;
    }
    entries[i] = QueueEntry{depth, node};
}

void queue_pop(PriorityQueue* queue, double& depth, BoundingNode*& node) {
    if (queue->length <= 0) fatal_error("priority queue is empty.");
    QueueEntry* entries = queue->entries;
    depth = entries[1].depth;
    node = entries[1].node;

    // The last entry leaves its slot and the heap shrinks by one before the hole at the root is
    // filled.
    const QueueEntry moving = entries[queue->length--];
    const int length = queue->length;
    int i = 1;
    for (;;) {
        const int left = 2 * i;
        if (left > length) break;
        const int right = left + 1;
        const int child =
            (right <= length && entries[right].depth <= entries[left].depth) ? right : left;
        if (!(entries[child].depth < moving.depth)) break;
        entries[i] = entries[child];
        i = child;
    }
    // When the popped entry was the only one, moving is that same entry and nothing is stored.
    if (length > 0) entries[i] = moving;
}

}  // namespace tracer
