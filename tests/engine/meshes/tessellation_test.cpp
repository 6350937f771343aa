/*
 * Tests the free tessellation functions for the sphere, torus, box, bracket box, cone, octahedron
 * and segment. Each function replaces the contents of a flat position array (three floats per
 * vertex) and optionally fills normal and texture arrays through pointers that may be null. It
 * returns the vertex count. Counts come from the segment numbers, with negative numbers taken by
 * their size. Counts too large for a buffer or an int must return 0 and leave the array empty.
 */
#include "engine/meshes/tessellation.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <numbers>

#include "engine_fixture.h"

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(TessellateSphere, TwentySegmentsMakeTenBandsOf21Pairs) {
    std::vector<float> positions, normals, uv;
    // Longitude runs from 0 to 2π and latitude from -π/2 to π/2. 20 segments give 20/2 = 10
    // latitude bands, each a strip of 21 vertex pairs, so 10·21·2 = 420 vertices.
    int count = tessellate_sphere({0, 0, 0}, 0.5f, 20, 0, 2 * kPi, -kPi / 2, kPi / 2, positions,
                                  &uv, &normals);
    EXPECT_EQ(count, 420);
    EXPECT_EQ(positions.size(), 420u * 3);
    EXPECT_EQ(normals.size(), 420u * 3);
    EXPECT_EQ(uv.size(), 420u * 2);
    // The first vertex at latitude −π/2: the south pole on the y axis.
    EXPECT_TRUE(near_vector(vertex_at(positions, 0), {0, -0.5f, 0}));
    // Its partner at the first band's upper latitude −π/2 + π/10.
    const float phi = -kPi / 2 + kPi / 10;
    EXPECT_TRUE(
        near_vector(vertex_at(positions, 1), {0.5f * std::cos(phi), 0.5f * std::sin(phi), 0}));
    // The last vertex is the north pole.
    EXPECT_TRUE(near_vector(vertex_at(positions, 419), {0, 0.5f, 0}));
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(length(vertex_at(normals, i)), 1.0f, 1e-5f) << i;
        // For a sphere centred at the origin, each position equals the radius times its unit
        // normal.
        EXPECT_TRUE(near_vector(vertex_at(positions, i), 0.5f * vertex_at(normals, i))) << i;
    }
    // uv[3] is the v coordinate of vertex 1, one band step of the ten.
    EXPECT_FLOAT_EQ(uv[2 * 1 + 1], 2.0f / 20);
}

TEST(TessellateSphere, DegenerateRequestsWriteNothing) {
    std::vector<float> positions{1, 2, 3};
    // Three segments and a zero radius each return 0. The pre-filled array is cleared rather than
    // left as it was.
    EXPECT_EQ(tessellate_sphere({0, 0, 0}, 0.5f, 3, 0, 1, 0, 1, positions, nullptr, nullptr), 0);
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(tessellate_sphere({0, 0, 0}, 0.0f, 20, 0, 1, 0, 1, positions, nullptr, nullptr), 0);
}

TEST(TessellateSphere, NegativeInputsCountByTheirSizeAndOddCountsDropAHalfBand) {
    std::vector<float> positions;
    // A radius of -1 and -20 segments behave as 1 and 20, giving 420 vertices. The first is the
    // south pole, 1 below the centre (1, 0, 0).
    EXPECT_EQ(tessellate_sphere({1, 0, 0}, -1, -20, 0, 2 * kPi, -kPi / 2, kPi / 2, positions,
                                nullptr, nullptr),
              420);
    EXPECT_TRUE(near_vector(vertex_at(positions, 0), {1, -1, 0}));
    // 21 segments give 21/2 = 10 bands, rounded down, each of 22 pairs: 440 vertices.
    EXPECT_EQ(tessellate_sphere({0, 0, 0}, 1, 21, 0, 2 * kPi, -kPi / 2, kPi / 2, positions, nullptr,
                                nullptr),
              2 * 10 * 22);
}

