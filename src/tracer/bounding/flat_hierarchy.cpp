#include "tracer/bounding/flat_hierarchy.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/core/parallel.h"

namespace tracer {

namespace {

constexpr int kBins = 16;
// Runs up to this long are binned without clearing every bin first.
constexpr int kShortRun = 24;
// Past this depth nodes split at the median, which keeps the walk's stack bounded.
constexpr int kMedianDepth = 40;
// Runs shorter than this are not worth a thread of their own.
constexpr int kParallelRun = 20000;
// In sets at least this big, runs up to kMidpointRun are not cut by the binned cost: they are
// sorted once along a curve through a grid over their centres and cut where the curve crosses
// the middle of a cell (or, when the grid cannot place them, at the middle of their centres'
// extent) until they fit a leaf. On big sets (fine meshes, crowds of objects) such lower levels
// cost a few per cent more node visits and a small part of the build. Small sets, where one
// badly placed cut costs most and the build is cheap anyway, bin all the way down.
constexpr int kMidpointSet = 65536;
constexpr int kMidpointRun = 4096;
// Longer runs of such sets take their cut from the binning of about this many of their items.
constexpr int kSamples = 1024;
// Runs up to this long are partitioned item by item.
constexpr int kShortPartition = 48;

// Each corner takes four floats, the last unused, so that a corner is stored in one go.
struct Bounds {
    float lo[4] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max(), 0.0f};
    float hi[4] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                   -std::numeric_limits<float>::max(), 0.0f};

    void grow(const float l[3], const float h[3]) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], l[k]);
            hi[k] = std::max(hi[k], h[k]);
        }
    }
    void grow(const Bounds& b) { grow(b.lo, b.hi); }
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
    // The bin of the binning from base at scale bins a unit that the centre falls in.
    int bin_of(int axis, double base, double scale) const {
        return std::clamp(int((centre(axis) - base) * scale), 0, kBins - 1);
    }
};
static_assert(sizeof(Item) == 32);

// Room for the nodes of a tree over n primitives: what leaves of a few primitives usually
// give, so that the array fits in memory the pool has at hand (every possible node, 2n − 1,
// would not); it grows in the rare case (leaves of one) that needs more.
std::size_t node_room(std::size_t n, int leaf_size) { return leaf_size > 1 ? n + n / 4 : 2 * n; }

// Nodes of one subtree, numbered from 0; `offset` of inner nodes is relative to the first.
// Leaf offsets name positions in the shared item run and need no fixing.
using NodeList = HugeVector<FlatNode>;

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

// Four lanes of box centres, 0.5 · lo + 0.5 · hi in float: halving is exact, so the one
// rounding of the sum gives the float nearest the true centre, as converting the double
// centre does.
__m128 centre_lanes(__m128 lo, __m128 hi) {
    const __m128 half = _mm_set1_ps(0.5f);
    return _mm_add_ps(_mm_mul_ps(lo, half), _mm_mul_ps(hi, half));
}

// The bounds that hold nothing yet, in four lanes.
__m128 empty_lo() { return _mm_set1_ps(std::numeric_limits<float>::max()); }
__m128 empty_hi() { return _mm_set1_ps(-std::numeric_limits<float>::max()); }

// The bounds of boxes and of their centres in four float lanes, grown as the scalar forms
// (std::min and std::max) grow them: the value first and the bound second, so that a NaN is
// never taken and a tie keeps the bound.
struct LaneBounds {
    __m128 box_lo = empty_lo(), box_hi = empty_hi(), centre_lo = empty_lo(), centre_hi = empty_hi();

    void take(__m128 lo, __m128 hi) {
        const __m128 c = centre_lanes(lo, hi);
        box_lo = _mm_min_ps(lo, box_lo);
        box_hi = _mm_max_ps(hi, box_hi);
        centre_lo = _mm_min_ps(c, centre_lo);
        centre_hi = _mm_max_ps(c, centre_hi);
    }
    // Takes the bounds of another set.
    void take(__m128 lo, __m128 hi, __m128 c_lo, __m128 c_hi) {
        box_lo = _mm_min_ps(lo, box_lo);
        box_hi = _mm_max_ps(hi, box_hi);
        centre_lo = _mm_min_ps(c_lo, centre_lo);
        centre_hi = _mm_max_ps(c_hi, centre_hi);
    }
    Run run(int begin, int end) const {
        Run r{begin, end, {}, {}};
        _mm_storeu_ps(r.boxes.lo, box_lo);
        _mm_storeu_ps(r.boxes.hi, box_hi);
        _mm_storeu_ps(r.centres.lo, centre_lo);
        _mm_storeu_ps(r.centres.hi, centre_hi);
        return r;
    }
};

