/*
 * Exercises the bounding hierarchy builder and the ray–box entry test. The fixture turns a list of
 * boxes into leaves and builds a hierarchy from them. In TearDown it destroys that hierarchy and
 * checks that the allocation block count is back to where it was when the fixture was made. Tests
 * check group sizes and extents for short rows of boxes, walk whole trees for containment and
 * single reachability, and capture the debug stream to see the working array grow. The last test
 * sends rays at one box and checks whether, and at what distance, ray_box_entry queues it.
 */
#include "tracer/bounding/hierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tracer/bounding/priority_queue.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace {

using tracer::BoundingBox;
using tracer::BoundingNode;

// Leaves over boxes, each holding the address of its own index as its element.
class HierarchyTest : public ::testing::Test {
protected:
    void TearDown() override {
        tracer::destroy_hierarchy(root);
        EXPECT_EQ(tracer::allocation_stats().blocks, before.blocks);
    }
    // ids is sized before any address is taken, so the element pointers handed to the leaves stay
    // put while the leaves are created.
    void build(const std::vector<BoundingBox>& boxes) {
        ids.resize(boxes.size());
        std::vector<BoundingNode*> leaves;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            ids[i] = int(i);
            leaves.push_back(tracer::create_leaf_node(boxes[i], &ids[i]));
        }
        tracer::build_hierarchy(root, leaves.data(), int(leaves.size()));
    }
    // Element index → times reached, checking on the way that every box holds its children.
    void collect(const BoundingNode* node, std::map<int, int>& reached) {
        // A node with no entries is a leaf, and its element points into ids, so reading it gives
        // the box index.
        if (node->entry_count == 0) {
            ++reached[*static_cast<const int*>(node->element)];
            return;
        }
        for (int i = 0; i < node->entry_count; ++i) {
            const BoundingNode* child = node->entries[i];
            // Each child's box must lie inside its parent's on all three axes. The far edges are
            // summed in double, so corner plus length is not rounded to float before the
            // comparison.
            for (int k = 0; k < 3; ++k) {
                EXPECT_LE(node->box.corner[k], child->box.corner[k]);
                EXPECT_GE(double(node->box.corner[k]) + node->box.lengths[k],
                          double(child->box.corner[k]) + child->box.lengths[k]);
            }
            collect(child, reached);
        }
    }
    // This is taken when the fixture is constructed, before the test allocates anything, so
    // TearDown can tell whether every block made during the test was freed.
    tracer::AllocationStats before = tracer::allocation_stats();
    std::vector<int> ids;
    BoundingNode* root = nullptr;
};

BoundingBox unit_box_at(float x, float y, float z) {
    return BoundingBox{{x, y, z}, {1, 1, 1}};
}

// Unit boxes sit at 0, 1, …, count-1 along one axis and touch end to end, so row(10, 1) spans y
// from 0 to 10.
std::vector<BoundingBox> row(int count, int axis) {
    std::vector<BoundingBox> boxes;
    for (int i = 0; i < count; ++i) {
        float at[3] = {0, 0, 0};
        at[axis] = float(i);
        boxes.push_back(unit_box_at(at[0], at[1], at[2]));
    }
    return boxes;
}

TEST_F(HierarchyTest, NothingIsBuiltForNoElements) {
    tracer::build_hierarchy(root, nullptr, 0);
    EXPECT_EQ(root, nullptr);
}

TEST_F(HierarchyTest, FourOrFewerElementsMakeOneGroup) {
    for (int count = 1; count <= 4; ++count) {
        tracer::destroy_hierarchy(root);
        build(row(count, 0));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->entry_count, count);
        for (int i = 0; i < count; ++i) EXPECT_EQ(root->entries[i]->entry_count, 0);
        // Boxes at x = 0 … count-1, each of length 1, give a root of length count; for count 3 it
        // spans 0 to 3.
        EXPECT_EQ(root->box.lengths[0], float(count));
    }
}

TEST_F(HierarchyTest, TenBoxesInARowSplitAlongTheirAxis) {
    for (int axis = 0; axis < 3; ++axis) {
        tracer::destroy_hierarchy(root);
        build(row(10, axis));
        ASSERT_EQ(root->entry_count, 2) << "axis " << axis;
        const BoundingNode* left = root->entries[0];
        const BoundingNode* right = root->entries[1];
        // The ten touching boxes split evenly. The left group holds positions 0–4 and spans 0 to
        // 5; the right group holds 5–9 and spans 5 to 10.
        EXPECT_EQ(left->entry_count, 5);
        EXPECT_EQ(right->entry_count, 5);
        EXPECT_EQ(left->box.corner[axis], 0.0f);
        EXPECT_EQ(left->box.lengths[axis], 5.0f);
        EXPECT_EQ(right->box.corner[axis], 5.0f);
        EXPECT_EQ(right->box.lengths[axis], 5.0f);
    }
}