// Counts whose vertices no buffer can hold (or whose products pass an int) are refused:
// nothing written, 0 answered, never a wrapped size. The sphere's arrays take n (n + 1)
// vertices; a buffer takes at most INT_MAX / 3 = 715,827,882, so 26,754 segments still fit
// (715,803,270) and 26,755 do not (715,856,780).
TEST(TessellateCounts, CountsPastTheBuffersLimitWriteNothing) {
    const struct {
        const char* what;
        std::function<int(std::vector<float>&)> call;
    } cases[] = {
        {"sphere just past the limit",
         [](std::vector<float>& p) {
             return tessellate_sphere({0, 0, 0}, 1, 26755, 0, 1, 0, 1, p, nullptr, nullptr);
         }},
        {"sphere whose n (n + 1) passes an int",
         [](std::vector<float>& p) {
             // 46341·46342 exceeds INT_MAX.
             return tessellate_sphere({0, 0, 0}, 1, 46341, 0, 1, 0, 1, p, nullptr, nullptr);
         }},
        {"sphere of the largest int",
         [](std::vector<float>& p) {
             return tessellate_sphere({0, 0, 0}, 1, INT_MAX, 0, 1, 0, 1, p, nullptr, nullptr);
         }},
        {"sphere of the most negative int",
         [](std::vector<float>& p) {
             return tessellate_sphere({0, 0, 0}, 1, INT_MIN, 0, 1, 0, 1, p, nullptr, nullptr);
         }},
        {"torus of 6 × 2^30 vertices",
         [](std::vector<float>& p) {
             // 2^15 × 2^15 cells at six vertices each is 6·2^30, beyond an int.
             return tessellate_torus(0.3f, 0.5f, 1 << 15, 1 << 15, p, nullptr);
         }},
        {"cone of the largest int",
         [](std::vector<float>& p) {
             return tessellate_cone({0, 0, 0}, {0, 1, 0}, 1, 0, INT_MAX, p, nullptr, nullptr);
         }},
        {"cone of the most negative int",
         [](std::vector<float>& p) {
             return tessellate_cone({0, 0, 0}, {0, 1, 0}, 1, 0, INT_MIN, p, nullptr, nullptr);
         }},
    };
    for (const auto& c : cases) {
        // The array is pre-filled so the check shows it is cleared, not merely left untouched.
        std::vector<float> positions{1, 2, 3};
        EXPECT_EQ(c.call(positions), 0) << c.what;
        EXPECT_TRUE(positions.empty()) << c.what;
    }
}

TEST(TessellateCounts, LargeCountsWithinTheLimitAreWrittenInFull) {
    // 1000 segments: 500 bands of 1001 pairs.
    std::vector<float> positions;
    // 1000 segments give 500 bands of 1001 pairs, so 500·1001·2 = 1,001,000 vertices. The last is
    // the north pole at radius 1.
    EXPECT_EQ(tessellate_sphere({0, 0, 0}, 1, 1000, 0, 2 * kPi, -kPi / 2, kPi / 2, positions,
                                nullptr, nullptr),
              1001000);
    EXPECT_EQ(positions.size(), 3u * 1001000);
    EXPECT_TRUE(near_vector(vertex_at(positions, 1000999), {0, 1, 0}));
    // The cone writes 2(n + 1) vertices, and -100000 counts as 100000: 200,002.
    EXPECT_EQ(tessellate_cone({0, 0, 0}, {0, 1, 0}, 1, 0, -100000, positions, nullptr, nullptr),
              200002);
}

TEST(TessellateTorus, DefaultsGive300VerticesStartingAtTheSecondTubeAngle) {
    std::vector<float> positions, normals;
    // Minor radius 0.3, major radius 0.5, 5 tube steps and 10 ring steps give 5·10 cells of six
    // vertices: 300.
    const int count = tessellate_torus(0.3f, 0.5f, 5, 10, positions, &normals);
    EXPECT_EQ(count, 300);
    // P(0, 2π/5) = (0.5 + 0.3·cos 72°, 0, 0.3·sin 72°).
    EXPECT_TRUE(near_vector(vertex_at(positions, 0), {0.5927051f, 0, 0.2853170f}));
    // Each cell's six vertices start with P(φj, θe+1): cell 1 is tube step 1 of ring step 0.
    const float theta2 = 4 * kPi / 5;
    EXPECT_TRUE(near_vector(vertex_at(positions, 6),
                            {0.5f + 0.3f * std::cos(theta2), 0, 0.3f * std::sin(theta2)}));
    // Vertex 3 repeats vertex 0, the corner that the cell's two triangles share.
    EXPECT_TRUE(near_vector(vertex_at(positions, 0), vertex_at(positions, 3)));
    for (int i = 0; i < count; ++i) {
        const KVector p = vertex_at(positions, i);
        const float ring = std::hypot(p.x, p.y);
        // Every point lies 0.3 from the circle of radius 0.5 in the xy plane.
        EXPECT_NEAR(std::hypot(ring - 0.5f, p.z), 0.3f, 1e-5f) << i;
        EXPECT_NEAR(length(vertex_at(normals, i)), 1.0f, 1e-5f) << i;
    }
}

