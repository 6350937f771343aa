#pragma once
// The binary flat hierarchy collapsed into nodes of four or eight children, their boxes side by
// side (all low x, all low y, … of the children), so that one ray meets four boxes at a time in
// a handful of four-wide float instructions. The float test is widened until it can only accept more than
// the double slab test of the binary walk: it may visit a box the double test would skip, never
// the reverse, so a walk finds exactly what the binary walk finds. Rays the float test cannot
// bound (tiny or huge direction components, huge origins, non-finite values) take the double
// test on the same nodes. Children are visited nearest first with a fixed stack; a walk
// allocates nothing.

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "tracer/bounding/flat_hierarchy.h"
#include "tracer/core/memory.h"

// SSE2 is part of every x86-64; other targets (or a build given QUORVANE_WIDE_SSE=0) walk the
// same nodes with the double test alone.
#ifndef QUORVANE_WIDE_SSE
#if defined(__SSE2__) || defined(_M_X64)
#define QUORVANE_WIDE_SSE 1
#else
#define QUORVANE_WIDE_SSE 0
#endif
#endif
#if QUORVANE_WIDE_SSE
#include <emmintrin.h>
#endif

namespace tracer {

// Scenes' trees are walked in nodes of four children, meshes' in nodes of eight: a mesh's walk
// is a chain of node fetches, which wider nodes shorten; a scene of objects is small and its
// leaves dear, where testing eight boxes at a node costs more than the fetches it saves.
inline constexpr int kSceneChildren = 4;
inline constexpr int kMeshChildren = 8;
// Room of a walk's stack of children waiting, Width − 1 for each level: 85 levels of four-wide
// nodes, 73 of eight-wide ones (the collapse refuses deeper trees).
template <int Width>
inline constexpr int kWalkStack = 64 * Width;

template <int Width>
struct alignas(64) WideNodeOf {
    static_assert(Width % 4 == 0, "boxes are tested four at a time");
    // Rows: low x, low y, low z, high x, high y, high z; a column per child. An unused
    // child has the empty box (low +inf, high −inf), which no ray meets.
    float bounds[6][Width];
    // Inner child: index of its node. Leaf child: first entry of its run in the primitive order.
    std::int32_t child[Width];
    // Leaf child: primitives in its run (≥ 1); inner child: 0; unused: −1.
    std::int32_t count[Width];
};

template <int Width>
struct WideHierarchyOf {
    HugeVector<WideNodeOf<Width>> nodes;  // nodes[0] is the root; empty when the binary tree is
};

using WideNode = WideNodeOf<kSceneChildren>;
using WideHierarchy = WideHierarchyOf<kSceneChildren>;
using MeshWideHierarchy = WideHierarchyOf<kMeshChildren>;

// Collapses the binary tree into wide nodes (the leaf runs keep their places in the binary
// tree's `order`). Each node takes the two children of its binary node and opens the largest
// inner one among them until it has Width children or only leaves remain.
template <int Width>
void collapse_hierarchy(WideHierarchyOf<Width>& wide, const FlatHierarchy& binary);

// A float not below v (+inf beyond the float range): the smallest such for a v outside
// [1e-30, 3e38], within a few places of it otherwise.
float exact_float_at_or_above(double v);
inline float float_at_or_above(double v) {
    // One multiplication covers the rounding to float; the walk asks this for every ray.
    if (v > 1e-30 && v < 3e38) return float(v) * (1.0f + 0x1p-22f);
    return exact_float_at_or_above(v);
}

// A ray prepared for the walk.
struct WideRay {
    SlabRay slab;       // for the double test: set only when the ray is not `fast`
    bool fast = false;  // the float test bounds the double one for this ray
    int near_row[3], far_row[3];  // rows of the plane met first / last on each axis
    // The origin rounded to floats, the inverses as floats, and how far the entry and exit
    // depths are moved out to cover every rounding.
#if QUORVANE_WIDE_SSE
    __m128 origin[3], inverse[3], margin;
#else
    float origin[3], inverse[3], margin;
#endif
};

WideRay make_wide_ray(const Vector3& origin, const Vector3& direction);

namespace wide_detail {

// Scales that move a float depth by a few of its last places away from zero or towards it:
// one subtraction and two multiplications lose at most three half-places, and the double test
// allows 1e-9 of relative slack on top.
inline constexpr float kShrink = 1.0f - 0x1p-21f;
inline constexpr float kGrow = 1.0f + 0x1p-21f;
// Covers the double test's absolute slack of 1e-9 and the float's underflow; the ray's margin
// adds the rounding of its origin.
inline constexpr float kAbsolute = 2e-9f;

// Bit i set when child i may hold something at or before `bound`; entries[i] is then a
// depth not beyond the double test's entry depth.
template <int Width>
inline int test_children(const WideNodeOf<Width>& node, const WideRay& ray, double bound, float bound_f,
                         float entries[Width]) {
    int mask = 0;
#if QUORVANE_WIDE_SSE
    // The children's indices sit on the node's last cache line, wanted as soon as the boxes
    // are tested.
    for (int line = 64; line < int(sizeof(node)); line += 64)
        _mm_prefetch(reinterpret_cast<const char*>(&node) + line, _MM_HINT_T0);
    if (ray.fast) {
        const __m128 shrink = _mm_set1_ps(kShrink), grow = _mm_set1_ps(kGrow);
        const __m128 limit = _mm_set1_ps(bound_f);
        // An axis the ray runs parallel to has an infinite inverse: its depths are ±inf, the
        // verdict of the double test's huge inverse, or NaN (0 × inf) for an origin exactly on
        // a plane, which the operand order below leaves out (the second operand comes back
        // when one is NaN). Leaving out a plane only widens the span.
        for (int half = 0; half < Width; half += 4) {
            __m128 near = _mm_set1_ps(-std::numeric_limits<float>::infinity());
            __m128 far = _mm_set1_ps(std::numeric_limits<float>::infinity());
            for (int k = 0; k < 3; ++k) {
                near = _mm_max_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.bounds[ray.near_row[k]] + half), ray.origin[k]), ray.inverse[k]), near);
                far = _mm_min_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.bounds[ray.far_row[k]] + half), ray.origin[k]), ray.inverse[k]), far);
            }
            // Towards −inf for the entry, towards +inf for the exit, whatever their signs.
            near = _mm_sub_ps(_mm_min_ps(_mm_mul_ps(near, shrink), _mm_mul_ps(near, grow)), ray.margin);
            far = _mm_add_ps(_mm_max_ps(_mm_mul_ps(far, shrink), _mm_mul_ps(far, grow)), ray.margin);
            const __m128 meets = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(near, far), _mm_cmpge_ps(far, _mm_setzero_ps())),
                                            _mm_cmple_ps(near, limit));
            _mm_storeu_ps(entries + half, near);
            mask |= _mm_movemask_ps(meets) << half;
        }
        return mask;
    }
