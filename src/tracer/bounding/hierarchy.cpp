#include "tracer/bounding/hierarchy.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "tracer/bounding/priority_queue.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace tracer {

namespace {

double far_side(const BoundingBox& box, int axis) {
    return double(box.corner[axis]) + double(box.lengths[axis]);
}

// The working array of a build: the elements, then each pass's groups appended behind them.
// A copy of every entry's box runs alongside, so the sweeps read contiguous memory instead of
// chasing node pointers.
struct HierarchyBuild {
    BoundingNode** nodes = nullptr;
    int size = 0;
    int capacity = 0;
    std::vector<BoundingBox> boxes;
    // Scratch kept for the whole build.
    std::vector<double> left_area;
    std::vector<double> right_area;
    std::vector<std::pair<double, int>> keyed;
    std::vector<BoundingNode*> sorted_nodes;
    std::vector<BoundingBox> sorted_boxes;
};

// A running union of boxes in doubles, for the cost sweeps.
struct Bounds {
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    void add(const BoundingBox& box) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], double(box.corner[k]));
            hi[k] = std::max(hi[k], far_side(box, k));
        }
    }
    double half_area() const {
        const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        return dx * (dy + dz) + dy * dz;
    }
};

void append_node(HierarchyBuild& build, BoundingNode* node) {
    if (build.size >= build.capacity) {
        build.capacity = build.size + build.size / 2;
        debug_message("Reallocing Finite to %d\n", build.capacity);
        build.nodes = static_cast<BoundingNode**>(tracer_realloc(
            build.nodes, std::size_t(build.capacity) * sizeof(BoundingNode*), "bounding boxes"));
    }
    build.nodes[build.size++] = node;
    build.boxes.push_back(node->box);
}

// Spread per axis: from the smallest corner to the corner of the box reaching furthest.
int choose_split_axis(const BoundingBox* boxes, int count) {
    double spread[3];
    for (int axis = 0; axis < 3; ++axis) {
        double lo = boxes[0].corner[axis];
        double furthest = far_side(boxes[0], axis);
        double hi = boxes[0].corner[axis];
        for (int i = 1; i < count; ++i) {
            const BoundingBox& box = boxes[i];
            lo = std::min(lo, double(box.corner[axis]));
            if (far_side(box, axis) > furthest) {
                furthest = far_side(box, axis);
                hi = box.corner[axis];
            }
        }
        spread[axis] = hi - lo;
    }
    if (spread[2] > spread[0] && spread[2] > spread[1]) return 2;
    if (spread[1] > spread[0]) return 1;
    return 0;
}

// Sorts the slice on precomputed keys; equal centres keep their order (the position breaks
// ties).
void sort_by_centre(HierarchyBuild& build, int start, int count, int axis) {
    BoundingNode** nodes = build.nodes + start;
    BoundingBox* boxes = build.boxes.data() + start;
    auto& keyed = build.keyed;
    keyed.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        keyed[std::size_t(i)] = {2.0 * boxes[i].corner[axis] + boxes[i].lengths[axis], i};
    // A half split along the axis its parent was sorted on is in order already.
    if (std::is_sorted(keyed.begin(), keyed.end())) return;
    std::sort(keyed.begin(), keyed.end());
    build.sorted_nodes.resize(std::size_t(count));
    build.sorted_boxes.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int from = keyed[std::size_t(i)].second;
        build.sorted_nodes[std::size_t(i)] = nodes[from];
        build.sorted_boxes[std::size_t(i)] = boxes[from];
    }
    std::copy(build.sorted_nodes.begin(), build.sorted_nodes.end(), nodes);
    std::copy(build.sorted_boxes.begin(), build.sorted_boxes.end(), boxes);
}

// The split after position k (relative to the slice) of the lowest cost, or −1 when no
// split costs less than keeping the slice together.
int choose_split(HierarchyBuild& build, const BoundingBox* boxes, int n) {
    std::vector<double>& left = build.left_area;
    std::vector<double>& right = build.right_area;
    left.resize(std::size_t(n));
    right.resize(std::size_t(n));
    Bounds united;
    for (int i = 0; i < n; ++i) {
        united.add(boxes[i]);
        left[std::size_t(i)] = united.half_area();
    }
    united = Bounds{};
    for (int i = n - 1; i >= 0; --i) {
        united.add(boxes[i]);
        right[std::size_t(i)] = united.half_area();
    }
    double best = double(n - 3) * left[std::size_t(n - 1)];
    int split = -1;
    for (int k = 0; k + 1 < n; ++k) {
        const double cost =
            double(k + 1) * left[std::size_t(k)] + double(n - k - 1) * right[std::size_t(k + 1)];
        if (cost < best) {
            best = cost;
            split = k;
        }
    }
    return split;
}