TEST(TessellateBox, ThirtySixVerticesFaceByFaceWithFaceNormals) {
    std::vector<float> positions, normals, uv;
    // Six faces of two triangles with three vertices each give 36.
    EXPECT_EQ(tessellate_box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, positions, &uv, &normals),
              36);
    // First triangle (0, 1, 2) on the −x face.
    EXPECT_TRUE(near_vector(vertex_at(positions, 0), {-0.5f, -0.5f, -0.5f}));
    EXPECT_TRUE(near_vector(vertex_at(positions, 1), {-0.5f, -0.5f, 0.5f}));
    EXPECT_TRUE(near_vector(vertex_at(positions, 2), {-0.5f, 0.5f, 0.5f}));
    const KVector face_normals[6] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0},
                                     {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 36; ++i) {
        // i / 6 picks the face, since each face's six vertices come in the order −x, +y, +x, −y,
        // +z, −z.
        const KVector n = face_normals[i / 6];
        EXPECT_TRUE(near_vector(vertex_at(normals, i), n)) << i;
        // Every vertex lies on the face its normal names.
        EXPECT_NEAR(dot(vertex_at(positions, i), n), 0.5f, 1e-6f) << i;
    }
    // Even triangles (0,0) (0,1) (1,0); odd ones (0,0) (1,0) (1,1).
    EXPECT_EQ((std::vector<float>(uv.begin(), uv.begin() + 12)),
              (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1}));
}

TEST(TessellateBracketBox, FortyEightVerticesOfInwardBrackets) {
    std::vector<float> positions;
    // Eight corners with three brackets each, and two endpoints per bracket, give 48.
    EXPECT_EQ(tessellate_bracket_box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, positions), 48);
    for (int s = 0; s < 24; ++s) {
        const KVector from = vertex_at(positions, 2 * s);
        const KVector to = vertex_at(positions, 2 * s + 1);
        EXPECT_NEAR(length(to - from), 0.3f, 1e-6f) << s;
        // Starts at a corner and moves inwards.
        EXPECT_NEAR(std::fabs(from.x) + std::fabs(from.y) + std::fabs(from.z), 1.5f, 1e-6f) << s;
        EXPECT_LT(length(to), length(from)) << s;
    }
}

TEST(TessellateBracketBox, BracketsAreThreeTenthsOfEachEdge) {
    std::vector<float> positions;
    // For a 1 × 2 × 4 box, the first three segments leave the origin corner one per axis, with
    // lengths 0.3, 0.6 and 1.2.
    tessellate_bracket_box({0, 0, 0}, {1, 2, 4}, positions);
    EXPECT_TRUE(near_vector(vertex_at(positions, 1), {0.3f, 0, 0}));
    EXPECT_TRUE(near_vector(vertex_at(positions, 3), {0, 0.6f, 0}));
    EXPECT_TRUE(near_vector(vertex_at(positions, 5), {0, 0, 1.2f}));
}

TEST(TessellateCone, StartsWithApexAndBasePointAndRepeatsTheFirstPairAtTheEnd) {
    std::vector<float> positions, normals, uv;
    const int count =
        tessellate_cone({0, -0.5f, 0}, {0, 0.5f, 0}, 0.5f, 0, 10, positions, &uv, &normals);
    EXPECT_EQ(count, 22);
    // Axis (0, −1, 0), so u = (0, 0, 1) and v = (1, 0, 0).
    EXPECT_TRUE(near_vector(vertex_at(positions, 0), {0, 0.5f, 0}));
    EXPECT_TRUE(near_vector(vertex_at(positions, 1), {0, -0.5f, 0.5f}));
    EXPECT_TRUE(near_vector(vertex_at(normals, 0), {0, 0, 1}));
    EXPECT_TRUE(near_vector(vertex_at(normals, 1), {0, 0, 1}));
    // Half way round, w = −u.
    EXPECT_TRUE(near_vector(vertex_at(positions, 11), {0, -0.5f, -0.5f}));
    // The last pair repeats the first, which closes the strip.
    EXPECT_TRUE(near_vector(vertex_at(positions, 20), vertex_at(positions, 0)));
    EXPECT_TRUE(near_vector(vertex_at(positions, 21), vertex_at(positions, 1)));
    // The apex's texture coordinate is (0, 1) and the base point's u is 0.
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 1.0f);
    EXPECT_EQ(uv[3], 0.0f);
}

