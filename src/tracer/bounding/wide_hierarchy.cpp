#include "tracer/bounding/wide_hierarchy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace tracer {

namespace {

double half_area(const FlatNode& node) {
    const double dx = std::min(double(node.hi[0]) - node.lo[0], 1e15),
                 dy = std::min(double(node.hi[1]) - node.lo[1], 1e15),
                 dz = std::min(double(node.hi[2]) - node.lo[2], 1e15);
    return dx * (dy + dz) + dy * dz;
}

template <int Width>
struct Collapser {
    const FlatHierarchy& binary;
    WideHierarchyOf<Width>& wide;
    int deepest = 0;

    // Makes the wide node for the binary node `index` (an inner one, or the root leaf) and
    // returns its position.
    int collapse(int index, int depth) {
        deepest = std::max(deepest, depth);
        const FlatNode* nodes = binary.nodes.data();
        int children[Width];
        // The half area of each inner child, worked out once; −1 marks a leaf.
        double area[Width];
        int n = 0;
        auto add = [&](int child) {
            children[n] = child;
            area[n] = nodes[child].count > 0 ? -1.0 : half_area(nodes[child]);
            ++n;
        };
        if (nodes[index].count > 0) {
            add(index);
        } else {
            add(index + 1);
            add(nodes[index].offset);
        }
        while (n < Width) {
            // The first of the largest, as a sweep taking only greater areas finds it.
            int widest = -1;
            double widest_area = -1.0;
            for (int i = 0; i < n; ++i) {
                if (area[i] > widest_area) {
                    widest_area = area[i];
                    widest = i;
                }
            }
            if (widest < 0) break;
            const int opened = children[widest];
            children[widest] = opened + 1;
            area[widest] = nodes[opened + 1].count > 0 ? -1.0 : half_area(nodes[opened + 1]);
            add(nodes[opened].offset);
        }
        // The node is made here and stored once its inner children have their places (the
        // array may move meanwhile); unused columns keep the empty box.
        WideNodeOf<Width> w;
        for (int i = 0; i < Width; ++i) {
            for (int k = 0; k < 3; ++k) {
                w.bounds[k][i] = std::numeric_limits<float>::infinity();
                w.bounds[3 + k][i] = -std::numeric_limits<float>::infinity();
            }
            w.child[i] = 0;
            w.count[i] = -1;
        }
        const int position = int(wide.nodes.size());
        wide.nodes.push_back(w);
        for (int i = 0; i < n; ++i) {
            const FlatNode& c = nodes[children[i]];
            for (int k = 0; k < 3; ++k) {
                w.bounds[k][i] = c.lo[k];
                w.bounds[3 + k][i] = c.hi[k];
            }
            w.child[i] = c.count > 0 ? c.offset : collapse(children[i], depth + 1);
            w.count[i] = c.count;
        }
        wide.nodes[std::size_t(position)] = w;
        return position;
    }
};

// For |v| within the float range; without the library's nextafter, as the walk calls this
// after every leaf.
float rounded_up(double v) {
    const float f = float(v);
    if (!(double(f) < v)) return f;
    if (f == 0.0f) return std::numeric_limits<float>::denorm_min();
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? bits + 1 : bits - 1);
}

}  // namespace

template <int Width>
void collapse_hierarchy(WideHierarchyOf<Width>& wide, const FlatHierarchy& binary) {
    wide.nodes.clear();
    if (binary.nodes.empty()) return;
    // A wide node holds Width − 1 binary inner nodes when it is full; leaves stop the opening
    // short in the lowest levels, and trees of this builder come to about Width − 2 on average.
    // Reserved so, the array seldom has to grow (and move into fresh memory twice its size).
    wide.nodes.reserve(binary.nodes.size() / (Width - 2) + 1);
    Collapser<Width> collapser{binary, wide};
    collapser.collapse(0, 1);
    // The walk's fixed stack holds Width − 1 children per level.
    if (collapser.deepest * (Width - 1) > kWalkStack<Width> - Width) throw std::length_error("bounding hierarchy too deep");
}

template void collapse_hierarchy(WideHierarchyOf<kNarrowWidth>& wide, const FlatHierarchy& binary);
template void collapse_hierarchy(WideHierarchyOf<kBroadWidth>& wide, const FlatHierarchy& binary);

float exact_float_at_or_above(double v) {
    if (!(v < double(std::numeric_limits<float>::max()))) return std::numeric_limits<float>::infinity();
    if (v < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::max();
    return rounded_up(v);
}

namespace {

// The rows of the planes a ray meets first and last on axis k, from the sign of its direction.
void set_rows(WideRay& r, int k, bool negative) {
    r.near_row[k] = negative ? 3 + k : k;
    r.far_row[k] = negative ? k : 3 + k;
}

}  // namespace

#if QUORVANE_WIDE_SSE

// Every ray is set up here, shadow rays included: one axis at a time in plain double
// arithmetic (a two-wide form takes as many instructions). The double test's slab ray is only
// made for the rays that take that test.
WideRay make_wide_ray(const Vector3& origin, const Vector3& direction) {
    WideRay r;
    bool in_range_all = true;
    double error = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double o = origin[k], d = direction[k];
        const bool parallel = d == 0.0;
        // 1 / ±0 is ±inf, the right sign for the float test. The inverse has the direction's
        // sign (a NaN aside, whose ray takes the double test and its rows below).
        const double inverse = 1.0 / d;
        set_rows(r, k, std::signbit(d));
        // Components so small that their inverse leaves the float range, huge ones and huge
        // origins go to the double test; so does anything not finite (every compare fails).
        const double magnitude = std::fabs(d);
        const bool in_range =
            std::fabs(o) < 1e30 && (parallel || (magnitude >= 1e-30 && magnitude <= 1e30));
        in_range_all = in_range_all && in_range;
        const float rounded = in_range ? float(o) : 0.0f;
        // Moving the origin to the float moves a non-parallel axis's depths by this much. A
        // parallel axis's infinite inverse makes it a yes or no (is the origin between the
        // planes), and rounding to the nearest float never moves the origin across a (float)
        // plane, only onto one, where the walk leaves the plane out.
        if (in_range && !parallel) error = std::max(error, std::fabs(o - double(rounded)) * std::fabs(inverse));
        r.origin[k] = _mm_set1_ps(rounded);
        r.inverse[k] = _mm_set1_ps(in_range ? float(inverse) : 0.0f);
    }
    const double margin = (double(wide_detail::kAbsolute) + error) * (1.0 + 1e-6);
    r.fast = in_range_all && margin < 1e30;
    r.margin = _mm_set1_ps(r.fast ? float(margin) : 0.0f);
    if (!r.fast) {
        r.slab = make_slab_ray(origin, direction);
        for (int k = 0; k < 3; ++k) set_rows(r, k, r.slab.negative[k]);
    }
    return r;
}

#else

WideRay make_wide_ray(const Vector3& origin, const Vector3& direction) {
    WideRay r;
    r.slab = make_slab_ray(origin, direction);
    r.fast = false;  // the double test on every node
    for (int k = 0; k < 3; ++k) {
        set_rows(r, k, r.slab.negative[k]);
        r.origin[k] = r.inverse[k] = 0.0f;
    }
    r.margin = 0.0f;
    return r;
}

#endif

}  // namespace tracer
