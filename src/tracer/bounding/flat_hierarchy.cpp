#include "tracer/bounding/flat_hierarchy.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>

namespace tracer {

namespace {

constexpr int kBins = 16;
// Past this depth nodes split at the median, which keeps the walk's stack bounded.
constexpr int kMedianDepth = 40;
// Runs shorter than this are not worth a thread of their own.
constexpr int kParallelRun = 20000;

struct Bounds {
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                   -std::numeric_limits<float>::max()};

    void grow(const float l[3], const float h[3]) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], l[k]);
            hi[k] = std::max(hi[k], h[k]);
        }
    }
    void grow(const Bounds& b) { grow(b.lo, b.hi); }
    void grow_point(const double p[3]) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], float(p[k]));
            hi[k] = std::max(hi[k], float(p[k]));
        }
    }
    bool empty() const { return lo[0] > hi[0]; }
    // Half the surface area; huge boxes are capped so that costs stay finite.
    double half_area() const {
        if (empty()) return 0.0;
        const double dx = std::min(double(hi[0]) - lo[0], 1e15), dy = std::min(double(hi[1]) - lo[1], 1e15),
                     dz = std::min(double(hi[2]) - lo[2], 1e15);
        return dx * (dy + dz) + dy * dz;
    }
};

// One primitive while the builder sorts them: its box and its index, moved as a whole so
// that every pass over a node's run reads memory in order.
struct Item {
    float lo[3];
    float hi[3];
    int index;

    double centre(int axis) const { return 0.5 * (double(lo[axis]) + double(hi[axis])); }
};

// Nodes of one subtree, numbered from 0; `offset` of inner nodes is relative to the first.
// Leaf offsets name positions in the shared item run and need no fixing.
using NodeList = std::vector<FlatNode>;

FlatNode node_of(const Bounds& bounds) {
    FlatNode node{};
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = bounds.lo[k];
        node.hi[k] = bounds.hi[k];
    }
    return node;
}

// A run of items with the bounds of their boxes and of their centres (as floats).
struct Run {
    int begin = 0, end = 0;
    Bounds boxes;
    Bounds centres;
};

Run run_of(const Item* items, int begin, int end) {
    Run run{begin, end, {}, {}};
    for (int i = begin; i < end; ++i) {
        run.boxes.grow(items[i].lo, items[i].hi);
        const double c[3] = {items[i].centre(0), items[i].centre(1), items[i].centre(2)};
        run.centres.grow_point(c);
    }
    return run;
}

struct Builder {
    Item* items;
    int leaf_size;

    // A split into two runs, or a leaf when `leaf` is set.
    struct Split {
        bool leaf = true;
        Run left, right;
    };

    Split split(const Run& run, int depth) const {
        const int begin = run.begin, end = run.end;
        const int n = end - begin;
        if (n <= 1) return Split{};
        const Bounds& centre_bounds = run.centres;
        int axis = 0;
        double extent = -1.0;
        for (int k = 0; k < 3; ++k) {
            const double e = double(centre_bounds.hi[k]) - centre_bounds.lo[k];
            if (e > extent) {
                extent = e;
                axis = k;
            }
        }
        if (!(extent > 0.0)) return n > 2 * leaf_size && n > 64 ? median_split(begin, end, axis) : Split{};
        if (depth >= kMedianDepth) return median_split(begin, end, axis);

        const double base = centre_bounds.lo[axis];
        const double scale = kBins / extent;
        auto bin_of = [&](const Item& item) {
            const int b = int((item.centre(axis) - base) * scale);
            return std::clamp(b, 0, kBins - 1);
        };
        Bounds bin_bounds[kBins], bin_centres[kBins];
        int bin_count[kBins] = {};
        for (int i = begin; i < end; ++i) {
            const Item& item = items[i];
            const double c[3] = {item.centre(0), item.centre(1), item.centre(2)};
            const int b = std::clamp(int((c[axis] - base) * scale), 0, kBins - 1);
            bin_bounds[b].grow(item.lo, item.hi);
            bin_centres[b].grow_point(c);
            ++bin_count[b];
        }
        // Sweeps from both ends; an empty bin changes nothing, so its area is the last one.
        double right_area[kBins];
        int right_count[kBins];
        Bounds acc;
        int count = 0;
        double area = 0.0;
        for (int b = kBins - 1; b > 0; --b) {
            if (bin_count[b] > 0) {
                acc.grow(bin_bounds[b]);
                count += bin_count[b];
                area = acc.half_area();
            }
            right_area[b] = area;
            right_count[b] = count;
        }
        Bounds left;
        int left_count = 0;
        double left_area = 0.0;
        double best_cost = std::numeric_limits<double>::max();
        int best_bin = -1;
        for (int b = 1; b < kBins; ++b) {
            if (bin_count[b - 1] > 0) {
                left.grow(bin_bounds[b - 1]);
                left_count += bin_count[b - 1];
                left_area = left.half_area();
            }
            if (left_count == 0 || right_count[b] == 0) continue;
            const double cost = left_count * left_area + right_count[b] * right_area[b];
            if (cost < best_cost) {
                best_cost = cost;
                best_bin = b;
            }
        }
        const double leaf_cost = n * run.boxes.half_area();
        if (best_bin < 0) return n > leaf_size ? median_split(begin, end, axis) : Split{};
        // A split pays for the extra box test of its node; a small set stays together when it
        // does not.
        if (n <= leaf_size && best_cost + run.boxes.half_area() >= leaf_cost) return Split{};
        Item* middle =
            std::partition(items + begin, items + end, [&](const Item& item) { return bin_of(item) < best_bin; });
        // Minimum and maximum do not depend on the order they are taken in, so the bins'
        // bounds are exactly the bounds of the two runs.
        Split s;
        s.leaf = false;
        s.left.begin = begin;
        s.left.end = s.right.begin = int(middle - items);
        s.right.end = end;
        for (int b = 0; b < kBins; ++b) {
            Run& side = b < best_bin ? s.left : s.right;
            side.boxes.grow(bin_bounds[b]);
            side.centres.grow(bin_centres[b]);
        }
        return s;
    }

