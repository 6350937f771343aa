#include "tracer/bounding/flat_hierarchy.h"

#include <algorithm>
#include <limits>

namespace tracer {

namespace {

constexpr int kBins = 16;
// Past this depth nodes split at the median, which keeps the walk's stack bounded.
constexpr int kMedianDepth = 40;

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

struct Builder {
    const std::vector<PrimitiveBox>& boxes;
    std::vector<double> centres;  // three per primitive
    FlatHierarchy& out;
    int leaf_size;

    int make_leaf(int begin, int end, const Bounds& bounds) {
        const int index = int(out.nodes.size());
        FlatNode node{};
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = bounds.lo[k];
            node.hi[k] = bounds.hi[k];
        }
        node.offset = begin;
        node.count = end - begin;
        out.nodes.push_back(node);
        return index;
    }

    // Splits [begin, end) of out.order; returns the split position or -1 for a leaf.
    int split(int begin, int end, const Bounds& bounds, int depth) {
        const int n = end - begin;
        int* order = out.order.data();
        Bounds centre_bounds;
        for (int i = begin; i < end; ++i) centre_bounds.grow_point(&centres[3 * std::size_t(order[i])]);
        int axis = 0;
        double extent = -1.0;
        for (int k = 0; k < 3; ++k) {
            const double e = double(centre_bounds.hi[k]) - centre_bounds.lo[k];
            if (e > extent) {
                extent = e;
                axis = k;
            }
        }
        if (!(extent > 0.0)) return n > 2 * leaf_size && n > 64 ? median_split(begin, end, axis) : -1;
        if (depth >= kMedianDepth) return median_split(begin, end, axis);

        const double base = centre_bounds.lo[axis];
        const double scale = kBins / extent;
        auto bin_of = [&](int primitive) {
            const int b = int((centres[3 * std::size_t(primitive) + axis] - base) * scale);
            return std::clamp(b, 0, kBins - 1);
        };
        Bounds bin_bounds[kBins];
        int bin_count[kBins] = {};
        for (int i = begin; i < end; ++i) {
            const int b = bin_of(order[i]);
            bin_bounds[b].grow(boxes[std::size_t(order[i])].lo, boxes[std::size_t(order[i])].hi);
            ++bin_count[b];
        }
        double right_area[kBins];
        int right_count[kBins];
        Bounds acc;
        int count = 0;
        for (int b = kBins - 1; b > 0; --b) {
            acc.grow(bin_bounds[b]);
            count += bin_count[b];
            right_area[b] = acc.half_area();
            right_count[b] = count;
        }
        Bounds left;
        int left_count = 0;
        double best_cost = std::numeric_limits<double>::max();
        int best_bin = -1;
        for (int b = 1; b < kBins; ++b) {
            left.grow(bin_bounds[b - 1]);
            left_count += bin_count[b - 1];
            if (left_count == 0 || right_count[b] == 0) continue;
            const double cost = left_count * left.half_area() + right_count[b] * right_area[b];
            if (cost < best_cost) {
                best_cost = cost;
                best_bin = b;
            }
        }
        const double leaf_cost = n * bounds.half_area();
        if (best_bin < 0) return n > leaf_size ? median_split(begin, end, axis) : -1;
        // A split pays for the extra box test of its node; a small set stays together when it
        // does not.
        if (n <= leaf_size && best_cost + bounds.half_area() >= leaf_cost) return -1;
        int* middle = std::partition(order + begin, order + end, [&](int p) { return bin_of(p) < best_bin; });
        return int(middle - order);
    }

    int median_split(int begin, int end, int axis) {
        int* order = out.order.data();
        const int middle = begin + (end - begin) / 2;
        std::nth_element(order + begin, order + middle, order + end, [&](int a, int b) {
            const double ca = centres[3 * std::size_t(a) + axis], cb = centres[3 * std::size_t(b) + axis];
            return ca < cb || (ca == cb && a < b);
        });
        return middle;
    }

    int build(int begin, int end, int depth) {
        Bounds bounds;
        for (int i = begin; i < end; ++i) {
            const PrimitiveBox& box = boxes[std::size_t(out.order[std::size_t(i)])];
            bounds.grow(box.lo, box.hi);
        }
        const int middle = end - begin > 1 ? split(begin, end, bounds, depth) : -1;
        if (middle <= begin || middle >= end) return make_leaf(begin, end, bounds);
        const int index = int(out.nodes.size());
        FlatNode node{};
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = bounds.lo[k];
            node.hi[k] = bounds.hi[k];
        }
        out.nodes.push_back(node);
        build(begin, middle, depth + 1);
        const int second = build(middle, end, depth + 1);
        out.nodes[std::size_t(index)].offset = second;
        out.nodes[std::size_t(index)].count = 0;
        return index;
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

void build_flat_hierarchy(FlatHierarchy& hierarchy, const std::vector<PrimitiveBox>& boxes, int leaf_size) {
    hierarchy.nodes.clear();
    hierarchy.order.clear();
    const int count = int(boxes.size());
    if (count == 0) return;
    Builder builder{boxes, {}, hierarchy, std::max(leaf_size, 1)};
    builder.centres.resize(3 * std::size_t(count));
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            builder.centres[3 * std::size_t(i) + k] =
                0.5 * (double(boxes[std::size_t(i)].lo[k]) + double(boxes[std::size_t(i)].hi[k]));
    hierarchy.order.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) hierarchy.order[std::size_t(i)] = i;
    hierarchy.nodes.reserve(std::size_t(2 * (count / std::max(leaf_size, 1)) + 8));
    builder.build(0, count, 0);
    hierarchy.nodes.shrink_to_fit();
}

}  // namespace tracer
