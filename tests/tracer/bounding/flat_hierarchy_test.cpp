// The flat hierarchy: the slab test against hand-worked entries, the tree's shape rules, the
// same tree whatever number of threads builds it, and a walk that finds what a plain loop finds.

#include "tracer/bounding/flat_hierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using tracer::FlatHierarchy;
using tracer::FlatNode;
using tracer::PrimitiveBox;
using tracer::Vector3;

PrimitiveBox box_of(double x0, double y0, double z0, double x1, double y1, double z1) {
    return PrimitiveBox{{float(x0), float(y0), float(z0)}, {float(x1), float(y1), float(z1)}};
}

TEST(FlatHierarchy, SlabEntryMeetsHandWorkedDepths) {
    const double s3 = std::sqrt(3.0);
    struct Case {
        const char* name;
        Vector3 origin, direction;
        PrimitiveBox box;
        double limit;
        bool meets;
        double entry;  // when it meets
    };
    const Case cases[] = {
        {"along +z", {0, 0, -5}, {0, 0, 1}, box_of(-1, -1, -1, 1, 1, 1), 100, true, 4.0},
        {"along -z", {0, 0, 5}, {0, 0, -1}, box_of(-1, -1, -1, 1, 1, 1), 100, true, 4.0},
        {"along -x, off centre", {7, 0.5, 0.5}, {-1, 0, 0}, box_of(2, 0, 0, 3, 1, 1), 100, true, 4.0},
        {"diagonal, all negative", {5, 5, 5}, {-1 / s3, -1 / s3, -1 / s3}, box_of(0, 0, 0, 1, 1, 1), 100, true,
         4.0 * s3},
        {"zero components, origin between their planes", {0.5, 0.5, -2}, {0, 0, 1}, box_of(0, 0, 0, 1, 1, 1), 100,
         true, 2.0},
        {"zero component, origin outside its planes", {1.5, 0.5, -2}, {0, 0, 1}, box_of(0, 0, 0, 1, 1, 1), 100,
         false, 0.0},
        {"negative zero component outside", {0.5, -3, -2}, {0, -0.0, 1}, box_of(0, 0, 0, 1, 1, 1), 100, false, 0.0},
        {"box behind", {0, 0, 5}, {0, 0, 1}, box_of(-1, -1, -1, 1, 1, 1), 100, false, 0.0},
        {"origin inside: entry behind it", {0, 0, 0}, {1, 0, 0}, box_of(-1, -2, -2, 3, 2, 2), 100, true, -1.0},
        {"beyond the limit", {0, 0, -5}, {0, 0, 1}, box_of(-1, -1, -1, 1, 1, 1), 3.5, false, 0.0},
        {"just within the limit", {0, 0, -5}, {0, 0, 1}, box_of(-1, -1, -1, 1, 1, 1), 4.0, true, 4.0},
        {"passes beside", {0, 3, -5}, {0, 0.1, 0.995}, box_of(-1, -1, -1, 1, 1, 1), 100, false, 0.0},
    };
    for (const Case& c : cases) {
        const tracer::SlabRay ray = tracer::make_slab_ray(c.origin, c.direction);
        double entry = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(tracer::slab_entry(c.box.lo, c.box.hi, ray, c.limit, entry), c.meets) << c.name;
        if (c.meets) {
            EXPECT_NEAR(entry, c.entry, 1e-9) << c.name;
        }
    }
}

// Box sets that stress the builder: scattered, all alike, flat, in tight clusters, in a row,
// and big enough for the build to be shared between threads.
struct BoxSet {
    const char* name;
    std::function<std::vector<PrimitiveBox>(std::mt19937&)> make;
};

std::vector<PrimitiveBox> scattered(std::mt19937& engine, int count, double spread, double size) {
    std::uniform_real_distribution<double> at(-spread, spread), extent(0.0, size);
    std::vector<PrimitiveBox> boxes;
    for (int i = 0; i < count; ++i) {
        const double x = at(engine), y = at(engine), z = at(engine);
        boxes.push_back(box_of(x, y, z, x + extent(engine), y + extent(engine), z + extent(engine)));
    }
    return boxes;
}