    Split median_split(int begin, int end, int axis) const {
        const int middle = begin + (end - begin) / 2;
        std::nth_element(items + begin, items + middle, items + end, [axis](const Item& a, const Item& b) {
            const double ca = a.centre(axis), cb = b.centre(axis);
            return ca < cb || (ca == cb && a.index < b.index);
        });
        Split s;
        s.leaf = false;
        s.left = run_of(items, begin, middle);
        s.right = run_of(items, middle, end);
        return s;
    }

    // Appends the subtree over the run to `nodes` in depth-first order; offsets of inner
    // nodes count from base (the position of nodes[0] in the finished array).
    void build(NodeList& nodes, int base, const Run& run, int depth) const {
        const Split s = split(run, depth);
        const int index = int(nodes.size());
        nodes.push_back(node_of(run.boxes));
        if (s.leaf) {
            nodes[std::size_t(index)].offset = run.begin;
            nodes[std::size_t(index)].count = run.end - run.begin;
            return;
        }
        build(nodes, base, s.left, depth + 1);
        nodes[std::size_t(index)].offset = base + int(nodes.size());
        nodes[std::size_t(index)].count = 0;
        build(nodes, base, s.right, depth + 1);
    }

    // The same tree as build(): while levels remain, the two subtrees of a split are built on
    // two threads into arrays of their own and joined in depth-first order.
    void build_parallel(NodeList& nodes, const Run& run, int depth, int levels) const {
        const Split s = levels > 0 ? split(run, depth) : Split{};
        if (s.leaf) {
            // Splitting again gives the same leaf (a leaf moves no items), or the plain build.
            nodes.reserve(nodes.size() + 2 * std::size_t(run.end - run.begin));
            build(nodes, 0, run, depth);
            return;
        }
        NodeList left_nodes, right_nodes;
        std::exception_ptr failure;
        std::thread helper([&] {
            try {
                build_parallel(right_nodes, s.right, depth + 1, levels - 1);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            build_parallel(left_nodes, s.left, depth + 1, levels - 1);
        } catch (...) {
            helper.join();
            throw;
        }
        helper.join();
        if (failure) std::rethrow_exception(failure);
        // Parent, left subtree, right subtree: offsets in each move by where it lands.
        nodes.reserve(nodes.size() + 1 + left_nodes.size() + right_nodes.size());
        const int root = int(nodes.size());
        nodes.push_back(node_of(run.boxes));
        append_shifted(nodes, left_nodes, int(nodes.size()));
        const int right_base = int(nodes.size());
        append_shifted(nodes, right_nodes, right_base);
        nodes[std::size_t(root)].offset = right_base;
        nodes[std::size_t(root)].count = 0;
    }

    static void append_shifted(NodeList& nodes, const NodeList& part, int base) {
        for (FlatNode node : part) {
            if (node.count == 0) node.offset += base;
            nodes.push_back(node);
        }
    }
};

float round_down(double v) {
    float f = float(v);
    if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

float round_up(double v) {
    float f = float(v);
    if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

}  // namespace

PrimitiveBox widened_box(const Vector3& lo, const Vector3& hi) {
    PrimitiveBox box;
    for (int k = 0; k < 3; ++k) {
        const double margin = 1e-6 * std::max(std::fabs(lo[k]), std::fabs(hi[k])) + 1e-9;
        box.lo[k] = round_down(lo[k] - margin);
        box.hi[k] = round_up(hi[k] + margin);
    }
    return box;
}

PrimitiveBox widened_box(const BoundingBox& box) {
    Vector3 lo, hi;
    for (int k = 0; k < 3; ++k) {
        lo[k] = box.corner[k];
        hi[k] = double(box.corner[k]) + double(box.lengths[k]);
    }
    return widened_box(lo, hi);
}

void build_flat_hierarchy(FlatHierarchy& hierarchy, const std::vector<PrimitiveBox>& boxes, int leaf_size,
                          int workers) {
    hierarchy.nodes.clear();
    hierarchy.order.clear();
    const int count = int(boxes.size());
    if (count == 0) return;
    std::vector<Item> items(std::size_t(count), Item{});
    for (int i = 0; i < count; ++i) {
        const PrimitiveBox& box = boxes[std::size_t(i)];
        Item& item = items[std::size_t(i)];
        for (int k = 0; k < 3; ++k) {
            item.lo[k] = box.lo[k];
            item.hi[k] = box.hi[k];
        }
        item.index = i;
    }
    const Builder builder{items.data(), std::max(leaf_size, 1)};
    const Run all = run_of(items.data(), 0, count);
    // Splitting the work pays only on big sets; the tree is the same either way.
    int levels = 0;
    for (int w = std::min(workers, 64); w > 1 && count >> (levels + 1) >= kParallelRun; w = (w + 1) / 2) ++levels;
    // A tree has at most 2n − 1 nodes; reserving them spares the copies of a growing array.
    // Threads fill arrays of their own, joined into one of the exact size. The unused tail of
    // a reservation is never touched, so it takes address space but no memory; trimming it
    // would copy the whole tree.
    builder.build_parallel(hierarchy.nodes, all, 0, levels);
    hierarchy.order.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) hierarchy.order[std::size_t(i)] = items[std::size_t(i)].index;
}

}  // namespace tracer
