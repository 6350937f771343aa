#include "tracer/shapes/mesh_record.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

using tracer::MeshTriangleRecord;
using tracer::Vector3;

#if QUORVANE_RECORD_PAIRS

MeshTriangleRecord record(const float (&normal)[3], float distance, const float (&corners)[6], int axis, int triangle) {
    MeshTriangleRecord r;
    for (int k = 0; k < 3; ++k) r.normal[k] = normal[k];
    r.distance = distance;
    for (int k = 0; k < 6; ++k) r.corners[k] = corners[k];
    r.axis = axis;
    r.triangle = triangle;
    return r;
}

// Both lanes against the one-record test: the same verdict, and for a hit the same bits of t.
void expect_pair_matches(const MeshTriangleRecord& a, const MeshTriangleRecord& b, const Vector3& o, const Vector3& d) {
    double pair_t[2];
    const int verdicts = tracer::hit_record_pair(a, b, o, d, pair_t);
    const MeshTriangleRecord* records[2] = {&a, &b};
    for (int lane = 0; lane < 2; ++lane) {
        double t = 0.0;
        const bool hit = tracer::hit_record(*records[lane], o, d, t);
        ASSERT_EQ(hit, ((verdicts >> lane) & 1) != 0) << "lane " << lane;
        if (hit) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(t), std::bit_cast<std::uint64_t>(pair_t[lane])) << "lane " << lane;
        }
    }
}

// Random triangles in the three projections and rays through and past them: near misses on
// edges and corners, grazing and backward rays, all decided as one record at a time decides.
TEST(MeshRecordPair, DecidesAsTheSingleTestOnRandomTrianglesAndRays) {
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> spread(-2.0, 2.0);
    auto triangle = [&](int index) {
        const Vector3 p[3] = {{spread(random), spread(random), spread(random)},
                              {spread(random), spread(random), spread(random)},
                              {spread(random), spread(random), spread(random)}};
        const Vector3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        Vector3 n = tracer::normalize(tracer::cross(e1, e2));
        const float normal[3] = {float(n.x), float(n.y), float(n.z)};
        const int axis = std::fabs(n.x) > std::fabs(n.y) && std::fabs(n.x) > std::fabs(n.z) ? 0
                         : std::fabs(n.y) > std::fabs(n.z)                                   ? 1
                                                                                             : 2;
        const tracer::Projection uv = tracer::kProjections[axis];
        float corners[6];
        for (int j = 0; j < 3; ++j) {
            corners[2 * j] = float(p[j][uv.u]);
            corners[2 * j + 1] = float(p[j][uv.v]);
        }
        return record(normal, float(-tracer::dot(n, p[0])), corners, axis, index);
    };
    long hits = 0;
    for (int i = 0; i < 200000; ++i) {
        const MeshTriangleRecord a = triangle(2 * i), b = triangle(2 * i + 1);
        // Aimed at a's first corner or at a point of its first edge, in its plane, where the
        // last place of the hit point decides; else anywhere.
        const Vector3 o{spread(random) * 3.0, spread(random) * 3.0, -6.0};
        Vector3 target{spread(random), spread(random), spread(random)};
        if (i % 3 != 2) {
            const tracer::Projection uv = tracer::kProjections[a.axis];
            const double s = i % 3 == 0 ? 0.0 : std::uniform_real_distribution<double>(0.0, 1.0)(random);
            target[uv.u] = a.corners[0] + s * (double(a.corners[2]) - a.corners[0]);
            target[uv.v] = a.corners[1] + s * (double(a.corners[3]) - a.corners[1]);
            const int w = 3 - uv.u - uv.v;
            target[w] = -(a.normal[uv.u] * target[uv.u] + a.normal[uv.v] * target[uv.v] + a.distance) / a.normal[w];
        }
        const Vector3 d = tracer::normalize(target - o);
        expect_pair_matches(a, b, o, d);
        expect_pair_matches(b, a, o, -1.0 * d);
        double t;
        hits += tracer::hit_record(a, o, d, t) ? 1 : 0;
    }
    // The set is not all misses.
    EXPECT_GT(hits, 5000);
}

// The early answers of the single test: a ray along the plane, a hit behind or too far, and
// values that are not finite.
TEST(MeshRecordPair, RejectsWhatTheSingleTestRejectsEarly) {
    const float up[3] = {0.0f, 0.0f, 1.0f};
    const float square[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    const MeshTriangleRecord flat = record(up, 0.0f, square, 2, 0);
    const MeshTriangleRecord far_plane = record(up, -2e7f, square, 2, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        Vector3 origin, direction;
    } cases[] = {
        {{0.2, 0.2, -1.0}, {0.0, 0.0, 1.0}},       // straight through
        {{0.2, 0.2, -1.0}, {1.0, 0.0, 0.0}},       // along the plane: no slope
        {{0.2, 0.2, 1.0}, {0.0, 0.0, 1.0}},        // the plane behind the origin
        {{0.2, 0.2, 0.0}, {0.0, 0.0, 1.0}},        // starting on it
        {{0.0, 0.0, -1.0}, {0.0, 0.0, 1.0}},       // through a corner
        {{0.5, 0.5, -1.0}, {0.0, 0.0, 1.0}},       // through the long edge
        {{0.2, 0.2, -1.0}, {nan, 0.0, 1.0}},       // a NaN component
        {{nan, 0.2, -1.0}, {0.0, 0.0, 1.0}},       // a NaN origin
        {{0.2, 0.2, -inf}, {0.0, 0.0, 1.0}},       // an infinite origin
        {{0.2, 0.2, -1.0}, {0.0, 0.0, 1e-300}},    // a tiny slope
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << " " << c.origin.z << " " << c.direction.x);
        expect_pair_matches(flat, far_plane, c.origin, c.direction);
        expect_pair_matches(far_plane, flat, c.origin, c.direction);
    }
}

#endif

}  // namespace
