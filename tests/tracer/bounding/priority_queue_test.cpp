/*
 * Checks the depth-keyed priority queue. The fixture makes a queue of capacity 4, and TearDown
 * destroys it and checks that no allocation block is left. Tests pop 200 inserted entries in
 * nondecreasing depth order, check that clearing keeps the entries array, and check that popping
 * an empty queue throws RenderAbort with a message.
 */
#include "tracer/bounding/priority_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace {

using tracer::BoundingNode;
using tracer::PriorityQueue;

class PriorityQueueTest : public ::testing::Test {
protected:
    void TearDown() override {
        tracer::destroy_queue(queue);
        EXPECT_EQ(tracer::allocation_stats().blocks, before.blocks);
    }
    tracer::AllocationStats before = tracer::allocation_stats();
    PriorityQueue* queue = tracer::create_queue(4);
};

BoundingNode* tag(long i) {
    // This carries an integer in a pointer so that popped entries can be matched to their
    // insertion index. Callers pass index + 1, so no tag is zero.
    return reinterpret_cast<BoundingNode*>(i);
}

TEST_F(PriorityQueueTest, PopsInOrderOfDepthAndGrowsPastItsCapacity) {
    // A fixed pseudo-random sequence with repeats.
    std::vector<double> depths;
    unsigned seed = 12345;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Depths run from -10 to 39, so 200 draws must repeat values.
        depths.push_back(double((seed >> 16) % 50) - 10.0);
    }
    for (std::size_t i = 0; i < depths.size(); ++i)
        tracer::queue_insert(queue, depths[i], tag(long(i) + 1));
    EXPECT_EQ(queue->length, 200);
    EXPECT_GE(queue->capacity, 201);
    double last = -1e300;
    for (std::size_t i = 0; i < depths.size(); ++i) {
        double depth;
        BoundingNode* node;
        tracer::queue_pop(queue, depth, node);
        EXPECT_GE(depth, last);
        // The tag minus one indexes depths, so each pop must return the depth that entry was
        // inserted with.
        EXPECT_EQ(depths[std::size_t(reinterpret_cast<long>(node)) - 1], depth);
        last = depth;
    }
    EXPECT_EQ(queue->length, 0);
}

TEST_F(PriorityQueueTest, ClearingKeepsTheArray) {
    for (int i = 0; i < 10; ++i) tracer::queue_insert(queue, i, tag(i + 1));
    const auto* entries = queue->entries;
    tracer::clear_queue(queue);
    EXPECT_EQ(queue->length, 0);
    tracer::queue_insert(queue, 3.0, tag(1));
    // An insert after clear_queue must reuse the same array and not allocate a new one.
    EXPECT_EQ(queue->entries, entries);
}

TEST_F(PriorityQueueTest, PoppingAnEmptyQueueIsFatal) {
    std::string text;
    tracer::set_message_output(
        [](int, const char* m, void* c) { *static_cast<std::string*>(c) += m; }, &text);
    double depth;
    BoundingNode* node;
    EXPECT_THROW(tracer::queue_pop(queue, depth, node), tracer::RenderAbort);
    tracer::set_message_output(nullptr, nullptr);
    EXPECT_NE(text.find("priority queue is empty."), std::string::npos) << text;
}

}  // namespace