#else
    (void)bound_f;
#endif
    for (int i = 0; i < Width; ++i) {
        if (node.count[i] < 0) continue;
        const float lo[3] = {node.bounds[0][i], node.bounds[1][i], node.bounds[2][i]};
        const float hi[3] = {node.bounds[3][i], node.bounds[4][i], node.bounds[5][i]};
        double entry;
        if (slab_entry_within(lo, hi, ray.slab, bound, entry)) {
            // Rounded down, so that the stack's check against the bound stays conservative.
            constexpr double kLargest = std::numeric_limits<float>::max();
            float e;
            if (entry < -kLargest) {
                e = -std::numeric_limits<float>::infinity();
            } else if (entry > kLargest) {
                e = std::numeric_limits<float>::max();
            } else {
                e = float(entry);
                if (double(e) > entry) e = std::nextafter(e, -std::numeric_limits<float>::infinity());
            }
            entries[i] = e;
            mask |= 1 << i;
        }
    }
    return mask;
}

}  // namespace wide_detail

// Visits the leaf runs the ray meets nearest first, skipping every child it enters beyond
// `best`. leaf_run(first, count, best) tests the primitives order[first … first + count) and
// lowers best when it finds a nearer hit.
template <int Width, class LeafRun>
void walk_wide_hierarchy(const WideHierarchyOf<Width>& h, const WideRay& ray, double& best, LeafRun&& leaf_run) {
    if (h.nodes.empty()) return;
    struct Pending {
        std::int32_t child, count;
        float entry;
    };
    // Each node leaves at most Width − 1 children behind, and the collapse refuses a tree
    // deeper than this stack holds.
    Pending stack[kWalkStack<Width>];
    int top = 0;
    const WideNodeOf<Width>* nodes = h.nodes.data();
    double bound = entry_bound(best);
    float bound_f = float_at_or_above(bound);
    double bound_for = best;
    // Only a leaf lowers best, and most leaves do not.
    auto after_leaf = [&] {
        if (best == bound_for) return;
        bound_for = best;
        bound = entry_bound(best);
        bound_f = float_at_or_above(bound);
    };
    int current = 0;
    for (;;) {
        const WideNodeOf<Width>& node = nodes[current];
        alignas(16) float entries[Width];
        unsigned mask = unsigned(wide_detail::test_children(node, ray, bound, bound_f, entries));
        if (mask != 0) {
            // The nearest child met is taken next, the others wait on the stack, farthest
            // lowest (equal entries in slot order). One or two children met is the common case.
            int nearest = __builtin_ctz(mask);
            mask &= mask - 1;
            if (mask != 0) {
                int second = __builtin_ctz(mask);
                mask &= mask - 1;
                if (entries[second] < entries[nearest]) std::swap(nearest, second);
                if (mask == 0) {
                    stack[top++] = {node.child[second], node.count[second], entries[second]};
                } else {
                    // Three or more: sort the rest, farthest first.
                    int rest[Width - 1] = {second};
                    int n = 1;
                    while (mask != 0) {
                        int i = __builtin_ctz(mask);
                        mask &= mask - 1;
                        if (entries[i] < entries[nearest]) std::swap(i, nearest);
                        int j = n++;
                        while (j > 0 && entries[rest[j - 1]] > entries[i]) {
                            rest[j] = rest[j - 1];
                            --j;
                        }
                        rest[j] = i;
                    }
                    for (int j = n - 1; j >= 0; --j)
                        stack[top++] = {node.child[rest[j]], node.count[rest[j]], entries[rest[j]]};
                }
            }
            if (node.count[nearest] == 0) {
                current = node.child[nearest];
                continue;
            }
            leaf_run(node.child[nearest], node.count[nearest], best);
            after_leaf();
        }
        // Next pending child that may still hold something nearer than the best hit.
        for (;;) {
            if (top == 0) return;
            const Pending& p = stack[--top];
            if (p.entry > bound_f) continue;
            if (p.count > 0) {
                leaf_run(p.child, p.count, best);
                after_leaf();
                continue;
            }
            current = p.child;
            break;
        }
    }
}

}  // namespace tracer