struct Builder {
    Item* items;
    int leaf_size;
    int midpoint_run;  // runs up to this long split at the middle of their centres

    // A split into two runs, or a leaf when `leaf` is set.
    struct Split {
        bool leaf = true;
        Run left, right;
    };

    // The bins a binning filled, in bin order: empty ones change no bound and no count, so the
    // sweeps skip them. Bounds as four floats, the last lane unused.
    struct Bins {
        int used = 0;
        int bin[kBins];
        int count[kBins];
        __m128 box_lo[kBins], box_hi[kBins], centre_lo[kBins], centre_hi[kBins];
    };

    // Bounds::half_area of four-float bounds that hold something, the same operations in the
    // same order on two lanes at a time.
    static double half_area(__m128 lo, __m128 hi) {
        const __m128d cap = _mm_set1_pd(1e15);
        const __m128d dxy = _mm_min_pd(_mm_sub_pd(_mm_cvtps_pd(hi), _mm_cvtps_pd(lo)), cap);
        const __m128d dz = _mm_min_sd(_mm_sub_sd(_mm_cvtps_pd(_mm_movehl_ps(hi, hi)), _mm_cvtps_pd(_mm_movehl_ps(lo, lo))),
                                      cap);
        const double dx = _mm_cvtsd_f64(dxy), dy = _mm_cvtsd_f64(_mm_unpackhi_pd(dxy, dxy));
        const double z = _mm_cvtsd_f64(dz);
        return dx * (dy + z) + dy * z;
    }

    // Puts each item of the run in its bin by its centre on the axis and takes the bounds of
    // each bin's boxes and centres (centre_lanes; the bin itself is worked out in double).
    // Minimum and maximum are taken as the scalar forms (std::min and std::max) take them.
    // Items at even and odd places of a long run grow bounds of their own, merged at the end,
    // so that two items running into the same bin do not wait for each other: the least and
    // greatest of a set of floats do not depend on the order they are taken in (a NaN is never
    // taken, and boxes hold no −0 to tie with +0; a centre's zero may come out either way,
    // which no cut or bin tells apart). A short run sets a bin's bounds from its first item
    // instead of clearing every bin first.
    // With a step above 1 only every step-th item is taken (a sample of a long run).
    void bin_items(int begin, int end, int axis, double base, double scale, Bins& bins, int step = 1) const {
        struct Accumulators {
            __m128 box_lo[kBins], box_hi[kBins], centre_lo[kBins], centre_hi[kBins];
        };
        int count[kBins] = {};
        const __m128 none_lo = empty_lo(), none_hi = empty_hi();
        auto place = [&](Item& item, __m128& lo, __m128& hi, __m128& centre) {
            lo = _mm_loadu_ps(item.lo);
            hi = _mm_loadu_ps(item.hi);
            centre = centre_lanes(lo, hi);
            const int b = item.bin_of(axis, base, scale);
            item.bin = b;
            return b;
        };
        bins.used = 0;
        if (end - begin <= kShortRun && step == 1) {
            Accumulators a;
            unsigned filled = 0;  // bit b: bin b holds an item
            for (int i = begin; i < end; ++i) {
                __m128 lo, hi, centre;
                const int b = place(items[i], lo, hi, centre);
                // minps(a, b) gives b unless a < b: std::min(bound, value) with value first.
                const bool first = count[b]++ == 0;
                filled |= 1u << b;
                a.box_lo[b] = _mm_min_ps(lo, first ? none_lo : a.box_lo[b]);
                a.box_hi[b] = _mm_max_ps(hi, first ? none_hi : a.box_hi[b]);
                a.centre_lo[b] = _mm_min_ps(centre, first ? none_lo : a.centre_lo[b]);
                a.centre_hi[b] = _mm_max_ps(centre, first ? none_hi : a.centre_hi[b]);
            }
            for (unsigned rest = filled; rest != 0; rest &= rest - 1) {
                const int b = __builtin_ctz(rest);
                const int u = bins.used++;
                bins.bin[u] = b;
                bins.count[u] = count[b];
                bins.box_lo[u] = a.box_lo[b];
                bins.box_hi[u] = a.box_hi[b];
                bins.centre_lo[u] = a.centre_lo[b];
                bins.centre_hi[u] = a.centre_hi[b];
            }
            return;
        }
        Accumulators sets[2];
        for (Accumulators& a : sets) {
            for (int b = 0; b < kBins; ++b) {
                a.box_lo[b] = a.centre_lo[b] = none_lo;
                a.box_hi[b] = a.centre_hi[b] = none_hi;
            }
        }
        auto take = [&](Accumulators& a, Item& item) {
            __m128 lo, hi, centre;
            const int b = place(item, lo, hi, centre);
            a.box_lo[b] = _mm_min_ps(lo, a.box_lo[b]);
            a.box_hi[b] = _mm_max_ps(hi, a.box_hi[b]);
            a.centre_lo[b] = _mm_min_ps(centre, a.centre_lo[b]);
            a.centre_hi[b] = _mm_max_ps(centre, a.centre_hi[b]);
            ++count[b];
        };
        int i = begin;
        for (; i + step < end; i += 2 * step) {
            take(sets[0], items[i]);
            take(sets[1], items[i + step]);
        }
        if (i < end) take(sets[0], items[i]);
        for (int b = 0; b < kBins; ++b) {
            if (count[b] == 0) continue;
            const int u = bins.used++;
            bins.bin[u] = b;
            bins.count[u] = count[b];
            bins.box_lo[u] = _mm_min_ps(sets[1].box_lo[b], sets[0].box_lo[b]);
            bins.box_hi[u] = _mm_max_ps(sets[1].box_hi[b], sets[0].box_hi[b]);
            bins.centre_lo[u] = _mm_min_ps(sets[1].centre_lo[b], sets[0].centre_lo[b]);
            bins.centre_hi[u] = _mm_max_ps(sets[1].centre_hi[b], sets[0].centre_hi[b]);
        }
    }

