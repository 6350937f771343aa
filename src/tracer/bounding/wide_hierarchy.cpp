#include "tracer/bounding/wide_hierarchy.h"

#include <bit>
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

float exact_float_at_or_above(double v) {
    if (!(v < double(std::numeric_limits<float>::max()))) return std::numeric_limits<float>::infinity();
    if (v < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::max();
    return rounded_up(v);
}

#if QUORVANE_WIDE_SSE

// Every ray is set up here, shadow rays included, so the three axes go through two-wide
// double instructions (x and y, then z).
WideRay make_wide_ray(const Vector3& origin, const Vector3& direction) {
    WideRay r;
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    const __m128d sign = _mm_set1_pd(-0.0), huge = _mm_set1_pd(1e300);
    const __m128d o[2] = {_mm_loadu_pd(&origin.x), _mm_load_sd(&origin.z)};
    const __m128d d[2] = {_mm_loadu_pd(&direction.x), _mm_load_sd(&direction.z)};
    int negative = 0, out_of_range = 0;
    __m128d error = zero;
    __m128 origin_f = _mm_setzero_ps(), inverse_f = _mm_setzero_ps();
    for (int h = 0; h < 2; ++h) {
        const __m128d parallel = _mm_cmpeq_pd(d[h], zero);
        // 1 / ±0 is ±inf, the right sign for the double test's ±1e300 and for the float test.
        const __m128d inverse = _mm_div_pd(one, d[h]);
        const __m128d inverse_d = _mm_or_pd(_mm_and_pd(parallel, _mm_or_pd(_mm_and_pd(d[h], sign), huge)),
                                            _mm_andnot_pd(parallel, inverse));
        if (h == 0) {
            _mm_storeu_pd(r.slab.origin, o[h]);
            _mm_storeu_pd(r.slab.inverse, inverse_d);
        } else {
            _mm_store_sd(r.slab.origin + 2, o[h]);
            _mm_store_sd(r.slab.inverse + 2, inverse_d);
        }
        negative |= _mm_movemask_pd(inverse_d) << (2 * h);
        // Components so small that their inverse leaves the float range, huge ones and huge
        // origins go to the double test; so does anything not finite (every compare fails).
        const __m128d magnitude = _mm_andnot_pd(sign, d[h]);
        const __m128d in_range = _mm_and_pd(
            _mm_cmplt_pd(_mm_andnot_pd(sign, o[h]), _mm_set1_pd(1e30)),
            _mm_or_pd(parallel, _mm_and_pd(_mm_cmpge_pd(magnitude, _mm_set1_pd(1e-30)),
                                           _mm_cmple_pd(magnitude, _mm_set1_pd(1e30)))));
        out_of_range |= (~_mm_movemask_pd(in_range) & (h == 0 ? 3 : 1)) << (2 * h);
        const __m128d safe_origin = _mm_and_pd(in_range, o[h]);
        const __m128 rounded = _mm_cvtpd_ps(safe_origin);
        // Moving the origin to the float moves a non-parallel axis's depths by this much. A
        // parallel axis's infinite inverse makes it a yes or no (is the origin between the
        // planes), and rounding to the nearest float never moves the origin across a (float)
        // plane, only onto one, where the walk leaves the plane out.
        const __m128d moved = _mm_mul_pd(_mm_andnot_pd(sign, _mm_sub_pd(safe_origin, _mm_cvtps_pd(rounded))),
                                         _mm_andnot_pd(sign, inverse));
        error = _mm_max_pd(error, _mm_andnot_pd(parallel, _mm_and_pd(in_range, moved)));
        const __m128 inverse_rounded = _mm_cvtpd_ps(_mm_and_pd(in_range, inverse));
        if (h == 0) {
            origin_f = rounded;
            inverse_f = inverse_rounded;
        } else {
            origin_f = _mm_movelh_ps(origin_f, rounded);
            inverse_f = _mm_movelh_ps(inverse_f, inverse_rounded);
        }
    }
    error = _mm_max_sd(error, _mm_unpackhi_pd(error, error));
    const double margin = (double(wide_detail::kAbsolute) + _mm_cvtsd_f64(error)) * (1.0 + 1e-6);
    r.fast = out_of_range == 0 && margin < 1e30;
    alignas(16) float of[4], inf[4];
    _mm_store_ps(of, origin_f);
    _mm_store_ps(inf, inverse_f);
    for (int k = 0; k < 3; ++k) {
        const bool neg = (negative >> k) & 1;
        r.slab.negative[k] = neg;
        r.near_row[k] = neg ? 3 + k : k;
        r.far_row[k] = neg ? k : 3 + k;
        r.origin[k] = _mm_set1_ps(of[k]);
        r.inverse[k] = _mm_set1_ps(inf[k]);
    }
    r.margin = _mm_set1_ps(r.fast ? float(margin) : 0.0f);
    return r;
}

#else

WideRay make_wide_ray(const Vector3& origin, const Vector3& direction) {
    WideRay r;
    r.slab = make_slab_ray(origin, direction);
    r.fast = false;  // the double test on every node
    for (int k = 0; k < 3; ++k) {
        r.near_row[k] = r.slab.negative[k] ? 3 + k : k;
        r.far_row[k] = r.slab.negative[k] ? k : 3 + k;
        r.origin[k] = r.inverse[k] = 0.0f;
    }
    r.margin = 0.0f;
    return r;
}

#endif

}  // namespace tracer