TEST_F(HierarchyTest, EveryElementIsReachedOnceUnderBoxesThatHoldIt) {
    std::vector<BoundingBox> boxes;
    unsigned seed = 7;
    // The fixed seed keeps the sequence the same on every run. Each value is (seed >> 8) % 10000
    // divided by 100, so it lies between 0 and 99.99.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) % 10000) / 100.0f;
    };
    for (int i = 0; i < 3000; ++i) {
        const float x = next(), y = next(), z = next();
        // Each length is a twentieth of such a value, so under 5, which lets many boxes overlap.
        boxes.push_back(BoundingBox{{x, y, z}, {next() / 20.0f, next() / 20.0f, next() / 20.0f}});
    }
    build(boxes);
    std::map<int, int> reached;
    collect(root, reached);
    ASSERT_EQ(reached.size(), boxes.size());
    for (const auto& [index, times] : reached) EXPECT_EQ(times, 1) << index;
}

TEST_F(HierarchyTest, IdenticalBoxesThatNoSplitHelpsStayOneWideGroup) {
    build(std::vector<BoundingBox>(40, unit_box_at(0, 0, 0)));
    EXPECT_EQ(root->entry_count, 40);
}

// Concentric boxes, each a quarter of the area of the one before: every split peels off the
// biggest box alone, so each pass leaves nearly as many groups as it was given and the
// working array has to grow past twice the element count.
TEST_F(HierarchyTest, NestedBoxesGrowTheWorkingArrayAndStillReachEveryBox) {
    std::vector<BoundingBox> boxes;
    for (int i = 0; i < 30; ++i) {
        const float half = std::ldexp(1.0f, -i);
        boxes.push_back(BoundingBox{{-half, -half, -half}, {2 * half, 2 * half, 2 * half}});
    }
    std::string debug;
    tracer::set_message_output(
        [](int kind, const char* text, void* context) {
            if (kind == tracer::kDebugStream) *static_cast<std::string*>(context) += text;
        },
        &debug);
    build(boxes);
    tracer::set_message_output(nullptr, nullptr);
    // 90 is three times the 30 boxes.
    EXPECT_NE(debug.find("Reallocing Finite to 90\n"), std::string::npos) << debug;
    std::map<int, int> reached;
    collect(root, reached);
    ASSERT_EQ(reached.size(), boxes.size());
    for (const auto& [index, times] : reached) EXPECT_EQ(times, 1) << index;
}

TEST(RayBoxEntry, QueuesBoxesTheRayMeetsAtTheirEntryDistance) {
    tracer::PriorityQueue* queue = tracer::create_queue(8);
    // Only its address matters: it shows that the popped node is the one that was queued.
    BoundingNode node;
    const BoundingBox box{{1, -1, -1}, {2, 2, 2}};
    struct Case {
        const char* name;
        tracer::Vector3 origin, direction;
        bool queued;
        double entry;
    };
    // The box spans x from 1 to 3 and y, z from -1 to 1. For "slanted in", the ray enters x at
    // (1+2)/0.8 = 3.75 and y at (-1+1.5)/0.6 ≈ 0.83, so the entry is 3.75. For "slanted past", the
    // ray leaves y at 1/0.8 = 1.25 before it reaches x at 3/0.6 = 5, so nothing is queued. From
    // inside, the entry lies behind the origin, at (1-2)/1 = -1.
    const Case cases[] = {
        {"head on", {-2, 0, 0}, {1, 0, 0}, true, 3},
        {"from behind, backwards", {5, 0, 0}, {1, 0, 0}, false, 0},
        {"from the far side", {5, 0, 0}, {-1, 0, 0}, true, 2},
        {"from inside", {2, 0, 0}, {1, 0, 0}, true, -1},
        {"parallel inside the slabs", {-2, 0.5, 0.5}, {1, 0, 0}, true, 3},
        {"parallel outside a slab", {-2, 1.5, 0}, {1, 0, 0}, false, 0},
        {"slanted past", {-2, 0, 0}, {0.6, 0.8, 0}, false, 0},
        {"slanted in", {-2, -1.5, 0}, {0.8, 0.6, 0}, true, 3.75},
    };
    for (const Case& c : cases) {
        tracer::clear_queue(queue);
        tracer::ray_box_entry(queue, &node, box, tracer::prepare_ray(c.origin, c.direction));
        ASSERT_EQ(queue->length, c.queued ? 1 : 0) << c.name;
        if (!c.queued) continue;
        double entry;
        BoundingNode* popped;
        tracer::queue_pop(queue, entry, popped);
        EXPECT_EQ(popped, &node) << c.name;
        EXPECT_NEAR(entry, c.entry, 1e-12) << c.name;
    }
    tracer::destroy_queue(queue);
}

}  // namespace