    // Moves the items of bins below best_bin before `middle` (which their count puts there)
    // and the others after it, exactly as std::partition does (its k-th swap pairs the k-th
    // item from the left that belongs right with the k-th item from the right that belongs
    // left), but gathering the misplaced items a block at a time without a branch on each.
    void partition_at(int begin, int middle, int end, int best_bin) const {
        constexpr int kBlock = 256;
        int left_at[kBlock], right_at[kBlock];
        int l = begin, r = end;
        int left_found = 0, right_found = 0, left_used = 0, right_used = 0;
        for (;;) {
            if (left_used == left_found) {
                left_found = left_used = 0;
                for (; l < middle && left_found < kBlock; ++l) {
                    left_at[left_found] = l;
                    left_found += items[l].bin >= best_bin ? 1 : 0;
                }
            }
            if (right_used == right_found) {
                right_found = right_used = 0;
                while (r > middle && right_found < kBlock) {
                    --r;
                    right_at[right_found] = r;
                    right_found += items[r].bin < best_bin ? 1 : 0;
                }
            }
            // The two sides hold as many misplaced items each: when one has none left, neither has.
            if (left_used == left_found || right_used == right_found) return;
            const int pairs = std::min(left_found - left_used, right_found - right_used);
            for (int k = 0; k < pairs; ++k) std::swap(items[left_at[left_used + k]], items[right_at[right_used + k]]);
            left_used += pairs;
            right_used += pairs;
        }
    }

    // The cheapest cut of a binning by the surface-area cost, as the first filled bin on its
    // right; −1 when every item fell in one bin. A cut between filled bins u − 1 and u: the
    // cuts across the empty bins between them cost the same, and the first of them (right
    // after bin u − 1) is the one taken. Sweeps from both ends.
    static int best_cut(const Bins& bins, double& best_cost) {
        const int used = bins.used;
        double right_area[kBins];
        int right_count[kBins];
        __m128 acc_lo = empty_lo(), acc_hi = empty_hi();
        int count = 0;
        for (int u = used - 1; u > 0; --u) {
            acc_lo = _mm_min_ps(bins.box_lo[u], acc_lo);
            acc_hi = _mm_max_ps(bins.box_hi[u], acc_hi);
            count += bins.count[u];
            right_area[u] = half_area(acc_lo, acc_hi);
            right_count[u] = count;
        }
        __m128 left_lo = empty_lo(), left_hi = empty_hi();
        int left_count = 0;
        best_cost = std::numeric_limits<double>::max();
        int best = -1;
        for (int u = 1; u < used; ++u) {
            left_lo = _mm_min_ps(bins.box_lo[u - 1], left_lo);
            left_hi = _mm_max_ps(bins.box_hi[u - 1], left_hi);
            left_count += bins.count[u - 1];
            const double cost = left_count * half_area(left_lo, left_hi) + right_count[u] * right_area[u];
            if (cost < best_cost) {
                best_cost = cost;
                best = u;
            }
        }
        return best;
    }

