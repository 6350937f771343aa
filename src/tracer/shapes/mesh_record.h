#pragma once
// What a mesh's hit test reads of one triangle, copied into the tree's leaf order, and the test
// itself: on one record, or on two side by side in the two lanes of one register.

#include <cmath>
#include <cstdint>

#include "tracer/core/sse.h"
#include "tracer/math/vector.h"

// Pairs of records where the walk's boxes take SSE2 lanes too.
#define QUORVANE_RECORD_PAIRS QUORVANE_WIDE_SSE

namespace tracer {

// A leaf's triangles are a few cache lines in a row instead of a triangle, its normal and three
// vertices scattered over the arrays.
struct MeshTriangleRecord {
    // Left unset: the tree's build writes every field of every record.
    MeshTriangleRecord() {}
    float normal[3];       // the plane normal, as in the normal array
    float distance;        // as in the triangle
    float corners[6];      // the three vertices' coordinates on the projection plane (u, v each)
    std::int32_t triangle;  // index in the triangle array
    std::int32_t axis;      // dominant axis of the plane normal
};
static_assert(sizeof(MeshTriangleRecord) == 48);

// The two axes a triangle is projected on, given its dominant axis.
struct Projection {
    int u, v;
};
inline constexpr Projection kProjections[3] = {{1, 2}, {0, 2}, {0, 1}};

// Twice the signed area of (a, b, c) on the projection plane; ≥ 0 when c is on or left of a→b.
inline double edge_side(double au, double av, double bu, double bv, double cu, double cv) {
    return (bu - au) * (cv - av) - (bv - av) * (cu - au);
}

// Ray parameter of the hit on the record's triangle (origin and unit direction in object
// space), or false. The same floats in the same operations as the triangle array's own test,
// so the same depths.
inline bool hit_record(const MeshTriangleRecord& r, const Vector3& o, const Vector3& d, double& t) {
    const float* n = r.normal;
    const double slope = n[0] * d.x + n[1] * d.y + n[2] * d.z;
    if (std::fabs(slope) < kEpsilon) return false;
    t = -(n[0] * o.x + n[1] * o.y + n[2] * o.z + r.distance) / slope;
    if (t < kDepthTolerance || t > kMaxDistance) return false;

    const Projection axes = kProjections[r.axis];
    const double pu = o[axes.u] + t * d[axes.u], pv = o[axes.v] + t * d[axes.v];
    const float* c = r.corners;
    if (edge_side(c[0], c[1], c[2], c[3], pu, pv) < 0.0) return false;
    if (edge_side(c[2], c[3], c[4], c[5], pu, pv) < 0.0) return false;
    return edge_side(c[4], c[5], c[0], c[1], pu, pv) >= 0.0;
}

#if QUORVANE_RECORD_PAIRS
// hit_record on two records at once, a in the low lane and b in the high one: each lane does
// hit_record's operations in its order, so its t and verdict are hit_record's bit for bit,
// without the branches of the early answers, which a walk's leaves cannot predict. Bit 0 of the
// result is a's verdict, bit 1 b's; t[i] holds the parameter of a hit.
inline int hit_record_pair(const MeshTriangleRecord& a, const MeshTriangleRecord& b, const Vector3& o,
                           const Vector3& d, double t[2]) {
    auto lanes = [](float low, float high) { return _mm_set_pd(double(high), double(low)); };
    const __m128d n0 = lanes(a.normal[0], b.normal[0]);
    const __m128d n1 = lanes(a.normal[1], b.normal[1]);
    const __m128d n2 = lanes(a.normal[2], b.normal[2]);
    const __m128d slope = _mm_add_pd(_mm_add_pd(_mm_mul_pd(n0, _mm_set1_pd(d.x)), _mm_mul_pd(n1, _mm_set1_pd(d.y))),
                                     _mm_mul_pd(n2, _mm_set1_pd(d.z)));
    const __m128d offset =
        _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(n0, _mm_set1_pd(o.x)), _mm_mul_pd(n1, _mm_set1_pd(o.y))),
                              _mm_mul_pd(n2, _mm_set1_pd(o.z))),
                   lanes(a.distance, b.distance));
    // Negation only flips the sign bit, as the scalar minus does.
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d hit_t = _mm_div_pd(_mm_xor_pd(offset, sign), slope);
    // Rejections as the scalar tests phrase them, so that NaNs fall the same way.
    __m128d out = _mm_cmplt_pd(_mm_andnot_pd(sign, slope), _mm_set1_pd(kEpsilon));
    out = _mm_or_pd(out, _mm_cmplt_pd(hit_t, _mm_set1_pd(kDepthTolerance)));
    out = _mm_or_pd(out, _mm_cmpgt_pd(hit_t, _mm_set1_pd(kMaxDistance)));

    const Projection pa = kProjections[a.axis], pb = kProjections[b.axis];
    const __m128d pu = _mm_add_pd(_mm_set_pd(o[pb.u], o[pa.u]), _mm_mul_pd(hit_t, _mm_set_pd(d[pb.u], d[pa.u])));
    const __m128d pv = _mm_add_pd(_mm_set_pd(o[pb.v], o[pa.v]), _mm_mul_pd(hit_t, _mm_set_pd(d[pb.v], d[pa.v])));
    __m128d c[6];
    for (int k = 0; k < 6; ++k) c[k] = lanes(a.corners[k], b.corners[k]);
    auto edge = [&](const __m128d& au, const __m128d& av, const __m128d& bu, const __m128d& bv) {
        return _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(bu, au), _mm_sub_pd(pv, av)),
                          _mm_mul_pd(_mm_sub_pd(bv, av), _mm_sub_pd(pu, au)));
    };
    const __m128d zero = _mm_setzero_pd();
    out = _mm_or_pd(out, _mm_cmplt_pd(edge(c[0], c[1], c[2], c[3]), zero));
    out = _mm_or_pd(out, _mm_cmplt_pd(edge(c[2], c[3], c[4], c[5]), zero));
    const __m128d in = _mm_andnot_pd(out, _mm_cmpge_pd(edge(c[4], c[5], c[0], c[1]), zero));
    _mm_storeu_pd(t, hit_t);
    return _mm_movemask_pd(in);
}
#endif

}  // namespace tracer
