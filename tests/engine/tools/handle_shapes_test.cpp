/*
 * Tests the geometry behind tool handles: the shortest gap from a pick ray to a segment and to a
 * ring, and the vertex buffers built for a cone tip and a ring. The ray starts at its origin and
 * does not reach behind it, so a ray pointing away measures from its origin.
 */
#include "engine/tools/handle_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

// For "beyond an end and above it", the segment's nearest point is its end (1, 0, 1) and the ray's
// nearest point is (4, 0, 1), 3 apart. For the zero-length segment at (3, 4, 0), the ray down z
// through x = y = 0 passes √(9 + 16) = 5 away.
TEST(HandleShapes, RaySegmentDistanceIsTheGapBetweenThemAtTheirClosest) {
    const struct {
        const char* what;
        KRay ray;
        KVector a, b;
        float distance;
    } cases[] = {
        {"crossing over the middle", {{0, 0, 5}, {0, 0, -1}}, {-1, 0.5f, 0}, {1, 0.5f, 0}, 0.5f},
        {"passing beyond an end", {{3, 0, 5}, {0, 0, -1}}, {-1, 0, 0}, {1, 0, 0}, 2.0f},
        {"beyond an end and above it", {{4, 0, 5}, {0, 0, -1}}, {0, 0, 1}, {1, 0, 1}, 3.0f},
        {"pointing away: the origin is the closest point", {{0, 0, 5}, {0, 0, 1}}, {-1, 0, 0}, {1, 0, 0}, 5.0f},
        {"parallel", {{0, 2, 5}, {1, 0, 0}}, {-1, 0, 5}, {1, 0, 5}, 2.0f},
        {"through it", {{0.3f, -4, 0}, {0, 1, 0}}, {0, 0, 0}, {1, 0, 0}, 0.0f},
        {"a point of a segment", {{0, 0, 5}, {0, 0, -1}}, {3, 4, 0}, {3, 4, 0}, 5.0f},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(ray_segment_distance(k.ray, k.a, k.b), k.distance, 1e-5f) << k.what;
}

// A ring of radius 2 round the z axis at (1, 1, 1), 64 chords: a chord's middle lies
// 2·(1 − cos(π/64)) ≈ 0.0024 inside the circle.
TEST(HandleShapes, RingDistanceFollowsTheCircle) {
    const KVector c{1, 1, 1};
    const float sag = 2.0f * (1.0f - std::cos(3.14159265f / 64));
    // "Down outside it" passes 3.5 from the axis, 1.5 beyond radius 2. "Along its plane, above it"
    // runs at z = 1.5, 0.5 above the ring's plane.
    const struct {
        const char* what;
        KRay ray;
        float distance, slack;
    } cases[] = {
        {"down through the ring", {{3, 1, 9}, {0, 0, -1}}, 0.0f, 1e-4f},
        {"down through the middle", {{1, 1, 9}, {0, 0, -1}}, 2.0f, sag + 1e-4f},
        {"down outside it", {{1, 4.5f, 9}, {0, 0, -1}}, 1.5f, 1e-4f},
        {"along its plane, through two of its points", {{-9, 1, 1}, {1, 0, 0}}, 0.0f, 1e-4f},
        {"along its plane, above it", {{-9, 1, 1.5f}, {1, 0, 0}}, 0.5f, 1e-4f},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(ray_ring_distance(k.ray, c, {0, 0, 1}, 2.0f), k.distance, k.slack) << k.what;
}

// Sixteen segments at six vertices each give 96 vertices of three floats. The sixteen apexes sit
// on the axis at x = 0.5, and every other vertex sits at x = −0.5 on the rim of radius 0.5 or at
// the base centre. The 64-segment ring needs 65 vertices because the last repeats the first, and
// they lie in the plane x = 0 at radius 1.
TEST(HandleShapes, ConeAndRingLieWhereTheHandlesPutThem) {
    const KVertexBuffer cone = make_cone_buffer(16);
    EXPECT_EQ(cone.primitive, kPrimitiveTriangles);
    EXPECT_EQ(cone.vertex_count, 16 * 6);
    ASSERT_EQ(cone.vertices.size(), std::size_t(cone.vertex_count) * 3);
    int apexes = 0;
    for (int i = 0; i < cone.vertex_count; ++i) {
        const float across = std::hypot(cone.y(i), cone.z(i));
        if (cone.x(i) == 0.5f) {
            ++apexes;
            EXPECT_EQ(across, 0.0f);
        } else {
            EXPECT_EQ(cone.x(i), -0.5f);
            EXPECT_TRUE(std::fabs(across - 0.5f) < 1e-6f || across == 0.0f);
        }
    }
    EXPECT_EQ(apexes, 16);

    const KVertexBuffer ring = make_ring_buffer(64);
    EXPECT_EQ(ring.primitive, kPrimitiveLineStrip);
    EXPECT_EQ(ring.vertex_count, 65);
    for (int i = 0; i < ring.vertex_count; ++i) {
        EXPECT_EQ(ring.x(i), 0.0f);
        EXPECT_NEAR(std::hypot(ring.y(i), ring.z(i)), 1.0f, 1e-6f);
    }
    // Closed: the strip ends where it starts.
    EXPECT_EQ(ring.y(64), ring.y(0));
    EXPECT_EQ(ring.z(64), ring.z(0));
}

}  // namespace
}  // namespace engine