TEST(TessellateCone, CylinderHasEqualCirclesAndAnyAxisWorks) {
    std::vector<float> positions;
    EXPECT_EQ(
        tessellate_cone({0, -0.5f, 0}, {0, 0.5f, 0}, 0.5f, -0.5f, -10, positions, nullptr, nullptr),
        22);
    EXPECT_TRUE(near_vector(vertex_at(positions, 0), {0, 0.5f, 0.5f}));
    // A slanted axis: every rim point is at the radius from its centre, square to the axis.
    tessellate_cone({1, 2, 3}, {2, 3, 5}, 0.7f, 0.2f, 8, positions, nullptr, nullptr);
    const KVector axis = KVector{1, 2, 3} - KVector{2, 3, 5};
    // Eight segments give nine pairs, with the top point at the even index and the base point at
    // the odd one.
    for (int i = 0; i <= 8; ++i) {
        const KVector top_offset = vertex_at(positions, 2 * i) - KVector{2, 3, 5};
        const KVector base_offset = vertex_at(positions, 2 * i + 1) - KVector{1, 2, 3};
        EXPECT_NEAR(length(top_offset), 0.2f, 1e-5f);
        EXPECT_NEAR(length(base_offset), 0.7f, 1e-5f);
        EXPECT_NEAR(dot(base_offset, axis), 0.0f, 1e-5f);
    }
}

TEST(TessellateOctahedron, TwentyFourVerticesWithOutwardUnitNormals) {
    std::vector<float> positions, normals;
    // Eight faces of three vertices each give 24.
    EXPECT_EQ(tessellate_octahedron({0, 0, 0}, 0.5f, positions, &normals), 24);
    EXPECT_TRUE(near_vector(vertex_at(positions, 0), {0.5f, 0, 0}));
    EXPECT_TRUE(near_vector(vertex_at(positions, 1), {0, 0.5f, 0}));
    EXPECT_TRUE(near_vector(vertex_at(positions, 2), {0, 0, 0.5f}));
    // The first face joins the +x, +y and +z tips, so its normal is (1, 1, 1)/√3.
    const float third = 1 / std::sqrt(3.0f);
    EXPECT_TRUE(near_vector(vertex_at(normals, 0), {third, third, third}));
    for (int face = 0; face < 8; ++face) {
        const KVector centroid = vertex_at(positions, 3 * face) +
                                 vertex_at(positions, 3 * face + 1) +
                                 vertex_at(positions, 3 * face + 2);
        for (int v = 0; v < 3; ++v) {
            const KVector n = vertex_at(normals, 3 * face + v);
            EXPECT_NEAR(length(n), 1.0f, 1e-6f);
            // The dot product equals the centroid's length only when the unit normal points along
            // the centroid, that is, outwards.
            EXPECT_NEAR(dot(n, centroid), length(centroid), 1e-5f) << face;
        }
    }
}

TEST(TessellateSegment, TwoVerticesWithFixedNormalsAndCoordinates) {
    std::vector<float> positions, normals, uv;
    EXPECT_EQ(tessellate_segment({0, 0, 0}, {1, 0, 0}, positions, &uv, &normals), 2);
    EXPECT_EQ(positions, (std::vector<float>{0, 0, 0, 1, 0, 0}));
    // The segment's normals are all (1, 1, 1) rather than unit length, and its texture coordinates
    // are (0, 0) then (1, 1).
    EXPECT_EQ(normals, (std::vector<float>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(uv, (std::vector<float>{0, 0, 1, 1}));
}

}  // namespace
}  // namespace engine