const BoxSet kBoxSets[] = {
    {"one box", [](std::mt19937& e) { return scattered(e, 1, 5, 1); }},
    {"scattered", [](std::mt19937& e) { return scattered(e, 700, 10, 1.5); }},
    {"all alike",
     [](std::mt19937&) { return std::vector<PrimitiveBox>(150, box_of(1, 2, 3, 2, 3, 4)); }},
    {"flat, in z = 0",
     [](std::mt19937& e) {
         std::vector<PrimitiveBox> boxes = scattered(e, 500, 10, 1);
         for (PrimitiveBox& b : boxes) b.lo[2] = b.hi[2] = 0.0f;
         return boxes;
     }},
    {"clusters of equal centres",
     [](std::mt19937& e) {
         std::vector<PrimitiveBox> boxes;
         for (const PrimitiveBox& centre : scattered(e, 40, 10, 0.5))
             for (int i = 0; i < 9; ++i) boxes.push_back(centre);
         return boxes;
     }},
    {"row along x",
     [](std::mt19937&) {
         std::vector<PrimitiveBox> boxes;
         for (int i = 0; i < 300; ++i) boxes.push_back(box_of(i, 0, 0, i + 0.8, 1, 1));
         return boxes;
     }},
    {"big, shared between threads", [](std::mt19937& e) { return scattered(e, 90000, 50, 0.8); }},
};

bool same_tree(const FlatHierarchy& a, const FlatHierarchy& b) {
    return a.order == b.order && a.nodes.size() == b.nodes.size() &&
           std::memcmp(a.nodes.data(), b.nodes.data(), a.nodes.size() * sizeof(FlatNode)) == 0;
}

bool contains(const float lo[3], const float hi[3], const float inner_lo[3], const float inner_hi[3]) {
    for (int k = 0; k < 3; ++k)
        if (inner_lo[k] < lo[k] || inner_hi[k] > hi[k]) return false;
    return true;
}

// Checks the tree below `index`; returns the primitives its leaves name.
void check_node(const FlatHierarchy& h, const std::vector<PrimitiveBox>& boxes, int index, int leaf_size,
                const std::string& name, std::vector<int>& seen) {
    const FlatNode& node = h.nodes[std::size_t(index)];
    if (node.count > 0) {
        const int* run = h.order.data() + node.offset;
        bool alike = true;
        for (int i = 0; i < node.count; ++i) {
            const PrimitiveBox& b = boxes[std::size_t(run[i])];
            ++seen[std::size_t(run[i])];
            EXPECT_TRUE(contains(node.lo, node.hi, b.lo, b.hi)) << name << " leaf " << index;
            const PrimitiveBox& first = boxes[std::size_t(run[0])];
            for (int k = 0; k < 3; ++k)
                alike = alike && double(b.lo[k]) + b.hi[k] == double(first.lo[k]) + first.hi[k];
        }
        // Only primitives that cannot be told apart share a leaf beyond its size.
        EXPECT_TRUE(node.count <= leaf_size || alike) << name << " leaf " << index << " holds " << node.count;
        return;
    }
    const int a = index + 1, b = node.offset;
    ASSERT_GT(b, a) << name;
    ASSERT_LT(std::size_t(b), h.nodes.size()) << name;
    for (const int child : {a, b}) {
        EXPECT_TRUE(contains(node.lo, node.hi, h.nodes[std::size_t(child)].lo, h.nodes[std::size_t(child)].hi))
            << name << " node " << index;
        check_node(h, boxes, child, leaf_size, name, seen);
    }
}