    // The cut of a long run from the binning of an even sample of its items, at the border of
    // the bins on the centres' float scale: one partition and a pass for the bounds of each
    // side instead of binning every item. False (and nothing moved) when the sample falls in
    // one bin or every centre on one side.
    bool sampled_split(const Run& run, int axis, double base, double scale, Split& s) const {
        const int begin = run.begin, end = run.end, n = end - begin;
        Bins bins;
        bin_items(begin, end, axis, base, scale, bins, std::max(1, n / kSamples));
        double cost;
        const int best = best_cut(bins, cost);
        if (best < 0) return false;
        const float plane = float(base + (bins.bin[best - 1] + 1) / scale);
        const int middle = partition_by_plane(begin, end, axis, plane);
        if (middle == begin || middle == end) return false;
        s.leaf = false;
        s.left = bounds_of(begin, middle);
        s.right = bounds_of(middle, end);
        return true;
    }

    Split split(const Run& run, int depth) const {
        const int begin = run.begin, end = run.end;
        const int n = end - begin;
        if (n <= 1) return Split{};
        // In a big set a run that fits a leaf stays one, as along the curve (curve_node).
        if (midpoint_run > 0 && n <= leaf_size) return Split{};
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
        if (n == 2 && leaf_size >= 2) return split_pair(run, axis, base, scale);
        if (n <= midpoint_run) {
            Split s;
            if (midpoint_split(run, axis, s)) return s;
        }
        if (n > midpoint_run && midpoint_run > 0) {
            Split s;
            if (sampled_split(run, axis, base, scale, s)) return s;
        }
        Bins bins;
        bin_items(begin, end, axis, base, scale, bins);
        double best_cost;
        const int best = best_cut(bins, best_cost);
        const double leaf_cost = n * run.boxes.half_area();
        if (best < 0) return n > leaf_size ? median_split(begin, end, axis) : Split{};
        // A split pays for the extra box test of its node; a small set stays together when it
        // does not.
        if (n <= leaf_size && best_cost + run.boxes.half_area() >= leaf_cost) return Split{};
        int middle = begin;
        for (int u = 0; u < best; ++u) middle += bins.count[u];
        partition_at(begin, middle, end, bins.bin[best - 1] + 1);
        // Minimum and maximum do not depend on the order they are taken in, so the bins'
        // bounds are exactly the bounds of the two runs.
        LaneBounds side[2];
        for (int u = 0; u < bins.used; ++u)
            side[u < best ? 0 : 1].take(bins.box_lo[u], bins.box_hi[u], bins.centre_lo[u], bins.centre_hi[u]);
        Split s;
        s.leaf = false;
        s.left = side[0].run(begin, middle);
        s.right = side[1].run(middle, end);
        return s;
    }

    // split() of a pair (two items a leaf may hold), the commonest run by far: the same bins,
    // cost and order without the bin arrays. One bin holds both: no cut. Two: the one cut
    // between them, taken when the two boxes cost less than the pair's box.
    Split split_pair(const Run& run, int axis, double base, double scale) const {
        Item* pair = items + run.begin;
        int bin[2];
        for (int i = 0; i < 2; ++i) {
            bin[i] = pair[i].bin_of(axis, base, scale);
            pair[i].bin = bin[i];
        }
        if (bin[0] == bin[1]) return Split{};
        LaneBounds one[2];
        for (int i = 0; i < 2; ++i) one[i].take(_mm_loadu_ps(pair[i].lo), _mm_loadu_ps(pair[i].hi));
        const int left = bin[0] < bin[1] ? 0 : 1, right = 1 - left;
        const double cost = half_area(one[left].box_lo, one[left].box_hi) + half_area(one[right].box_lo, one[right].box_hi);
        const double area = run.boxes.half_area();
        if (cost + area >= 2 * area) return Split{};
        if (left == 1) std::swap(pair[0], pair[1]);
        Split s;
        s.leaf = false;
        s.left = one[left].run(run.begin, run.begin + 1);
        s.right = one[right].run(run.begin + 1, run.end);
        return s;
    }

