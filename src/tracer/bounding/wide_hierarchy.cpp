#include "tracer/bounding/wide_hierarchy.h"

#include <stdexcept>

namespace tracer {

namespace {

double half_area(const FlatNode& node) {
    const double dx = std::min(double(node.hi[0]) - node.lo[0], 1e15),
                 dy = std::min(double(node.hi[1]) - node.lo[1], 1e15),
                 dz = std::min(double(node.hi[2]) - node.lo[2], 1e15);
    return dx * (dy + dz) + dy * dz;
}

struct Collapser {
    const FlatHierarchy& binary;
    WideHierarchy& wide;
    int deepest = 0;

    // Makes the wide node for the binary node `index` (an inner one, or the root leaf) and
    // returns its position.
    int collapse(int index, int depth) {
        deepest = std::max(deepest, depth);
        const FlatNode* nodes = binary.nodes.data();
        int children[kWideChildren];
        int n = 0;
        if (nodes[index].count > 0) {
            children[n++] = index;
        } else {
            children[n++] = index + 1;
            children[n++] = nodes[index].offset;
        }
        while (n < kWideChildren) {
            int widest = -1;
            double widest_area = -1.0;
            for (int i = 0; i < n; ++i) {
                const FlatNode& c = nodes[children[i]];
                if (c.count > 0) continue;
                const double area = half_area(c);
                if (area > widest_area) {
                    widest_area = area;
                    widest = i;
                }
            }
            if (widest < 0) break;
            const int opened = children[widest];
            children[widest] = opened + 1;
            children[n++] = nodes[opened].offset;
        }
        const int position = int(wide.nodes.size());
        wide.nodes.emplace_back();
        {
            WideNode& w = wide.nodes.back();
            for (int i = 0; i < kWideChildren; ++i) {
                for (int k = 0; k < 3; ++k) {
                    w.bounds[k][i] = std::numeric_limits<float>::infinity();
                    w.bounds[3 + k][i] = -std::numeric_limits<float>::infinity();
                }
                w.child[i] = 0;
                w.count[i] = -1;
            }
        }
        for (int i = 0; i < n; ++i) {
            const FlatNode& c = nodes[children[i]];
            int child = c.offset, count = c.count;
            if (count == 0) child = collapse(children[i], depth + 1);
            WideNode& w = wide.nodes[std::size_t(position)];  // the array may have moved
            for (int k = 0; k < 3; ++k) {
                w.bounds[k][i] = c.lo[k];
                w.bounds[3 + k][i] = c.hi[k];
            }
            w.child[i] = child;
            w.count[i] = count;
        }
        return position;
    }
};

float rounded_down(double v) {
    float f = float(v);
    if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

float rounded_up(double v) {
    float f = float(v);
    if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

}  // namespace

void collapse_hierarchy(WideHierarchy& wide, const FlatHierarchy& binary) {
    wide.nodes.clear();
    if (binary.nodes.empty()) return;
    // Each wide node holds at least three binary nodes' worth unless its children are leaves.
    wide.nodes.reserve(binary.nodes.size() / 3 + 1);
    Collapser collapser{binary, wide};
    collapser.collapse(0, 1);
    // The walk's fixed stack holds three children per level.
    if (collapser.deepest * (kWideChildren - 1) > 250) throw std::length_error("bounding hierarchy too deep");
}

float float_at_or_above(double v) {
    if (!(v < double(std::numeric_limits<float>::max()))) return std::numeric_limits<float>::infinity();
    return rounded_up(v);
}

WideRay make_wide_ray(const Vector3& origin, const Vector3& direction) {
    WideRay r;
    r.slab = make_slab_ray(origin, direction);
    bool fast = true;
    float near_origin[3], far_origin[3], inverse[3];
    for (int k = 0; k < 3; ++k) {
        const double d = direction[k], o = origin[k];
        // A zero component's inverse is huge in the double test; any big float keeps the same
        // verdict (the origin between the planes or not) without 0 × inf. Components so small
        // that their inverse leaves the float range, huge ones and huge origins go to the
        // double test.
        const double magnitude = std::fabs(d);
        if (!(std::fabs(o) < 1e30) || !(magnitude == 0.0 || (magnitude >= 1e-30 && magnitude <= 1e30))) fast = false;
        const bool negative = r.slab.negative[k];
        r.near_row[k] = negative ? 3 + k : k;
        r.far_row[k] = negative ? k : 3 + k;
        // The origin rounded so that each difference with a plane can only move the depth
        // towards the outside of the box.
        const float below = std::fabs(o) < 1e30 ? rounded_down(o) : 0.0f;
        const float above = std::fabs(o) < 1e30 ? rounded_up(o) : 0.0f;
        near_origin[k] = negative ? below : above;
        far_origin[k] = negative ? above : below;
        inverse[k] = magnitude == 0.0 ? (negative ? -1e30f : 1e30f) : (fast ? float(r.slab.inverse[k]) : 0.0f);
    }
    r.fast = fast;
    for (int k = 0; k < 3; ++k) {
#if QUORVANE_WIDE_SSE
        r.near_origin[k] = _mm_set1_ps(near_origin[k]);
        r.far_origin[k] = _mm_set1_ps(far_origin[k]);
        r.inverse[k] = _mm_set1_ps(inverse[k]);
#else
        r.near_origin[k] = near_origin[k];
        r.far_origin[k] = far_origin[k];
        r.inverse[k] = inverse[k];
#endif
    }
    return r;
}

}  // namespace tracer