TEST(FlatHierarchy, EveryThreadCountBuildsTheSameSoundTree) {
    for (const BoxSet& set : kBoxSets) {
        std::mt19937 engine(11);
        const std::vector<PrimitiveBox> boxes = set.make(engine);
        for (const int leaf_size : {1, 2, 4}) {
            const std::string name = std::string(set.name) + ", leaves of " + std::to_string(leaf_size);
            FlatHierarchy alone;
            tracer::build_flat_hierarchy(alone, boxes, leaf_size, 1);
            ASSERT_FALSE(alone.nodes.empty()) << name;
            ASSERT_EQ(alone.order.size(), boxes.size()) << name;
            std::vector<int> seen(boxes.size(), 0);
            check_node(alone, boxes, 0, leaf_size, name, seen);
            EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }))
                << name << ": every primitive in exactly one leaf";
            for (const int workers : {2, 3, 8}) {
                FlatHierarchy shared;
                tracer::build_flat_hierarchy(shared, boxes, leaf_size, workers);
                EXPECT_TRUE(same_tree(alone, shared)) << name << ", " << workers << " threads";
            }
        }
    }
}

// The plain slab test as a textbook writes it, with divisions, for the walk to be checked against.
bool reference_entry(const PrimitiveBox& box, const Vector3& o, const Vector3& d, double& entry) {
    double near = -std::numeric_limits<double>::infinity(), far = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0.0) {
            if (o[k] < box.lo[k] || o[k] > box.hi[k]) return false;
            continue;
        }
        double t1 = (box.lo[k] - o[k]) / d[k], t2 = (box.hi[k] - o[k]) / d[k];
        if (t1 > t2) std::swap(t1, t2);
        near = std::max(near, t1);
        far = std::min(far, t2);
    }
    if (near > far || far < 0.0) return false;
    entry = std::max(near, 0.0);
    return true;
}

TEST(FlatHierarchy, WalkFindsTheNearestBoxALoopFinds) {
    for (const BoxSet& set : kBoxSets) {
        std::mt19937 engine(5);
        const std::vector<PrimitiveBox> boxes = set.make(engine);
        FlatHierarchy tree;
        tracer::build_flat_hierarchy(tree, boxes, 4, 2);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        int hits = 0;
        const int rays = boxes.size() > 10000 ? 200 : 2000;
        for (int i = 0; i < rays; ++i) {
            const Vector3 origin{unit(engine) * 30, unit(engine) * 30, unit(engine) * 30};
            // Mostly at a box's centre, so that most rays meet something.
            const PrimitiveBox& target = boxes[std::size_t(engine() % boxes.size())];
            Vector3 aim{unit(engine) * 8, unit(engine) * 8, unit(engine) * 8};
            if (i % 4 != 0)
                for (int k = 0; k < 3; ++k) aim[k] = 0.5 * (double(target.lo[k]) + target.hi[k]) + unit(engine) * 0.1;
            if (i % 5 == 0) aim.y = origin.y;  // a zero component in the direction
            Vector3 direction = tracer::normalize(aim - origin);
            if (i % 5 == 0) direction.y = 0.0;
            double expected = std::numeric_limits<double>::infinity();
            for (const PrimitiveBox& b : boxes) {
                double entry;
                if (reference_entry(b, origin, direction, entry)) expected = std::min(expected, entry);
            }
            double best = 1e30;
            tracer::walk_flat_hierarchy(tree, tracer::make_slab_ray(origin, direction), best,
                                        [&](int primitive, double& walk_best) {
                                            double entry;
                                            if (reference_entry(boxes[std::size_t(primitive)], origin, direction,
                                                                entry))
                                                walk_best = std::min(walk_best, entry);
                                        });
            if (std::isinf(expected)) {
                EXPECT_EQ(best, 1e30) << set.name << " ray " << i;
            } else {
                ++hits;
                EXPECT_EQ(best, expected) << set.name << " ray " << i;
            }
        }
        if (boxes.size() > 100) {
            EXPECT_GT(hits, rays / 3) << set.name;
        }
    }
}

}  // namespace