    // Moves the items whose centre on the axis lies below `plane` (centre_lanes' float) before
    // the others and returns where the others start; nothing moves when all fall on one side.
    // The two ends are scanned a block at a time, each scan noting without a branch the items
    // that belong on the other side, and those found are swapped in pairs: one pass, the side
    // of an item decided once, the middle found where the scans meet.
    int partition_by_plane(int begin, int end, int axis, float plane) const {
        constexpr int kBlock = 256;
        int left_at[kBlock], right_at[kBlock];
        // lo + hi against twice the plane: halving is exact, so this is the comparison of the
        // centre but for sums beyond the float range (which go right) and subnormal halves.
        const float twice = 2.0f * plane;
        auto goes_right = [&](const Item& item) { return item.lo[axis] + item.hi[axis] < twice ? 0 : 1; };
        if (end - begin <= kShortPartition) {
            // A few items: the blocks would cost more than the branches they spare.
            int i = begin, j = end - 1;
            for (;;) {
                while (i <= j && !goes_right(items[i])) ++i;
                while (i <= j && goes_right(items[j])) --j;
                if (i >= j) return i;
                std::swap(items[i++], items[j--]);
            }
        }
        int l = begin, r = end;  // [l, r) not yet scanned
        int left_found = 0, right_found = 0, left_used = 0, right_used = 0;
        for (;;) {
            if (left_used == left_found) {
                left_found = left_used = 0;
                // The last stretch is shared with the right scan when it too starts afresh,
                // so that misplaced items pair up instead of going one by one at the end.
                const int rest = r - l;
                const int take = right_used == right_found && rest < 2 * kBlock ? (rest + 1) / 2 : kBlock;
#pragma GCC unroll 4
                for (const int stop = std::min(l + take, r); l < stop; ++l) {
                    left_at[left_found] = l;
                    left_found += goes_right(items[l]);
                }
            }
            if (right_used == right_found) {
                right_found = right_used = 0;
#pragma GCC unroll 4
                for (const int stop = std::max(r - kBlock, l); r > stop;) {
                    --r;
                    right_at[right_found] = r;
                    right_found += 1 - goes_right(items[r]);
                }
            }
            const int pairs = std::min(left_found - left_used, right_found - right_used);
            for (int k = 0; k < pairs; ++k) std::swap(items[left_at[left_used + k]], items[right_at[right_used + k]]);
            left_used += pairs;
            right_used += pairs;
            // Once everything is scanned, one side at most still holds misplaced items.
            if (l == r) break;
        }
        // Misplaced items left over on one side go to the border, the farthest from it first,
        // each swapped with the item next to the border on its own side.
        for (int k = left_found - 1; k >= left_used; --k) std::swap(items[left_at[k]], items[--l]);
        for (int k = right_found - 1; k >= right_used; --k) std::swap(items[right_at[k]], items[r++]);
        return left_used < left_found ? l : r;
    }

    // Splits the run at the middle of its centres' extent on the axis: the partition, and a
    // pass over each side for its bounds. False (and nothing moved) when every centre falls on
    // one side.
    bool midpoint_split(const Run& run, int axis, Split& s) const {
        const int begin = run.begin, end = run.end;
        const float mid = 0.5f * run.centres.lo[axis] + 0.5f * run.centres.hi[axis];
        const int middle = partition_by_plane(begin, end, axis, mid);
        if (middle == begin || middle == end) return false;
        s.leaf = false;
        s.left = bounds_of(begin, middle);
        s.right = bounds_of(middle, end);
        return true;
    }

    // The run of items [begin, end) with its bounds.
    Run bounds_of(int begin, int end) const {
        LaneBounds bounds;
#pragma GCC unroll 4
        for (int i = begin; i < end; ++i) bounds.take(_mm_loadu_ps(items[i].lo), _mm_loadu_ps(items[i].hi));
        return bounds.run(begin, end);
    }

    Split median_split(int begin, int end, int axis) const {
        const int middle = begin + (end - begin) / 2;
        std::nth_element(items + begin, items + middle, items + end, [axis](const Item& a, const Item& b) {
            const double ca = a.centre(axis), cb = b.centre(axis);
            return ca < cb || (ca == cb && a.index < b.index);
        });
        Split s;
        s.leaf = false;
        s.left = bounds_of(begin, middle);
        s.right = bounds_of(middle, end);
        return s;
    }

