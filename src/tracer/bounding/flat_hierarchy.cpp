#include "tracer/bounding/flat_hierarchy.h"

#include <emmintrin.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "tracer/core/memory.h"
#include "tracer/core/parallel.h"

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
// that every pass over a node's run reads memory in order. Each corner fills four floats with
// the index (or the bin) in the last, so that the binning takes a box in two vector loads; the
// fourth lane of a bound is never read.
struct Item {
    float lo[3];
    int index;
    float hi[3];
    int bin;  // where the latest binning of its run put it

    double centre(int axis) const { return 0.5 * (double(lo[axis]) + double(hi[axis])); }
};
static_assert(sizeof(Item) == 32);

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

    // Puts each item of the run in its bin by its centre on the axis and takes the bounds of
    // each bin's boxes and centres. The centres are worked out in double and the bounds kept
    // in float exactly as the scalar forms (0.5 · (lo + hi), std::min and std::max with the
    // new value second) give them; two lanes at a time.
    void bin_items(int begin, int end, int axis, double base, double scale, Bounds* bin_bounds,
                   Bounds* bin_centres, int* bin_count) const {
        __m128 box_lo[kBins], box_hi[kBins], centre_lo[kBins], centre_hi[kBins];
        const __m128 empty_lo = _mm_set1_ps(std::numeric_limits<float>::max());
        const __m128 empty_hi = _mm_set1_ps(-std::numeric_limits<float>::max());
        for (int b = 0; b < kBins; ++b) {
            box_lo[b] = centre_lo[b] = empty_lo;
            box_hi[b] = centre_hi[b] = empty_hi;
        }
        const __m128d half = _mm_set1_pd(0.5);
        for (int i = begin; i < end; ++i) {
            Item& item = items[i];
            const __m128 lo = _mm_loadu_ps(item.lo);
            const __m128 hi = _mm_loadu_ps(item.hi);
            const __m128d xy = _mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(lo), _mm_cvtps_pd(hi)), half);
            const double z = 0.5 * (double(item.lo[2]) + double(item.hi[2]));
            const __m128 centre = _mm_movelh_ps(_mm_cvtpd_ps(xy), _mm_cvtpd_ps(_mm_set_sd(z)));
            double c[2];
            _mm_storeu_pd(c, xy);
            const double on_axis = axis == 2 ? z : c[axis];
            const int b = std::clamp(int((on_axis - base) * scale), 0, kBins - 1);
            item.bin = b;
            // minps(a, b) gives b unless a < b: std::min(bound, value) with value first.
            box_lo[b] = _mm_min_ps(lo, box_lo[b]);
            box_hi[b] = _mm_max_ps(hi, box_hi[b]);
            centre_lo[b] = _mm_min_ps(centre, centre_lo[b]);
            centre_hi[b] = _mm_max_ps(centre, centre_hi[b]);
            ++bin_count[b];
        }
        for (int b = 0; b < kBins; ++b) {
            float v[4];
            _mm_storeu_ps(v, box_lo[b]);
            std::copy(v, v + 3, bin_bounds[b].lo);
            _mm_storeu_ps(v, box_hi[b]);
            std::copy(v, v + 3, bin_bounds[b].hi);
            _mm_storeu_ps(v, centre_lo[b]);
            std::copy(v, v + 3, bin_centres[b].lo);
            _mm_storeu_ps(v, centre_hi[b]);
            std::copy(v, v + 3, bin_centres[b].hi);
        }
    }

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
        Bounds bin_bounds[kBins], bin_centres[kBins];
        int bin_count[kBins] = {};
        bin_items(begin, end, axis, base, scale, bin_bounds, bin_centres, bin_count);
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
            std::partition(items + begin, items + end, [best_bin](const Item& item) { return item.bin < best_bin; });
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

    // The same tree as build(): while levels remain, the right subtree of a split is built on
    // a thread of its own into an array of its own while this thread appends the left one to
    // `nodes` in place; the right one follows it, its offsets moved by where it lands.
    void build_parallel(NodeList& nodes, const Run& run, int depth, int levels) const {
        const Split s = levels > 0 ? split(run, depth) : Split{};
        if (s.leaf) {
            // Splitting again gives the same leaf (a leaf moves no items), or the plain build.
            build(nodes, 0, run, depth);
            return;
        }
        const int root = int(nodes.size());
        nodes.push_back(node_of(run.boxes));
        NodeList right_nodes;
        std::exception_ptr failure;
        std::thread helper([&] {
            try {
                // At most 2n − 1 nodes: reserved, the array never moves (and the unused tail is
                // never touched, so it takes no memory).
                reserve_advised(right_nodes, 2 * std::size_t(s.right.end - s.right.begin));
                build_parallel(right_nodes, s.right, depth + 1, levels - 1);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            build_parallel(nodes, s.left, depth + 1, levels - 1);
        } catch (...) {
            helper.join();
            throw;
        }
        helper.join();
        if (failure) std::rethrow_exception(failure);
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
    build_flat_hierarchy(
        hierarchy, int(boxes.size()), [&boxes](int i) { return boxes[std::size_t(i)]; }, leaf_size, workers);
}

void build_flat_hierarchy(FlatHierarchy& hierarchy, int count, const std::function<PrimitiveBox(int)>& box_of,
                          int leaf_size, int workers) {
    hierarchy.nodes.clear();
    hierarchy.order.clear();
    if (count <= 0) return;
    workers = std::clamp(workers, 1, 64);
    // Left unset until the chunks write every field, so that each worker takes the first touch
    // of its own pages.
    const std::unique_ptr<Item[], decltype(&std::free)> items(
        static_cast<Item*>(allocate_huge(std::size_t(count) * sizeof(Item))), &std::free);
    if (items == nullptr) throw std::bad_alloc();
    for_each_chunk(std::size_t(count), workers, kParallelRun / 2, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const PrimitiveBox box = box_of(int(i));
            Item& item = items[i];
            for (int k = 0; k < 3; ++k) {
                item.lo[k] = box.lo[k];
                item.hi[k] = box.hi[k];
            }
            item.index = int(i);
            item.bin = 0;
        }
    });
    const Builder builder{items.get(), std::max(leaf_size, 1)};
    const Run all = run_of(items.get(), 0, count);
    // Splitting the work pays only on big sets; the tree is the same either way.
    int levels = 0;
    for (int w = workers; w > 1 && count >> (levels + 1) >= kParallelRun; w = (w + 1) / 2) ++levels;
    // A tree has at most 2n − 1 nodes; reserving them spares the copies of a growing array.
    // The unused tail of a reservation is never touched, so it takes address space but no
    // memory; trimming it would copy the whole tree.
    reserve_advised(hierarchy.nodes, 2 * std::size_t(count));
    builder.build_parallel(hierarchy.nodes, all, 0, levels);
    hierarchy.order.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) hierarchy.order[std::size_t(i)] = items[std::size_t(i)].index;
}

}  // namespace tracer