void make_group(HierarchyBuild& build, int start, int end) {
    const int n = end - start;
    BoundingNode* group = tracer_new<BoundingNode>("bounding box node");
    group->entries = static_cast<BoundingNode**>(
        tracer_alloc(std::size_t(n) * sizeof(BoundingNode*), "bounding box node"));
    group->entry_count = std::uint16_t(n);
    Bounds united;
    for (int i = 0; i < n; ++i) {
        group->entries[i] = build.nodes[start + i];
        united.add(build.boxes[std::size_t(start + i)]);
    }
    set_box_bounds(group->box, {united.lo[0], united.lo[1], united.lo[2]},
                   {united.hi[0], united.hi[1], united.hi[2]});
    append_node(build, group);
}

// A group's entry count is 16 bits wide; a slice too big for one group is halved even when
// no split pays.
constexpr int kMaxGroupEntries = 0xFFFF;

// Partitions [start, end) of the working array into groups appended behind it. The slices
// are worked through with an explicit stack, left before right, which makes the same groups
// in the same order as a recursion would without its depth.
void partition(HierarchyBuild& build, int start, int end) {
    struct Slice {
        int start, end;
    };
    std::vector<Slice> pending{{start, end}};
    while (!pending.empty()) {
        const Slice slice = pending.back();
        pending.pop_back();
        const int n = slice.end - slice.start;
        sort_by_centre(build, slice.start, n,
                       choose_split_axis(build.boxes.data() + slice.start, n));
        int split = n > 4 ? choose_split(build, build.boxes.data() + slice.start, n) : -1;
        if (split < 0 && n > kMaxGroupEntries) split = n / 2 - 1;
        if (split >= 0) {
            const int middle = slice.start + split + 1;
            pending.push_back({middle, slice.end});
            pending.push_back({slice.start, middle});
        } else {
            make_group(build, slice.start, slice.end);
        }
    }
}

}  // namespace

BoundingNode* create_leaf_node(const BoundingBox& box, void* element) {
    BoundingNode* leaf = tracer_new<BoundingNode>("bounding box node");
    leaf->box = box;
    leaf->element = element;
    return leaf;
}

void build_hierarchy(BoundingNode*& root, BoundingNode* const* elements, int count) {
    root = nullptr;
    if (count <= 0) return;
    HierarchyBuild build;
    build.capacity = 2 * count;
    build.nodes = static_cast<BoundingNode**>(
        tracer_alloc(std::size_t(build.capacity) * sizeof(BoundingNode*), "bounding boxes"));
    build.boxes.reserve(std::size_t(build.capacity));
    for (int i = 0; i < count; ++i) {
        build.nodes[i] = elements[i];
        build.boxes.push_back(elements[i]->box);
    }
    build.size = count;

    // Each pass groups the previous pass's groups; the pass that makes one group found the root.
    int level_start = 0, level_end = count;
    for (;;) {
        partition(build, level_start, level_end);
        if (build.size - level_end == 1) break;
        level_start = level_end;
        level_end = build.size;
    }
    root = build.nodes[build.size - 1];
    tracer_free(build.nodes);
}

void destroy_hierarchy(BoundingNode* node) {
    if (node == nullptr) return;
    std::vector<BoundingNode*> pending{node};
    while (!pending.empty()) {
        BoundingNode* current = pending.back();
        pending.pop_back();
        if (current->entry_count > 0) {
            pending.insert(pending.end(), current->entries,
                           current->entries + current->entry_count);
            tracer_free(current->entries);
        }
        tracer_free(current);
    }
}

PreparedRay prepare_ray(const Vector3& origin, const Vector3& direction) {
    PreparedRay ray;
    ray.origin = origin;
    for (int k = 0; k < 3; ++k) {
        ray.nonzero[k] = direction[k] != 0.0;
        ray.positive[k] = direction[k] > 0.0;
        ray.inverse_direction[k] = ray.nonzero[k] ? 1.0 / direction[k] : 0.0;
    }
    return ray;
}

void ray_box_entry(PriorityQueue* queue, BoundingNode* node, const BoundingBox& box,
                   const PreparedRay& ray) {
    double entry = -DBL_MAX, exit = DBL_MAX;
    for (int k = 0; k < 3; ++k) {
        const double lo = box.corner[k];
        const double hi = far_side(box, k);
        const double o = ray.origin[k];
        if (ray.nonzero[k]) {
            const double inverse = ray.inverse_direction[k];
            const double near = ((ray.positive[k] ? lo : hi) - o) * inverse;
            const double far = ((ray.positive[k] ? hi : lo) - o) * inverse;
            if (near > entry) entry = near;
            if (far < exit) exit = far;
        } else if (o < lo || o > hi) {
            return;
        }
    }
    if (entry > exit || exit < kEpsilon) return;
    queue_insert(queue, entry, node);
}

}  // namespace tracer