    // A place on the curve that visits the cells of a grid over the run's centres in order:
    // the bits of the three cell coordinates interleaved, x highest.
    struct CurveKey {
        std::uint32_t code;
        std::uint32_t item;  // from the run's first
    };

    // Spreads the ten low bits of v two places apart.
    static std::uint32_t spread_bits(std::uint32_t v) {
        v &= 0x3ff;
        v = (v | (v << 16)) & 0x030000ff;
        v = (v | (v << 8)) & 0x0300f00f;
        v = (v | (v << 4)) & 0x030c30c3;
        v = (v | (v << 2)) & 0x09249249;
        return v;
    }

    // The widest extent of the run's centres on one axis when the curve's grid can cover them
    // (finite and above zero), 0 otherwise.
    static double curve_extent(const Run& run) {
        double widest = 0.0;
        for (int k = 0; k < 3; ++k) {
            if (!(std::fabs(run.centres.lo[k]) <= std::numeric_limits<float>::max()) ||
                !(std::fabs(run.centres.hi[k]) <= std::numeric_limits<float>::max()))
                return 0.0;
            widest = std::max(widest, double(run.centres.hi[k]) - run.centres.lo[k]);
        }
        return widest;
    }

    // The subtree over a short run of a big set, without a pass over the run for each level:
    // the items are sorted once along the curve (the grid's cells are cubes, so the cuts fall
    // across the longest side first) and each node is cut where its items' codes first differ,
    // which is the middle of its cell on one axis; boxes are gathered on the way back up.
    // `widest` is the run's curve_extent().
    void build_along_curve(NodeList& nodes, int base, const Run& run, int depth, double widest) const {
        const int n = run.end - run.begin;
        const double scale = 1024.0 / widest;
        // Room kept from one run to the next of the thread's build: a block of this size each
        // time would be mapped and unmapped anew.
        thread_local std::vector<CurveKey> keys;
        thread_local std::vector<Item> moved;
        if (keys.size() < 2 * std::size_t(n)) keys.resize(2 * std::size_t(n));
        if (moved.size() < std::size_t(n)) moved.resize(std::size_t(n));
        CurveKey* const sorted = keys.data();
        CurveKey* const spare = sorted + n;
        int counts[3][1024] = {};
        for (int i = 0; i < n; ++i) {
            const Item& item = items[run.begin + i];
            std::uint32_t code = 0;
            for (int k = 0; k < 3; ++k) {
                // A NaN centre goes to the first cell.
                const double v = (item.centre(k) - double(run.centres.lo[k])) * scale;
                const std::uint32_t cell = v > 0.0 ? (v < 1023.0 ? std::uint32_t(v) : 1023u) : 0u;
                code |= spread_bits(cell) << (2 - k);
            }
            spare[i] = {code, std::uint32_t(i)};
            for (int d = 0; d < 3; ++d) ++counts[d][(code >> (10 * d)) & 0x3ff];
        }
        // Ten bits at a time from the lowest, each pass keeping the order of equal digits: equal
        // codes stay in the run's order.
        CurveKey* from = spare;
        CurveKey* to = sorted;
        for (int d = 0; d < 3; ++d) {
            int at = 0;
            for (int& c : counts[d]) {
                const int here = c;
                c = at;
                at += here;
            }
            for (int i = 0; i < n; ++i) to[counts[d][(from[i].code >> (10 * d)) & 0x3ff]++] = from[i];
            std::swap(from, to);
        }
        const CurveKey* order = from;
        for (int i = 0; i < n; ++i) moved[std::size_t(i)] = items[run.begin + int(order[i].item)];
        std::copy(moved.begin(), moved.begin() + n, items + run.begin);
        curve_node(nodes, base, order, run.begin, run.begin, run.end, depth);
    }

    // The box of items [begin, end).
    struct BoxLanes {
        __m128 lo = empty_lo(), hi = empty_hi();
        void take(__m128 l, __m128 h) {
            lo = _mm_min_ps(l, lo);
            hi = _mm_max_ps(h, hi);
        }
    };
    BoxLanes box_of_items(int begin, int end) const {
        BoxLanes box;
        for (int i = begin; i < end; ++i) box.take(_mm_loadu_ps(items[i].lo), _mm_loadu_ps(items[i].hi));
        return box;
    }

