// The flat hierarchy: the slab test against hand-worked entries, the tree's shape rules, the
// same tree whatever number of threads builds it, and a walk that finds what a plain loop finds;
// its wide forms: the collapse, the float test against the double one, and their walks.

#include "tracer/bounding/flat_hierarchy.h"
#include "tracer/bounding/wide_hierarchy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tracer {

// The binary tree walked as it is built, one double slab test per child: the reference the
// wide walks are checked against. Visits the leaves the ray meets nearest first, skipping
// every node it enters beyond `best`; leaf(primitive, best) tests one primitive and lowers best when it finds a nearer hit.
template <class Leaf>
void walk_flat_hierarchy(const FlatHierarchy& h, const SlabRay& ray, double& best, Leaf&& leaf) {
    if (h.nodes.empty()) return;
    struct Pending {
        int node;
        double entry;
    };
    Pending stack[128];
    int top = 0;
    const FlatNode* nodes = h.nodes.data();
    // Only a leaf lowers best, so the bound is worked out again after leaves alone.
    double bound = entry_bound(best);
    double entry;
    if (!slab_entry_within(nodes[0].lo, nodes[0].hi, ray, bound, entry)) return;
    int current = 0;
    for (;;) {
        const FlatNode& node = nodes[current];
        if (node.count > 0) {
            const int* run = h.order.data() + node.offset;
            for (int i = 0; i < node.count; ++i) leaf(run[i], best);
            bound = entry_bound(best);
        } else {
            const int a = current + 1, b = node.offset;
            double ea, eb;
            const bool hit_a = slab_entry_within(nodes[a].lo, nodes[a].hi, ray, bound, ea);
            const bool hit_b = slab_entry_within(nodes[b].lo, nodes[b].hi, ray, bound, eb);
            if (hit_a && hit_b) {
                if (eb < ea) {
                    stack[top++] = {a, ea};
                    current = b;
                } else {
                    stack[top++] = {b, eb};
                    current = a;
                }
                continue;
            }
            if (hit_a) {
                current = a;
                continue;
            }
            if (hit_b) {
                current = b;
                continue;
            }
        }
        // Next pending node that may still hold something nearer than the best hit.
        for (;;) {
            if (top == 0) return;
            const Pending& p = stack[--top];
            if (p.entry <= bound) {
                current = p.node;
                break;
            }
        }
    }
}

}  // namespace tracer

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

