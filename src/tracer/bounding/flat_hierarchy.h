#pragma once
// A bounding volume hierarchy kept in one flat array: nodes in depth-first order, the first
// child right after its parent, leaves naming a run of primitives. Built with a binned
// surface-area heuristic, then collapsed into wide nodes for walking (wide_hierarchy.h);
// the slab test here is the exact one those walks fall back on and are checked against.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tracer/bounding/bounding_box.h"
#include "tracer/core/memory.h"
#include "tracer/math/vector.h"

namespace tracer {

struct FlatNode {
    float lo[3];
    std::int32_t offset;  // leaf: first entry of its run in `order`; inner: index of the second child
    float hi[3];
    std::int32_t count;  // leaf: primitives in its run (≥ 1); inner: 0
};

struct FlatHierarchy {
    HugeVector<FlatNode> nodes;  // empty when built over no primitives
    HugeVector<int> order;        // primitive indices, leaf runs one after the other
};

// Bounds of one primitive as the builder takes them.
struct PrimitiveBox {
    float lo[3];
    float hi[3];
};

// The box of [lo, hi] widened by a hair of its size (and never less than 1e-9), so that a hit
// exactly on a face still lies inside after the slab test's rounding.
PrimitiveBox widened_box(const Vector3& lo, const Vector3& hi);
PrimitiveBox widened_box(const BoundingBox& box);

// Builds the hierarchy over the boxes; a leaf holds at most leaf_size primitives unless they
// cannot be told apart.
void build_flat_hierarchy(FlatHierarchy& hierarchy, const std::vector<PrimitiveBox>& boxes, int leaf_size,
                          int workers = 1);
// The same over `count` primitives whose boxes box_of(i) gives, taken in chunks on the workers
// (box_of is called from several threads at once).
void build_flat_hierarchy(FlatHierarchy& hierarchy, int count, const std::function<PrimitiveBox(int)>& box_of,
                          int leaf_size, int workers = 1);
// The same with the boxes of primitives [begin, end) written by boxes_of(begin, end, boxes) to
// boxes[0 … end − begin), a stretch of at most a few hundred at a time.
using PrimitiveBoxes = std::function<void(int begin, int end, PrimitiveBox* boxes)>;
void build_flat_hierarchy(FlatHierarchy& hierarchy, int count, const PrimitiveBoxes& boxes_of, int leaf_size,
                          int workers = 1);

// A ray prepared for slab tests: a zero direction component gets a huge inverse, so the slab
// test of that axis reduces to whether the origin lies between the planes. The sign of each
// inverse says which plane of an axis the ray meets first.
struct SlabRay {
    double origin[3];
    double inverse[3];
    bool negative[3];
};

inline SlabRay make_slab_ray(const Vector3& origin, const Vector3& direction) {
    SlabRay r;
    for (int k = 0; k < 3; ++k) {
        r.origin[k] = origin[k];
        r.inverse[k] = direction[k] != 0.0 ? 1.0 / direction[k] : std::copysign(1e300, direction[k]);
        r.negative[k] = std::signbit(r.inverse[k]);
    }
    return r;
}

// The depths are computed in double from float boxes; comparing them with a hit depth allows
// for the rounding of both.
inline double depth_slack(double depth) { return 1e-9 * (1.0 + std::fabs(depth)); }

// The farthest entry depth a box may have and still hold a hit at `limit`.
inline double entry_bound(double limit) { return limit + depth_slack(limit); }

// Entry depth of the ray into the box when it meets it at or before `bound` (an entry_bound)
// and not behind the origin (allowing for rounding); false otherwise.
inline bool slab_entry_within(const float lo[3], const float hi[3], const SlabRay& r, double bound, double& entry) {
    double near = -1e300, far = 1e300;
    for (int k = 0; k < 3; ++k) {
        // lo ≤ hi, so the plane met first follows from the sign alone.
        const float first = r.negative[k] ? hi[k] : lo[k];
        const float last = r.negative[k] ? lo[k] : hi[k];
        const double t1 = (double(first) - r.origin[k]) * r.inverse[k];
        const double t2 = (double(last) - r.origin[k]) * r.inverse[k];
        near = t1 > near ? t1 : near;
        far = t2 < far ? t2 : far;
    }
    if (near > far + depth_slack(far) || far < 0.0 || near > bound) return false;
    entry = near;
    return true;
}

// Entry depth of the ray into the box when it meets it within [0, limit] (allowing for
// rounding); false otherwise.
inline bool slab_entry(const float lo[3], const float hi[3], const SlabRay& r, double limit, double& entry) {
    return slab_entry_within(lo, hi, r, entry_bound(limit), entry);
}

}  // namespace tracer