    // Appends the node over items [begin, end) (sorted along the curve, the code of item i at
    // keys[i − first]) and its subtree; returns its box.
    BoxLanes curve_node(NodeList& nodes, int base, const CurveKey* keys, int first, int begin, int end,
                        int depth) const {
        const int n = end - begin;
        auto code = [&](int i) { return keys[i - first].code; };
        // A run that fits a leaf stays one. Under nodes of eight a split of a few triangles
        // saves the walk a triangle test or two, and costs a node and a child's slot: split
        // where the surface-area cost said so, trees of big meshes came out two thirds bigger
        // and took a quarter longer to build.
        int middle = -1;
        if (n > leaf_size) {
            const std::uint32_t differ = code(begin) ^ code(end - 1);
            if (depth >= kMedianDepth || differ == 0) {
                // Deep down, or a cell the grid cannot cut: halves, which keeps the depth bounded.
                middle = begin + n / 2;
            } else {
                // The codes share every bit above the highest that differs, so the items with
                // that bit set follow those without.
                const std::uint32_t bit = std::uint32_t(1) << (31 - std::countl_zero(differ));
                int lo = begin + 1, hi = end - 1;
                while (lo < hi) {
                    const int mid = lo + (hi - lo) / 2;
                    if (code(mid) & bit)
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                middle = lo;
            }
        }
        const std::size_t index = nodes.size();
        nodes.push_back(FlatNode{});
        BoxLanes box;
        if (middle < 0) {
            box = box_of_items(begin, end);
            nodes[index].offset = begin;
            nodes[index].count = n;
        } else {
            const BoxLanes left = curve_node(nodes, base, keys, first, begin, middle, depth + 1);
            nodes[index].offset = base + int(nodes.size());
            nodes[index].count = 0;
            const BoxLanes right = curve_node(nodes, base, keys, first, middle, end, depth + 1);
            box.lo = _mm_min_ps(right.lo, left.lo);
            box.hi = _mm_max_ps(right.hi, left.hi);
        }
        alignas(16) float lo[4], hi[4];
        _mm_store_ps(lo, box.lo);
        _mm_store_ps(hi, box.hi);
        for (int k = 0; k < 3; ++k) {
            nodes[index].lo[k] = lo[k];
            nodes[index].hi[k] = hi[k];
        }
        return box;
    }

    // Appends the subtree over the run to `nodes` in depth-first order; offsets of inner
    // nodes count from base (the position of nodes[0] in the finished array).
    void build(NodeList& nodes, int base, const Run& run, int depth) const {
        if (run.end - run.begin <= midpoint_run && run.end - run.begin > 2) {
            if (const double widest = curve_extent(run); widest > 0.0) {
                build_along_curve(nodes, base, run, depth, widest);
                return;
            }
        }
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

    // The same tree as build(): while levels remain, the right subtree of a split is built
    // beside this thread into an array of its own while this thread appends the left one to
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
        run_side_by_side(
            true, [&] { build_parallel(nodes, s.left, depth + 1, levels - 1); },
            [&] {
                reserve_advised(right_nodes, node_room(std::size_t(s.right.end - s.right.begin), leaf_size));
                build_parallel(right_nodes, s.right, depth + 1, levels - 1);
            });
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

}  // namespace

// Per axis, in two double lanes (the low side in the first, the high side in the second), the
// operations of
//     margin = 1e-6 · std::max(|lo|, |hi|) + 1e-9
//     lo' = round_down(lo − margin), hi' = round_up(hi + margin)
// in the same order, so the same floats: a mesh's build takes one box a triangle.
PrimitiveBox widened_box(const Vector3& lo, const Vector3& hi) {
    PrimitiveBox box;
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d outwards = _mm_set_pd(1.0, -1.0);
    const __m128i negate_low = _mm_setr_epi32(-1, 0, 0, 0);
    const __m128i one = _mm_set1_epi32(1);
    for (int k = 0; k < 3; ++k) {
        const __m128d sides = _mm_set_pd(hi[k], lo[k]);
        const __m128d size = _mm_and_pd(sides, magnitude);
        // maxsd(|hi|, |lo|) is std::max(|lo|, |hi|), NaNs included.
        __m128d margin = _mm_max_sd(_mm_unpackhi_pd(size, size), size);
        margin = _mm_add_sd(_mm_mul_sd(margin, _mm_set_sd(1e-6)), _mm_set_sd(1e-9));
        const __m128d moved = _mm_add_pd(sides, _mm_mul_pd(_mm_unpacklo_pd(margin, margin), outwards));
        const __m128 nearest = _mm_cvtpd_ps(moved);
        const __m128d back = _mm_cvtps_pd(nearest);
        // The low side steps down where its nearest float lies above it, the high side up
        // where its nearest float lies below it; a step moves the bits away from zero
        // (+1 for a positive float) going up, towards it going down.
        const __m128d beyond = _mm_move_sd(_mm_cmplt_pd(back, moved), _mm_cmpgt_pd(back, moved));
        const __m128i step_mask = _mm_shuffle_epi32(_mm_castpd_si128(beyond), _MM_SHUFFLE(3, 3, 2, 0));
        const __m128i bits = _mm_castps_si128(nearest);
        const __m128i away_from_zero = _mm_or_si128(_mm_srai_epi32(bits, 31), one);
        const __m128i step = _mm_and_si128(away_from_zero, step_mask);
        const __m128i stepped = _mm_add_epi32(bits, _mm_sub_epi32(_mm_xor_si128(step, negate_low), negate_low));
        alignas(16) float out[4];
        _mm_store_ps(out, _mm_castsi128_ps(stepped));
        box.lo[k] = out[0];
        box.hi[k] = out[1];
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
    build_flat_hierarchy(
        hierarchy, count,
        [&box_of](int begin, int end, PrimitiveBox* boxes) {
            for (int i = begin; i < end; ++i) boxes[i - begin] = box_of(i);
        },
        leaf_size, workers);
}

void build_flat_hierarchy(FlatHierarchy& hierarchy, int count, const PrimitiveBoxes& boxes_of, int leaf_size,
                          int workers) {
    hierarchy.nodes.clear();
    hierarchy.order.clear();
    if (count <= 0) return;
    workers = std::clamp(workers, 1, 64);
    // Made first, though written last: it outlives the items and the nodes, and made after
    // them it would sit between the room the items leave and the room the nodes leave, where
    // a mesh's wide nodes and then its leaf records go, and split it.
    hierarchy.order.resize(std::size_t(count));
    // Left unset until the chunks write every field, so that each worker takes the first touch
    // of its own pages.
    const std::unique_ptr<Item[], decltype(&free_huge)> items(
        static_cast<Item*>(allocate_huge(std::size_t(count) * sizeof(Item))), &free_huge);
    if (items == nullptr) throw std::bad_alloc();
    // The bounds of the whole set are gathered chunk by chunk, as the items are made: least
    // and greatest do not depend on the order they are taken in.
    Run all{0, count, {}, {}};
    std::mutex merge;
    for_each_chunk(std::size_t(count), workers, kParallelRun / 2, [&](std::size_t begin, std::size_t end) {
        constexpr int kStretch = 256;
        // One box more than a stretch: the load of a last box's upper corner reads a float
        // past it.
        PrimitiveBox boxes[kStretch + 1] = {};
        const __m128 zero = _mm_setzero_ps();
        LaneBounds bounds;
        for (int first = int(begin); first < int(end); first += kStretch) {
            const int last = std::min(first + kStretch, int(end));
            boxes_of(first, last, boxes);
            for (int i = first; i < last; ++i) {
                const PrimitiveBox& box = boxes[i - first];
                // A side at −0 is taken as +0 (adding +0 does that and nothing else), so that
                // no two bounds tie with different bits.
                const __m128 lo = _mm_add_ps(_mm_loadu_ps(box.lo), zero);
                const __m128 hi = _mm_add_ps(_mm_loadu_ps(box.hi), zero);
                Item& item = items[std::size_t(i)];
                _mm_storeu_ps(item.lo, lo);
                _mm_storeu_ps(item.hi, hi);
                item.index = i;
                item.bin = 0;
                bounds.take(lo, hi);
            }
        }
        const Run part = bounds.run(int(begin), int(end));
        const std::lock_guard<std::mutex> lock(merge);
        all.boxes.grow(part.boxes);
        all.centres.grow(part.centres);
    });
    const Builder builder{items.get(), std::max(leaf_size, 1), count >= kMidpointSet ? kMidpointRun : 0};
    // Splitting the work pays only on big sets; the tree is the same either way.
    int levels = 0;
    for (int w = workers; w > 1 && count >> (levels + 1) >= kParallelRun; w = (w + 1) / 2) ++levels;
    reserve_advised(hierarchy.nodes, node_room(std::size_t(count), leaf_size));
    builder.build_parallel(hierarchy.nodes, all, 0, levels);
    for_each_chunk(std::size_t(count), workers, kParallelRun / 2, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) hierarchy.order[i] = items[i].index;
    });
}

}  // namespace tracer
