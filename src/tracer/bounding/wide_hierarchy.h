#pragma once
// The binary flat hierarchy collapsed into nodes of four or eight children, their boxes side by
// side (all low x, all low y, … of the children), so that one ray meets four boxes (eight with
// AVX2) in a handful of float instructions. The float test is widened until it can only accept
// more than the double slab test of the binary walk: it may visit a box the double test would
// skip, never the reverse, so a walk finds exactly what the binary walk finds. Rays the float
// test cannot bound (tiny or huge direction components, huge origins, non-finite values) take
// the double test on the same nodes. Children are visited nearest first with a fixed stack; a walk
// allocates nothing.

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "tracer/bounding/flat_hierarchy.h"
#include "tracer/core/memory.h"

// Without SSE2 (tracer/core/sse.h) the walk tests the same nodes with the double test alone.
#include "tracer/core/sse.h"
// Eight children tested at once with AVX2 where the processor has it (chosen as the program
// runs; the build itself asks for no more than SSE2). The second form of the walk is compiled
// under GCC's target pragma, which other compilers do not take.
#ifndef QUORVANE_WIDE_AVX2_BUILD
#if QUORVANE_WIDE_SSE && defined(__GNUC__) && !defined(__clang__) && \
    (defined(__x86_64__) || defined(__i386__))
#define QUORVANE_WIDE_AVX2_BUILD 1
#else
#define QUORVANE_WIDE_AVX2_BUILD 0
#endif
#endif
#if QUORVANE_WIDE_AVX2_BUILD
#include <immintrin.h>
#endif

namespace tracer {

// Meshes' trees and those of big scenes are walked in nodes of eight children, small scenes' in
// nodes of four: a walk through a big tree is a chain of node fetches, which wider nodes
// shorten; a small scene's tree is short and its leaves dear, where testing eight boxes at a
// node costs more than the fetches it saves.
inline constexpr int kNarrowWidth = 4;
inline constexpr int kBroadWidth = 8;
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

}  // namespace wide_detail

// The children's test and the walk, made twice: for plain SSE2 and, where the processor has
// it, for AVX2, which tests eight children in one go. The two give the same masks and depths.
namespace wide_sse {
#define QUORVANE_WIDE_AVX2 0
#include "tracer/bounding/wide_walk.inc"
#undef QUORVANE_WIDE_AVX2
}  // namespace wide_sse

#if QUORVANE_WIDE_AVX2_BUILD
#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide_avx2 {
#define QUORVANE_WIDE_AVX2 1
#include "tracer/bounding/wide_walk.inc"
#undef QUORVANE_WIDE_AVX2
}  // namespace wide_avx2
#pragma GCC pop_options

namespace wide_detail {
inline const bool g_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
}  // namespace wide_detail
#endif

// Visits the leaf runs the ray meets nearest first, skipping every child it enters beyond
// `best`. leaf_run(first, count, best) tests the primitives order[first … first + count) and
// lowers best when it finds a nearer hit.
template <int Width, class LeafRun>
void walk_wide_hierarchy(const WideHierarchyOf<Width>& h, const WideRay& ray, double& best, LeafRun&& leaf_run) {
#if QUORVANE_WIDE_AVX2_BUILD
    if constexpr (Width == 8) {
        if (wide_detail::g_avx2) {
            wide_avx2::walk(h, ray, best, leaf_run);
            return;
        }
    }
#endif
    wide_sse::walk(h, ray, best, leaf_run);
}

}  // namespace tracer
