/*
 * Builds the vertex buffers of the cone and ring handles, and measures how near a pointer ray
 * passes to a segment or to a ring made of such segments.
 */
#include "engine/tools/handle_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace engine {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

void add_vertex(KVertexBuffer& buffer, const KVector& p) {
    buffer.vertices.insert(buffer.vertices.end(), {p.x, p.y, p.z});
    ++buffer.vertex_count;
}

// Two unit vectors across axis, at right angles to it and to each other.
void across(const KVector& axis, KVector& u, KVector& v) {
    // The helper is x unless axis lies near x, so the cross product never comes near zero length.
    const KVector helper = std::fabs(axis.x) < 0.9f ? KVector{1, 0, 0} : KVector{0, 1, 0};
    u = normalise(cross(axis, helper));
    // Unit without normalising, because axis (normalised by the caller here) and u are unit and at
    // right angles.
    v = cross(axis, u);
}

}  // namespace

KVertexBuffer make_cone_buffer(int segments) {
    KVertexBuffer buffer;
    buffer.primitive = kPrimitiveTriangles;
    const KVector apex{0.5f, 0, 0};
    const KVector base{-0.5f, 0, 0};
    for (int i = 0; i < segments; ++i) {
        const float a0 = kTwoPi * float(i) / float(segments);
        const float a1 = kTwoPi * float(i + 1) / float(segments);
        const KVector p0{-0.5f, 0.5f * std::cos(a0), 0.5f * std::sin(a0)};
        // Each segment adds six vertices: a side triangle p0, p1, apex and a base triangle in
        // reverse order p1, p0, base, so the cap winds the other way; 16 segments give 96
        // vertices.
        const KVector p1{-0.5f, 0.5f * std::cos(a1), 0.5f * std::sin(a1)};
        add_vertex(buffer, p0);
        add_vertex(buffer, p1);
        add_vertex(buffer, apex);
        add_vertex(buffer, p1);
        add_vertex(buffer, p0);
        add_vertex(buffer, base);
    }
    return buffer;
}

KVertexBuffer make_ring_buffer(int segments) {
    KVertexBuffer buffer;
    buffer.primitive = kPrimitiveLineStrip;
    for (int i = 0; i <= segments; ++i) {
        // i % segments makes the last of the segments + 1 vertices repeat the first exactly, which
        // closes the strip.
        const float a = kTwoPi * float(i % segments) / float(segments);
        add_vertex(buffer, {0, std::cos(a), std::sin(a)});
    }
    return buffer;
}

float ray_segment_distance(const KRay& ray, const KVector& a, const KVector& b) {
    // Closest points of the two lines, the ray's clamped to its origin; then the segment's
    // parameter clamped to its ends and each side solved again for the other.
    const KVector d1 = ray.direction;
    const KVector d2 = b - a;
    const KVector r = ray.origin - a;
    const float aa = dot(d1, d1), ee = dot(d2, d2), f = dot(d2, r);
    if (ee < 1e-12f) {
        // A segment shorter than about 1e−6 is taken as the point a; the floor on aa avoids
        // dividing by zero.
        const float t = std::max(0.0f, -dot(d1, r) / std::max(aa, 1e-12f));
        return length(ray.origin + d1 * t - a);
    }
    const float c = dot(d1, r), bb = dot(d1, d2);
    const float denominator = aa * ee - bb * bb;
    // Near-parallel lines start from the ray's origin; two rounds of clamping then settle t ≥ 0
    // and s within [0, 1].
    float t = denominator > 1e-12f ? std::max(0.0f, (bb * f - c * ee) / denominator) : 0.0f;
    float s = std::clamp((bb * t + f) / ee, 0.0f, 1.0f);
    t = std::max(0.0f, (bb * s - c) / aa);
    s = std::clamp((bb * t + f) / ee, 0.0f, 1.0f);
    return length(ray.origin + d1 * t - (a + d2 * s));
}

float ray_ring_distance(const KRay& ray, const KVector& centre, const KVector& axis, float radius) {
    KVector u, v;
    across(normalise(axis), u, v);
    float best = std::numeric_limits<float>::infinity();
    KVector previous = centre + u * radius;
    for (int i = 1; i <= kRingSegments; ++i) {
        const float angle = kTwoPi * float(i) / float(kRingSegments);
        const KVector next = centre + (u * std::cos(angle) + v * std::sin(angle)) * radius;
        // 64 chords from angle 0 round to 2π; the smallest chord distance wins.
        best = std::min(best, ray_segment_distance(ray, previous, next));
        previous = next;
    }
    return best;
}

}  // namespace engine