// A widened side is the float nearest the bound moved out by its margin, on the outer side:
// the largest float not above lo − margin and the smallest not below hi + margin, also around
// zero, for tiny (subnormal) values and beyond the float range.
TEST(FlatHierarchy, WidenedBoxesEndOnTheNearestOuterFloats) {
    const double big = std::numeric_limits<float>::max();
    const std::pair<double, double> sides[] = {
        {0.0, 0.0},     {-1e-9, 1e-9},  {1.0, 2.0},      {-3.5, -1.25},   {0.1, 0.3},
        {1e6, 1e6 + 1}, {3e38, 3.4e38}, {-1e39, 1e39},   {1e-40, 2e-40},  {-2e-45, 0.0},
        {big, big},     {-big, -big},   {1e-9, 1.5e-9},  {-7.25, 1e-30},  {123456.789, 123456.79},
    };
    // For x within the float range: float(x) is at most a step away.
    auto largest_not_above = [big](double x) {
        if (x >= big) return float(big);
        float f = float(x);
        while (double(f) > x) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
        while (double(std::nextafter(f, std::numeric_limits<float>::infinity())) <= x)
            f = std::nextafter(f, std::numeric_limits<float>::infinity());
        return f;
    };
    auto smallest_not_below = [&](double x) { return -largest_not_above(-x); };
    // And sides at random over the whole range of magnitudes, both signs, where the nearest
    // float of a widened side lies above it as often as below.
    std::vector<std::pair<double, double>> cases(std::begin(sides), std::end(sides));
    std::mt19937 engine(5);
    std::uniform_real_distribution<double> exponent(-46.0, 38.5), unit(0.0, 1.0);
    for (int i = 0; i < 3000; ++i) {
        const double a = (unit(engine) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, exponent(engine));
        const double b = unit(engine) < 0.3 ? a + std::fabs(a) * unit(engine) : (unit(engine) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, exponent(engine));
        cases.emplace_back(std::min(a, b), std::max(a, b));
    }
    for (const auto& [lo, hi] : cases) {
        for (int k = 0; k < 3; ++k) {
            Vector3 l{0.0, 0.0, 0.0}, h{1.0, 1.0, 1.0};
            l[k] = lo;
            h[k] = hi;
            const PrimitiveBox box = widened_box(l, h);
            const double margin = 1e-6 * std::max(std::fabs(lo), std::fabs(hi)) + 1e-9;
            const float want_lo = lo - margin < -big ? -std::numeric_limits<float>::infinity() : largest_not_above(lo - margin);
            const float want_hi = hi + margin > big ? std::numeric_limits<float>::infinity() : smallest_not_below(hi + margin);
            EXPECT_EQ(box.lo[k], want_lo) << lo << " " << hi << " axis " << k;
            EXPECT_EQ(box.hi[k], want_hi) << lo << " " << hi << " axis " << k;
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
    {"big, in tight clusters",
     [](std::mt19937& e) {
         // Runs whose centres lie a few floats apart: the middle of their extent is a cut
         // between neighbouring floats. Whole boxes move by steps of 2^-17, which every corner
         // below 64 takes exactly.
         std::vector<PrimitiveBox> boxes;
         std::uniform_int_distribution<int> step(0, 3);
         for (const PrimitiveBox& centre : scattered(e, 40, 20, 0.5)) {
             for (int i = 0; i < 1700; ++i) {
                 PrimitiveBox b = centre;
                 const float shift = float(step(e)) * 0x1p-17f;
                 for (int k = 0; k < 3; ++k) {
                     b.lo[k] += shift;
                     b.hi[k] += shift;
                 }
                 boxes.push_back(b);
             }
         }
         return boxes;
     }},
    {"big, nearly all alike",
     [](std::mt19937& e) {
         // A sample of the items sees one place; the few others still have to be split off.
         std::vector<PrimitiveBox> boxes(70000, box_of(1, 1, 1, 2, 2, 2));
         std::uniform_int_distribution<std::size_t> at(0, boxes.size() - 1);
         for (const PrimitiveBox& other : scattered(e, 25, 30, 1)) boxes[at(e)] = other;
         return boxes;
     }},
    {"big, some reaching to infinity",
     [](std::mt19937& e) {
         // Sides beyond the float range: a box's sum of sides overflows.
         std::vector<PrimitiveBox> boxes = scattered(e, 68000, 40, 1);
         for (std::size_t i = 0; i < boxes.size(); i += 997) boxes[i].hi[i % 3] = std::numeric_limits<float>::infinity();
         for (std::size_t i = 500; i < boxes.size(); i += 1009)
             boxes[i].lo[i % 3] = -std::numeric_limits<float>::infinity();
         return boxes;
     }},
};

// A set for the builder alone: its equal boxes side by side leave nearly half the binary inner
// nodes with two leaves, which four-wide nodes cannot gather three to one as the collapse's
// count check expects.
const BoxSet kBuilderOnlySets[] = {
    {"big, on a grid with centres on the cuts",
     [](std::mt19937& e) {
         // Unit boxes on whole coordinates, shuffled: the middles of the centres' extents fall
         // on centres again and again, and equal centres run into the thousands.
         std::vector<PrimitiveBox> boxes;
         for (int i = 0; i < 66000; ++i) {
             const float x = float(i % 41), y = float(i / 41 % 40), z = float(i / 1640);
             boxes.push_back(box_of(x - 0.5, y - 0.5, z - 0.5, x + 0.5, y + 0.5, z + 0.5));
         }
         std::shuffle(boxes.begin(), boxes.end(), e);
         return boxes;
     }},
};

bool same_tree(const FlatHierarchy& a, const FlatHierarchy& b) {
    return a.order == b.order && a.nodes.size() == b.nodes.size() &&
           std::memcmp(a.nodes.data(), b.nodes.data(), a.nodes.size() * sizeof(FlatNode)) == 0;
}

// The least box around both.
PrimitiveBox merged(const PrimitiveBox& a, const PrimitiveBox& b) {
    PrimitiveBox m;
    for (int k = 0; k < 3; ++k) {
        m.lo[k] = std::min(a.lo[k], b.lo[k]);
        m.hi[k] = std::max(a.hi[k], b.hi[k]);
    }
    return m;
}

bool same_box(const FlatNode& node, const PrimitiveBox& box) {
    for (int k = 0; k < 3; ++k)
        if (node.lo[k] != box.lo[k] || node.hi[k] != box.hi[k]) return false;
    return true;
}

// Checks the tree below `index`: every node's box is the least box around its primitives.
// Returns that box and counts the primitives its leaves name in `seen`.
PrimitiveBox check_node(const FlatHierarchy& h, const std::vector<PrimitiveBox>& boxes, int index, int leaf_size,
                        const std::string& name, std::vector<int>& seen) {
    const FlatNode& node = h.nodes[std::size_t(index)];
    if (node.count > 0) {
        const int* run = h.order.data() + node.offset;
        bool alike = true;
        PrimitiveBox around = boxes[std::size_t(run[0])];
        for (int i = 0; i < node.count; ++i) {
            const PrimitiveBox& b = boxes[std::size_t(run[i])];
            ++seen[std::size_t(run[i])];
            around = merged(around, b);
            const PrimitiveBox& first = boxes[std::size_t(run[0])];
            for (int k = 0; k < 3; ++k)
                alike = alike && double(b.lo[k]) + b.hi[k] == double(first.lo[k]) + first.hi[k];
        }
        EXPECT_TRUE(same_box(node, around)) << name << " leaf " << index;
        // Only primitives that cannot be told apart share a leaf beyond its size.
        EXPECT_TRUE(node.count <= leaf_size || alike) << name << " leaf " << index << " holds " << node.count;
        return around;
    }
    const int a = index + 1, b = node.offset;
    EXPECT_GT(b, a) << name;
    EXPECT_LT(std::size_t(b), h.nodes.size()) << name;
    if (b <= a || std::size_t(b) >= h.nodes.size()) return PrimitiveBox{};
    const PrimitiveBox around =
        merged(check_node(h, boxes, a, leaf_size, name, seen), check_node(h, boxes, b, leaf_size, name, seen));
    EXPECT_TRUE(same_box(node, around)) << name << " node " << index;
    return around;
}

TEST(FlatHierarchy, EveryThreadCountBuildsTheSameSoundTree) {
    std::vector<BoxSet> sets(std::begin(kBoxSets), std::end(kBoxSets));
    sets.insert(sets.end(), std::begin(kBuilderOnlySets), std::end(kBuilderOnlySets));
    for (const BoxSet& set : sets) {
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

// Primitives under node `index`; checks on the way that no inner node holds few enough for a
// leaf.
int count_below(const FlatHierarchy& h, int index, int leaf_size, const std::string& name) {
    const FlatNode& node = h.nodes[std::size_t(index)];
    if (node.count > 0) return node.count;
    const int n = count_below(h, index + 1, leaf_size, name) + count_below(h, node.offset, leaf_size, name);
    EXPECT_GT(n, leaf_size) << name << ": node " << index << " splits a run that fits a leaf";
    return n;
}

// A big set's short runs are not split below a leaf's size: a mesh's tree stays small.
TEST(FlatHierarchy, BigSetsKeepRunsThatFitALeafTogether) {
    std::mt19937 engine(5);
    const std::vector<PrimitiveBox> boxes = scattered(engine, 70000, 50, 1);
    for (const int leaf_size : {2, 4}) {
        FlatHierarchy h;
        tracer::build_flat_hierarchy(h, boxes, leaf_size, 2);
        EXPECT_EQ(count_below(h, 0, leaf_size, "leaves of " + std::to_string(leaf_size)), 70000);
    }
}

// Boxes handed over a stretch at a time give the tree that boxes one at a time give, each box
// asked for once, from any number of threads.
TEST(FlatHierarchy, BoxesByTheStretchBuildTheSameTree) {
    for (const int count : {1, 700, 90000}) {
        std::mt19937 engine(3);
        const std::vector<PrimitiveBox> boxes = scattered(engine, count, 30, 1.2);
        FlatHierarchy one_by_one;
        tracer::build_flat_hierarchy(one_by_one, boxes, 4, 1);
        for (const int workers : {1, 2}) {
            std::vector<std::atomic<int>> asked(boxes.size());
            FlatHierarchy by_stretch;
            tracer::build_flat_hierarchy(
                by_stretch, count,
                tracer::PrimitiveBoxes([&](int begin, int end, tracer::PrimitiveBox* out) {
                    ASSERT_LT(begin, end);
                    for (int i = begin; i < end; ++i) {
                        out[i - begin] = boxes[std::size_t(i)];
                        ++asked[std::size_t(i)];
                    }
                }),
                4, workers);
            EXPECT_TRUE(same_tree(one_by_one, by_stretch)) << count << " boxes, " << workers << " threads";
            EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](const std::atomic<int>& n) { return n == 1; }))
                << count << " boxes, " << workers << " threads";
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


// ---- The wide forms (four children for scenes, eight for meshes) ----------------------

using tracer::WideHierarchyOf;
using WideNode = tracer::WideNodeOf<tracer::kNarrowWidth>;
using tracer::WideNodeOf;

// Rays of the kinds that test the float walk's bounds: any direction, parallel to one or two
// axes (with +0 and −0 components), starting exactly on a box's face, far from the boxes, and
// with direction components too small for a float inverse.
struct RayKind {
    const char* name;
    std::function<void(std::mt19937&, const std::vector<PrimitiveBox>&, Vector3&, Vector3&)> make;
};

Vector3 centre_of(const PrimitiveBox& b) {
    return {0.5 * (double(b.lo[0]) + b.hi[0]), 0.5 * (double(b.lo[1]) + b.hi[1]), 0.5 * (double(b.lo[2]) + b.hi[2])};
}

const PrimitiveBox& any_box(std::mt19937& e, const std::vector<PrimitiveBox>& boxes) {
    return boxes[std::size_t(e() % boxes.size())];
}

double unit(std::mt19937& e) { return std::uniform_real_distribution<double>(-1.0, 1.0)(e); }

const RayKind kRayKinds[] = {
    {"towards a box",
     [](std::mt19937& e, const std::vector<PrimitiveBox>& boxes, Vector3& o, Vector3& d) {
         const Vector3 c = centre_of(any_box(e, boxes));
         o = c + Vector3{unit(e) * 30, unit(e) * 30, unit(e) * 30};
         d = tracer::normalize(c + Vector3{unit(e), unit(e), unit(e)} * 0.3 - o);
     }},
    {"parallel to axes",
     [](std::mt19937& e, const std::vector<PrimitiveBox>& boxes, Vector3& o, Vector3& d) {
         const PrimitiveBox& b = any_box(e, boxes);
         const Vector3 c = centre_of(b);
         const int along = int(e() % 3);
         const bool two = e() % 2 == 0;
         for (int k = 0; k < 3; ++k) {
             // Inside the slab, exactly on one of its planes, or just outside.
             const int where = int(e() % 4);
             o[k] = where == 0 ? double(b.lo[k]) : where == 1 ? double(b.hi[k]) : where == 2 ? c[k] : double(b.hi[k]) + 1e-7;
             d[k] = e() % 2 == 0 ? 0.0 : -0.0;
         }
         o[along] = c[along] - 20.0;
         d[along] = 1.0;
         if (two) {
             const int other = (along + 1) % 3;
             o[other] = c[other] - 20.0;
             d[other] = 1.0;
             d = tracer::normalize(d);
             d[(along + 2) % 3] = e() % 2 == 0 ? 0.0 : -0.0;
         }
     }},
    {"from a box face",
     [](std::mt19937& e, const std::vector<PrimitiveBox>& boxes, Vector3& o, Vector3& d) {
         const PrimitiveBox& b = any_box(e, boxes);
         const int k = int(e() % 3);
         for (int j = 0; j < 3; ++j) o[j] = b.lo[j] + (double(b.hi[j]) - b.lo[j]) * (0.5 + 0.5 * unit(e));
         o[k] = e() % 2 == 0 ? b.lo[k] : b.hi[k];
         d = tracer::normalize({unit(e), unit(e), unit(e)});
     }},
    {"from far away",
     [](std::mt19937& e, const std::vector<PrimitiveBox>& boxes, Vector3& o, Vector3& d) {
         const Vector3 c = centre_of(any_box(e, boxes));
         o = c + tracer::normalize({unit(e), unit(e), unit(e)}) * (e() % 2 == 0 ? 3e6 : 7e8);
         d = tracer::normalize(c - o);
     }},
    {"with tiny components",
     [](std::mt19937& e, const std::vector<PrimitiveBox>& boxes, Vector3& o, Vector3& d) {
         // Along an axis, the other two components next to nothing.
         const Vector3 c = centre_of(any_box(e, boxes));
         const int along = int(e() % 3);
         const double tiny[] = {1e-35, -1e-35, 3e-25, -1e-31, 5e-30, 0.0};
         for (int k = 0; k < 3; ++k) d[k] = tiny[e() % 6];
         d[along] = e() % 2 == 0 ? 1.0 : -1.0;
         o = c - 20.0 * d;
     }},
};

// Every leaf run of the wide tree is a leaf of the binary tree, each once, and each child's
// box is its binary node's box.
template <int Width>
void check_wide(const WideHierarchyOf<Width>& wide, const FlatHierarchy& binary, int index, std::vector<int>& runs_seen,
                const std::string& name) {
    const WideNodeOf<Width>& node = wide.nodes[std::size_t(index)];
    int used = 0;
    for (int i = 0; i < Width; ++i) {
        if (node.count[i] < 0) {
            EXPECT_TRUE(std::isinf(node.bounds[0][i]) && node.bounds[0][i] > 0) << name;
            continue;
        }
        ++used;
        EXPECT_LE(node.bounds[0][i], node.bounds[3][i]) << name;
        if (node.count[i] > 0) {
            ASSERT_LT(std::size_t(node.child[i]), runs_seen.size()) << name;
            ++runs_seen[std::size_t(node.child[i])];
        } else {
            ASSERT_GT(node.child[i], index) << name;
            const WideNodeOf<Width>& c = wide.nodes[std::size_t(node.child[i])];
            for (int j = 0; j < Width; ++j) {
                if (c.count[j] < 0) continue;
                for (int k = 0; k < 3; ++k) {
                    EXPECT_LE(node.bounds[k][i], c.bounds[k][j]) << name;
                    EXPECT_GE(node.bounds[3 + k][i], c.bounds[3 + k][j]) << name;
                }
            }
            check_wide(wide, binary, node.child[i], runs_seen, name);
        }
    }
    EXPECT_GE(used, 1) << name;
}

// A binary tree over the boxes and the wide one collapsed from it.
template <int Width = tracer::kNarrowWidth>
struct BothTrees {
    FlatHierarchy binary;
    WideHierarchyOf<Width> wide;
    BothTrees(const std::vector<PrimitiveBox>& boxes, int workers) {
        tracer::build_flat_hierarchy(binary, boxes, 4, workers);
        tracer::collapse_hierarchy(wide, binary);
    }
};

template <int Width>
void check_collapse() {
    for (const BoxSet& set : kBoxSets) {
        std::mt19937 engine(3);
        const std::vector<PrimitiveBox> boxes = set.make(engine);
        const BothTrees<Width> trees(boxes, 1);
        const FlatHierarchy& binary = trees.binary;
        const WideHierarchyOf<Width>& wide = trees.wide;
        ASSERT_FALSE(wide.nodes.empty()) << set.name;
        std::vector<int> runs_seen(boxes.size(), 0);
        check_wide(wide, binary, 0, runs_seen, set.name);
        // The binary leaves, by the first entry of their runs.
        std::vector<int> leaves(boxes.size(), 0);
        int inner = 0;
        for (const tracer::FlatNode& n : binary.nodes) {
            if (n.count > 0)
                ++leaves[std::size_t(n.offset)];
            else
                ++inner;
        }
        EXPECT_EQ(runs_seen, leaves) << set.name;
        // Four children hold three binary inner nodes' worth: far fewer nodes.
        EXPECT_LE(wide.nodes.size(), std::size_t(inner / 2 + 1)) << set.name;
    }
}

TEST(WideHierarchy, CollapseKeepsEveryLeafOnceUnderBoxesThatHoldIt) {
    check_collapse<tracer::kNarrowWidth>();
    check_collapse<tracer::kBroadWidth>();
}

// The float test of a node's children at once never turns away a box the double slab test
// takes, and never reports a later entry than it.
template <int Width>
void check_float_test() {
    std::mt19937 engine(17);
    std::vector<PrimitiveBox> boxes = scattered(engine, 400, 10, 2);
    boxes.push_back(box_of(0, 0, 0, 0, 0, 0));                   // a point
    boxes.push_back(box_of(-1, -1, 2, 1, 1, 2));                 // flat
    boxes.push_back(box_of(3e7, 3e7, 3e7, 3e7 + 40, 3e7 + 2, 3e7 + 9));  // far out
    boxes.push_back(box_of(-1e-30, -1e-30, -1e-30, 1e-30, 1e-30, 1e-30));  // tiny, about 0
    int accepted = 0, fast = 0;
    for (const RayKind& kind : kRayKinds) {
        for (int i = 0; i < 4000; ++i) {
            // Aimed at the first child's box, the others anywhere.
            const std::vector<PrimitiveBox> target{boxes[std::size_t(i) % boxes.size()]};
            Vector3 o, d;
            kind.make(engine, target, o, d);
            const tracer::WideRay ray = tracer::make_wide_ray(o, d);
            fast += ray.fast;
            WideNodeOf<Width> node{};
            for (int j = 0; j < Width; ++j) {
                const PrimitiveBox& b = j == 0 ? target[0] : any_box(engine, boxes);
                for (int k = 0; k < 3; ++k) {
                    node.bounds[k][j] = b.lo[k];
                    node.bounds[3 + k][j] = b.hi[k];
                }
                node.count[j] = 1;
            }
            const double limits[] = {1e30, 25.0, 1e-3, 8e8};
            const double bound = tracer::entry_bound(limits[i % 4]);
            float entries[Width];
            const int mask =
                tracer::wide_sse::test_children(node, ray, bound, tracer::float_at_or_above(bound), entries);
#if QUORVANE_WIDE_AVX2_BUILD
            if (tracer::wide_detail::g_avx2) {
                // Eight at once with AVX2: the very masks and depths.
                float wide_entries[Width];
                const int wide_mask =
                    tracer::wide_avx2::test_children(node, ray, bound, tracer::float_at_or_above(bound), wide_entries);
                ASSERT_EQ(wide_mask, mask) << kind.name << " ray " << i;
                for (int j = 0; j < Width; ++j) {
                    if (mask & (1 << j)) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(wide_entries[j]), std::bit_cast<std::uint32_t>(entries[j]))
                            << kind.name << " ray " << i << " box " << j;
                    }
                }
            }
#endif
            for (int j = 0; j < Width; ++j) {
                const float lo[3] = {node.bounds[0][j], node.bounds[1][j], node.bounds[2][j]};
                const float hi[3] = {node.bounds[3][j], node.bounds[4][j], node.bounds[5][j]};
                double entry;
                if (!tracer::slab_entry_within(lo, hi, tracer::make_slab_ray(o, d), bound, entry)) continue;
                ++accepted;
                ASSERT_TRUE(mask & (1 << j)) << kind.name << " ray " << i << " box " << j;
                EXPECT_LE(double(entries[j]), entry) << kind.name << " ray " << i << " box " << j;
            }
        }
    }
    EXPECT_GT(accepted, 10000);
    if (QUORVANE_WIDE_SSE) {
        EXPECT_GT(fast, 15000);  // most rays take the float test
    } else {
        EXPECT_EQ(fast, 0);  // without it, every ray takes the double test
    }
}

TEST(WideHierarchy, WideTestAcceptsEveryBoxTheDoubleTestAccepts) {
    check_float_test<tracer::kNarrowWidth>();
    check_float_test<tracer::kBroadWidth>();
}

template <int Width>
void check_parallel_rays() {
    const BothTrees<Width> trees({box_of(0, 0, 0, 1, 1, 1)}, 1);
    const WideHierarchyOf<Width>& wide = trees.wide;
    ASSERT_EQ(wide.nodes.size(), 1u);
    const Vector3 directions[] = {{0, 0, 1}, {0, -0.0, 1}, {1e-35, 0, 1}, {0.6, 0.8, 0}};
    for (const Vector3& d : directions) {
        // Origins that meet the box, miss it, or sit on its planes.
        for (const Vector3& o : {Vector3{0.5, 0.5, -3}, Vector3{5, 5, -3}, Vector3{1, 0, -3}, Vector3{0, 1, -3}}) {
            std::vector<int> visited;
            double best = 1e30;
            tracer::walk_wide_hierarchy(wide, tracer::make_wide_ray(o, d), best, [&](int first, int count, double&) {
                visited.push_back(first);
                EXPECT_EQ(count, 1);
            });
            double entry;
            const tracer::SlabRay slab = tracer::make_slab_ray(o, d);
            const PrimitiveBox b = box_of(0, 0, 0, 1, 1, 1);
            const bool meets = tracer::slab_entry(b.lo, b.hi, slab, 1e30, entry);
            // It may visit a box the double test turns away (a ray in the plane of a face),
            // never the reverse, and never one far off.
            EXPECT_GE(visited.size(), meets ? 1u : 0u) << o.x << " " << o.y << " towards " << d.x << " " << d.y;
            EXPECT_LE(visited.size(), o.x > 2 ? 0u : 1u) << o.x << " " << o.y << " towards " << d.x << " " << d.y;
            if (!visited.empty()) {
                EXPECT_EQ(visited[0], 0);
            }
        }
    }
}

TEST(WideHierarchy, ParallelRaysAndEmptyChildren) {
    check_parallel_rays<tracer::kNarrowWidth>();
    check_parallel_rays<tracer::kBroadWidth>();
}

// The wide walk visits what the binary walk visits, so both find the same nearest box, for
// every box set and kind of ray; on ordinary rays both equal the plain loop.
template <int Width>
void check_wide_walk() {
    for (const BoxSet& set : kBoxSets) {
        std::mt19937 engine(23);
        const std::vector<PrimitiveBox> boxes = set.make(engine);
        const BothTrees<Width> trees(boxes, 2);
        const FlatHierarchy& binary = trees.binary;
        const WideHierarchyOf<Width>& wide = trees.wide;
        const int rays = boxes.size() > 10000 ? 100 : 600;
        for (const RayKind& kind : kRayKinds) {
            int hits = 0;
            for (int i = 0; i < rays; ++i) {
                Vector3 o, d;
                kind.make(engine, boxes, o, d);
                const tracer::SlabRay slab = tracer::make_slab_ray(o, d);
                // The exact entry of a primitive, the same in both walks.
                auto entry_of = [&](int primitive, double& best) {
                    double entry;
                    const PrimitiveBox& b = boxes[std::size_t(primitive)];
                    if (tracer::slab_entry(b.lo, b.hi, slab, best, entry)) best = std::min(best, std::max(entry, 0.0));
                };
                double by_binary = 1e30, by_wide = 1e30, by_sse = 1e30;
                tracer::walk_flat_hierarchy(binary, slab, by_binary, entry_of);
                auto leaf_run = [&](int first, int count, double& best) {
                    for (int p = first; p < first + count; ++p) entry_of(binary.order[std::size_t(p)], best);
                };
                // The walk as the tracer takes it (eight-wide nodes with AVX2 where the
                // processor has it) and the plain SSE2 one.
                tracer::walk_wide_hierarchy(wide, tracer::make_wide_ray(o, d), by_wide, leaf_run);
                tracer::wide_sse::walk(wide, tracer::make_wide_ray(o, d), by_sse, leaf_run);
                ASSERT_EQ(by_wide, by_binary) << set.name << ", " << kind.name << " ray " << i;
                ASSERT_EQ(by_sse, by_binary) << set.name << ", " << kind.name << " ray " << i;
                if (by_wide < 1e30) ++hits;
                if (std::string(kind.name) == "towards a box") {
                    double expected = 1e30;
                    for (std::size_t p = 0; p < boxes.size(); ++p) entry_of(int(p), expected);
                    EXPECT_EQ(by_wide, expected) << set.name << " ray " << i;
                }
            }
            if (boxes.size() > 100 && std::string(kind.name) != "parallel to axes") {
                EXPECT_GT(hits, rays / 4) << set.name << ", " << kind.name;
            }
        }
    }
}

TEST(WideHierarchy, WalkFindsWhatTheBinaryWalkAndALoopFind) {
    check_wide_walk<tracer::kNarrowWidth>();
    check_wide_walk<tracer::kBroadWidth>();
}

}  // namespace

namespace {

// The walk's float bound is never below the double one and, in the range depths take, only a
// few places above it; outside that range it is the next float up (or the infinity).
TEST(WideHierarchy, FloatBoundIsNeverBelowTheDoubleOne) {
    const double flt_max = double(std::numeric_limits<float>::max());
    const double values[] = {1e-9,   2e10,   1.0,       1.0 + 1e-12, 0.1,     3.0000001,        1e7 + 0.3, 123456.789,
                             1e-31, 1e-45,   0.0,       -0.0,        -2.5,    -1e-40,           2.9e38,    3.1e38,
                             flt_max, 1e39,  1e300,     std::numeric_limits<double>::infinity(), -1e39};
    for (const double v : values) {
        const float f = tracer::float_at_or_above(v);
        EXPECT_GE(double(f), v) << v;
        if (v > 1e-30 && v < 3e38) {
            EXPECT_LE(double(f), v * (1.0 + 1e-6)) << v;
        } else if (v < flt_max) {
            // The smallest float not below v: the one under it is below.
            EXPECT_LT(double(std::nextafter(f, -std::numeric_limits<float>::infinity())), v) << v;
        } else {
            EXPECT_TRUE(std::isinf(f)) << v;
        }
    }
    std::mt19937 engine(31);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(engine), int(engine() % 250) - 120);
        ASSERT_GE(double(tracer::float_at_or_above(v)), v) << v;
    }
}

// Blocks of every size come back aligned and whole, big ones (asked for 2 MB pages) as well.
TEST(HugePages, WideNodesOfEverySizeAreAlignedAndWritable) {
    for (const std::size_t count : {std::size_t(1), std::size_t(3), std::size_t(4096), std::size_t(70000)}) {
        tracer::HugeVector<WideNode> nodes(count);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(nodes.data()) % alignof(WideNode), 0u) << count;
        if (count * sizeof(WideNode) >= (std::size_t(2) << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(nodes.data()) % (std::size_t(2) << 20), 0u) << count;
        }
        for (std::size_t i = 0; i < count; ++i) nodes[i].child[0] = int(i);
        EXPECT_EQ(nodes.back().child[0], int(count - 1));
        EXPECT_EQ(nodes.front().count[3], 0);  // value-initialised
    }
}

}  // namespace
