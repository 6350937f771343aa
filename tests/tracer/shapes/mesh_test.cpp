/*
 * Checks the mesh shape end to end: default construction, the growing vertex and normal arrays
 * that merge near-equal entries, per-triangle setup (plane, dominant axis, winding swap, rejection
 * of degenerate triangles), ray hits on a small square and on a placed copy, smooth-normal and u/v
 * interpolation, and agreement between the tree walk and the walk over every triangle. The helpers
 * unit_square, lumpy_sphere and grid produce triangle specs for make_mesh. Each mesh built in a
 * test is registered with keep, so TearDown destroys it before ending the mesh tables.
 * nearest_both fires one ray at two meshes so their nearest hits can be compared.
 */
#include "tracer/shapes/mesh.h"

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <algorithm>

#include "shapes/mesh_test_support.h"
#include "shapes/shape_test_support.h"
#include "tracer/bounding/hierarchy.h"
#include "tracer/materials/texture.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"

namespace {

using namespace shapes_test;
using shapes_test::make_mesh;
using shapes_test::TriangleSpec;
using tracer::Mesh;
using tracer::MeshTriangle;
using tracer::UVVector;

// The unit square in the plane z = 0, split along its diagonal.
std::vector<TriangleSpec> unit_square() {
    // Both triangles run counter-clockwise seen from +z, so by the rule stated in
    // TrianglePlaneAxisAndWinding each gets the normal −z that the hit tests expect.
    return {{{Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{1, 1, 0}}},
            {{Vector3{0, 0, 0}, Vector3{1, 1, 0}, Vector3{0, 1, 0}}}};
}

// A lumpy closed sphere: enough triangles for a real tree, no two alike.
std::vector<TriangleSpec> lumpy_sphere(int rings, int segments) {
    // theta runs from 0 at the top pole to pi at the bottom, with y as the polar axis;
    // sin(2·theta) is zero at both poles and the equator, so the radius stays within 0.85 to 1.15.
    // A segment equal to segments gives phi = 2·pi, the same point as segment 0, which closes each
    // ring.
    auto point = [&](int ring, int segment) {
        const double theta = std::numbers::pi * ring / rings;
        const double phi = 2.0 * std::numbers::pi * segment / segments;
        const double r = 1.0 + 0.15 * std::sin(3.0 * phi) * std::sin(2.0 * theta);
        return Vector3{r * std::sin(theta) * std::cos(phi), r * std::cos(theta),
                       r * std::sin(theta) * std::sin(phi)};
    };
    std::vector<TriangleSpec> specs;
    // Each ring-by-segment cell is split along its a–c diagonal into two triangles, giving 2 ·
    // rings · segments specs in all.
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            const Vector3 a = point(ring, segment), b = point(ring + 1, segment);
            const Vector3 c = point(ring + 1, segment + 1), d = point(ring, segment + 1);
            specs.push_back({{a, b, c}});
            specs.push_back({{a, c, d}});
        }
    }
    return specs;
}

class MeshTest : public ShapeTest {
protected:
    // Meshes are destroyed first, then the mesh tables are ended, then the base fixture is torn
    // down.
    void TearDown() override {
        for (Mesh* mesh : meshes) tracer::destroy_object(mesh);
        tracer::end_mesh_tables();
        ShapeTest::TearDown();
    }
    // Returns its argument so a mesh can be built and registered in one expression.
    Mesh* keep(Mesh* mesh) {
        meshes.push_back(mesh);
        return mesh;
    }
    std::vector<Mesh*> meshes;
};

TEST_F(MeshTest, ConstructorAsksForATreeAndHoldsNothing) {
    Mesh* mesh = keep(tracer::create_mesh());
    EXPECT_EQ(mesh->type, 0x201u);
    EXPECT_EQ(mesh->kind, tracer::kKindMesh);
    EXPECT_EQ(mesh->flags, tracer::kHierarchyFlag);
    EXPECT_EQ(mesh->own_transform, nullptr);
    EXPECT_EQ(mesh->data, nullptr);
    // A mesh with no data answers a ray with no hits.
    EXPECT_TRUE(hits_of(mesh, {0, 0, -5}, {0, 0, 1}).empty());
    // A default triangle marks every index as −1 and has a zero plane distance.
    const MeshTriangle fresh;
    EXPECT_EQ(fresh.vertices[0], -1);
    EXPECT_EQ(fresh.normal, -1);
    EXPECT_EQ(fresh.uvs[2], -1);
    EXPECT_EQ(fresh.distance, 0.0f);
}

TEST_F(MeshTest, VerticesWithinATenBillionthShareAnIndex) {
    // Count, capacity and pointer start at zero and null, so the first add allocates; the same
    // array is shared by every case below.
    int count = 0, capacity = 0;
    tracer::MeshVector* vertices = nullptr;
    struct Case {
        Vector3 first, second;
        bool same;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true},         {{-4.5, 0.25, 7}, {-4.5, 0.25, 7}, true},
        {{1, 2, 3}, {1 + 1e-12, 2, 3}, true},  // the same float
        {{0, 0, 0}, {1e-9, 0, 0}, false},     {{0, 5, 0}, {0, 5, 1e-9}, false},
    };
    for (const Case& c : cases) {
        // The add returns the index of the stored entry: a new entry is appended, a match within
        // the tolerance returns the earlier index.
        const int a = tracer::add_mesh_vertex(count, capacity, vertices, c.first);
        const int b = tracer::add_mesh_vertex(count, capacity, vertices, c.second);
        EXPECT_EQ(a == b, c.same) << text(c.first) << " " << text(c.second);
        // The stored entry keeps the first point's coordinates rounded to float.
        EXPECT_EQ(vertices[a].x, float(c.first.x));
    }
    // Freed with tracer_free because the add calls allocated and grew it.
    tracer::tracer_free(vertices);
}

TEST_F(MeshTest, ArraysGrowAndKeepEveryEntry) {
    int count = 0, capacity = 0;
    tracer::MeshVector* normals = nullptr;
    // A thousand distinct normals get the indices 0 to 999 in order while the array grows.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(tracer::add_mesh_normal(count, capacity, normals,
                                          {std::cos(i * 0.1), std::sin(i * 0.1), i * 1e-3}),
                  i);
    EXPECT_EQ(count, 1000);
    EXPECT_GE(capacity, 1000);
    // Adding every 37th normal again after all the growth still finds its original index.
    for (int i = 0; i < 1000; i += 37)
        EXPECT_EQ(tracer::add_mesh_normal(count, capacity, normals,
                                          {std::cos(i * 0.1), std::sin(i * 0.1), i * 1e-3}),
                  i);
    tracer::tracer_free(normals);
}

TEST_F(MeshTest, TooManyEntriesIsFatal) {
    MessageCapture capture;
    // Count and capacity both start at 0x20000000 with the array pointing at one local value; the
    // add must abort through RenderAbort and leave the pointer as it was.
    int count = 0x20000000, capacity = 0x20000000;
    tracer::MeshVector dummy;
    tracer::MeshVector* array = &dummy;
    EXPECT_THROW(tracer::add_mesh_vertex(count, capacity, array, {1, 2, 3}), tracer::RenderAbort);
    EXPECT_NE(capture.text.find("Too many normals/vertices in mesh."), std::string::npos)
        << capture.text;
    EXPECT_EQ(array, &dummy);
}

TEST_F(MeshTest, CollinearTriangleIsRejected) {
    MeshTriangle triangle;
    Vector3 normal;
    // Collinear points and, in the second compute_triangle call, two equal points are both
    // refused; a right-angled triangle is not.
    EXPECT_TRUE(tracer::triangle_is_degenerate({0, 0, 0}, {1, 1, 1}, {2, 2, 2}));
    EXPECT_FALSE(
        tracer::compute_triangle(triangle, false, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, normal));
    EXPECT_FALSE(
        tracer::compute_triangle(triangle, false, {1, 0, 0}, {1, 0, 0}, {0, 3, 0}, normal));
    EXPECT_FALSE(tracer::triangle_is_degenerate({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
}

TEST_F(MeshTest, TriangleCollapsedByFloatStorageIsLeftOut) {
    // Apart in doubles, one vertex in floats: the area check on the points passes, the stored
    // triangle has none.
    const Vector3 a{1, 1, 1}, b{1 + 1e-12, 1, 1}, c{1, 1 + 1e-12, 1};
    // The double-precision area check must pass for this case to reach the float collapse at all.
    ASSERT_FALSE(tracer::triangle_is_degenerate(a, b, c));
    const std::vector<TriangleSpec> specs = {{{a, b, c}}, {{Vector3{0, 0, 3}, Vector3{1, 0, 3}, Vector3{0, 1, 3}}}};
    for (const bool tree : {false, true}) {
        Mesh* mesh = keep(make_mesh(specs, nullptr, tree));
        // Only the triangle in the plane z = 3 is stored, whether or not a tree is built.
        EXPECT_EQ(mesh->data->triangle_count, 1);
        // A ray through the collapsed triangle's plane z = 1 far from it meets only the other one.
        const auto hits = shapes_test::hits_of(mesh, {0.2, 0.2, 0}, {0, 0, 1});
        ASSERT_EQ(hits.size(), 1u) << (tree ? "tree" : "every triangle");
        EXPECT_NEAR(hits[0].depth, 3.0, 1e-6);
        // A ray far from both triangles meets nothing.
        EXPECT_TRUE(shapes_test::hits_of(mesh, {5, 5, 0}, {0, 0, 1}).empty());
    }
}

TEST_F(MeshTest, TrianglePlaneAxisAndWinding) {
    struct Case {
        const char* name;
        Vector3 p1, p2, p3;
        Vector3 normal;
        float distance;
        int axis;
        bool swapped;
    };
    // For the tie case the two edges (0, 0, 1) and (1, −1, 0) have cross product (1, 1, 0);
    // negated and normalised that is (−h, −h, 0), with |x| equal to |y|.
    const double h = 1.0 / std::sqrt(2.0);
    // The plane normal follows the tracer's left-handed rule: points listed counter-clockwise
    // seen from +z give a normal towards −z.
    const Case cases[] = {
        {"counter-clockwise from +z", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, -1}, 1.0f, 2, false},
        {"clockwise from +z", {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 1}, -1.0f, 2, true},
        {"facing x", {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {-1, 0, 0}, 2.0f, 0, false},
        {"x and y tie: y wins", {0, 0, 0}, {0, 0, 1}, {1, -1, 0}, {-h, -h, 0}, 0.0f, 1, true},
    };
    for (const Case& c : cases) {
        // Distinct marker indices make any exchange of entries 0 and 1 visible in the checks
        // below.
        MeshTriangle triangle;
        triangle.vertices[0] = 10;
        triangle.vertices[1] = 11;
        triangle.vertices[2] = 12;
        triangle.uvs[0] = 20;
        triangle.uvs[1] = 21;
        triangle.vertex_normals[0] = 30;
        triangle.vertex_normals[1] = 31;
        Vector3 normal;
        ASSERT_TRUE(tracer::compute_triangle(triangle, false, c.p1, c.p2, c.p3, normal)) << c.name;
        EXPECT_VECTOR_NEAR(normal, c.normal, 1e-12);
        EXPECT_NEAR(triangle.distance, c.distance, 1e-7) << c.name;
        EXPECT_EQ(tracer::triangle_axis(triangle), c.axis) << c.name;
        // Where the case is swapped, the first two vertex and u/v indices trade places; vertex
        // normal indices are not exchanged.
        EXPECT_EQ(triangle.vertices[0], c.swapped ? 11 : 10) << c.name;
        EXPECT_EQ(triangle.vertices[1], c.swapped ? 10 : 11) << c.name;
        EXPECT_EQ(triangle.uvs[0], c.swapped ? 21 : 20) << c.name;
        // Flat triangles keep their (unused) vertex normal indices.
        EXPECT_EQ(triangle.vertex_normals[0], 30) << c.name;
        // With the second argument false the triangle is not marked smooth.
        EXPECT_FALSE(triangle.flags & tracer::kTriangleSmooth);
    }
}

TEST_F(MeshTest, HitsOnTheSquareIncludeEdgesAndCorners) {
    for (const bool tree : {true, false}) {
        Mesh* mesh = keep(make_mesh(unit_square(), nullptr, tree));
        // The third make_mesh argument decides whether a tree is built.
        EXPECT_EQ(mesh->data->tree != nullptr, tree);
        struct Case {
            const char* name;
            Vector3 origin, direction;
            bool hit;
        };
        const Case cases[] = {
            {"inside the first triangle", {0.75, 0.25, -5}, {0, 0, 1}, true},
            {"inside the second triangle", {0.25, 0.75, 5}, {0, 0, -1}, true},
            {"on the shared diagonal", {0.5, 0.5, -5}, {0, 0, 1}, true},
            {"on an outer edge", {0.5, 0, -5}, {0, 0, 1}, true},
            {"on the shared corner", {0, 0, -5}, {0, 0, 1}, true},
            {"outside", {1.5, 0.5, -5}, {0, 0, 1}, false},
            {"parallel in the plane", {-1, 0.5, 0}, {1, 0, 0}, false},
            {"starting on the surface", {0.5, 0.25, 0}, {0, 0, 1}, false},
        };
        for (const Case& c : cases) {
            const auto hits = hits_of(mesh, c.origin, c.direction);
            // Edges, the shared diagonal and the corner all count as hits; a ray lying in the
            // plane or starting on it does not.
            EXPECT_EQ(!hits.empty(), c.hit) << c.name << (tree ? " (tree)" : " (no tree)");
            // A ray on the shared diagonal or corner may meet both triangles, so every returned
            // hit is checked, not just the first.
            for (const Hit& hit : hits) {
                // Each origin lies 5 from the plane along a unit direction, so every hit is at
                // depth 5.
                EXPECT_NEAR(hit.depth, 5, 1e-9) << c.name;
                // The normal stays −z even for the ray coming down from +z; it is not turned
                // towards the ray.
                EXPECT_VECTOR_NEAR(hit.normal, Vector3(0, 0, -1), 1e-7);
                // On this two-triangle mesh class_data takes only the values 0 and 1.
                EXPECT_TRUE(hit.class_data == 0 || hit.class_data == 1);
            }
        }
    }
}

TEST_F(MeshTest, PlacedMeshHitsInWorldDepthsWithWorldNormals) {
    const tracer::Transform t = placement();
    Mesh* mesh = keep(make_mesh(unit_square(), &t));
    // Object (x, y, 0) lands on (1 − y/2, 2 + 2x, 3).
    expect_box(mesh->bounding_box, {0.5, 2, 3}, {0.5, 2, 0});
    // World (0.75, 3) is object (0.5, 0.5), on the diagonal; the depth is 3 − (−10) = 13.
    auto hits = hits_of(mesh, {0.75, 3, -10}, {0, 0, 1});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].depth, 13, 1e-9);
    EXPECT_VECTOR_NEAR(hits[0].point, Vector3(0.75, 3, 3), 1e-9);
    EXPECT_VECTOR_NEAR(hits[0].normal, Vector3(0, 0, -1), 1e-7);
    // World x = 0.4 lies below 0.5 and world y = 4.1 beyond 4, so both rays miss.
    EXPECT_TRUE(hits_of(mesh, {0.4, 3, -10}, {0, 0, 1}).empty());
    EXPECT_TRUE(hits_of(mesh, {0.75, 4.1, -10}, {0, 0, 1}).empty());
    // The direction has length 2, so the world distance of 7 from z = 10 to z = 3 gives depth 3.5:
    // depth is counted in direction lengths.
    hits = hits_of(mesh, {0.75, 3, 10}, {0, 0, -2});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].depth, 3.5, 1e-9);
}

TEST_F(MeshTest, TransformSlotRecomputesTheBox) {
    Mesh* mesh = keep(make_mesh(unit_square()));
    expect_box(mesh->bounding_box, {0, 0, 0}, {1, 1, 0});
    tracer::Transform t = placement();
    // Calling the transform slot on a built mesh moves its box from the unit square to the placed
    // one.
    mesh->methods->transform(mesh, &t);
    expect_box(mesh->bounding_box, {0.5, 2, 3}, {0.5, 2, 0});
}

// Normal interpolation is linear across the triangle, whichever order its points came in.
TEST_F(MeshTest, SmoothNormalsInterpolateTheVertexNormals) {
    const Vector3 p1{0, 0, 0}, p2{1, 0, 0}, p3{0, 1, 0};
    // n1 points straight up, n2 leans towards +x and n3 towards +y.
    const Vector3 n1{0, 0, 1}, n2 = tracer::normalize({1, 0, 1}), n3 = tracer::normalize({0, 1, 1});
    TriangleSpec forward{{p1, p2, p3}, {n1, n2, n3}};
    // The backward spec swaps the first two points together with their normals, so every point
    // keeps its own normal.
    TriangleSpec backward{{p2, p1, p3}, {n2, n1, n3}};
    struct Case {
        const char* name;
        double x, y;
        Vector3 expected;
    };
    const Case cases[] = {
        {"vertex 1", 0, 0, n1},
        {"vertex 2", 1, 0, n2},
        {"vertex 3", 0, 1, n3},
        {"middle of the far edge", 0.5, 0.5, tracer::normalize(n2 + n3)},
        {"centroid", 1.0 / 3.0, 1.0 / 3.0, tracer::normalize(n1 + n2 + n3)},
        {"a quarter along the first edge", 0.25, 0, tracer::normalize(n1 * 0.75 + n2 * 0.25)},
    };
    for (const TriangleSpec& spec : {forward, backward}) {
        Mesh* mesh = keep(make_mesh({spec}));
        // Supplying vertex normals marks the triangle smooth.
        EXPECT_TRUE(mesh->data->triangles[0].flags & tracer::kTriangleSmooth);
        for (const Case& c : cases) {
            const auto hits = hits_of(mesh, {c.x, c.y, -5}, {0, 0, 1});
            ASSERT_EQ(hits.size(), 1u) << c.name;
            EXPECT_VECTOR_NEAR(hits[0].normal, c.expected, 1e-6);
        }
    }
}

TEST_F(MeshTest, UVIsBarycentricOverTheVertexUVs) {
    // Legs of length 2: u runs 0.1 to 0.9 along x and v runs 0.2 to 0.6 along y.
    TriangleSpec forward{{Vector3{0, 0, 0}, Vector3{2, 0, 0}, Vector3{0, 2, 0}}};
    forward.uvs = {UVVector{0.1, 0.2}, UVVector{0.9, 0.2}, UVVector{0.1, 0.6}};
    forward.with_uv = true;
    TriangleSpec backward = forward;
    // Swapping points 0 and 2 together with their u/v entries keeps each point's u/v while
    // changing the winding.
    std::swap(backward.points[0], backward.points[2]);
    std::swap(backward.uvs[0], backward.uvs[2]);
    struct Case {
        double x, y, u, v;
    };
    // At (0.5, 0.5) the weights are 0.5, 0.25, 0.25, so u = 0.05 + 0.225 + 0.025 = 0.3 and v = 0.1
    // + 0.05 + 0.15 = 0.3.
    const Case cases[] = {
        {0, 0, 0.1, 0.2}, {2, 0, 0.9, 0.2},     {0, 2, 0.1, 0.6},
        {1, 0, 0.5, 0.2}, {0.5, 0.5, 0.3, 0.3},
    };
    for (const TriangleSpec& spec : {forward, backward}) {
        Mesh* mesh = keep(make_mesh({spec}));
        for (const Case& c : cases) {
            const auto hits = hits_of(mesh, {c.x, c.y, -5}, {0, 0, 1});
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_NEAR(hits[0].uv.u, c.u, 1e-6) << c.x << "," << c.y;
            EXPECT_NEAR(hits[0].uv.v, c.v, 1e-6) << c.x << "," << c.y;
        }
    }
    // Without u/v entries the hit keeps its own.
    Mesh* plain = keep(make_mesh(unit_square()));
    const auto hits = hits_of(plain, {0.5, 0.25, -5}, {0, 0, 1});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].uv.u, 0.0);
    EXPECT_EQ(hits[0].uv.v, 0.0);
}

TEST_F(MeshTest, NoPointIsInsideEvenAClosedMesh) {
    Mesh* mesh = keep(make_mesh(lumpy_sphere(6, 8)));
    // The centre of the closed sphere is reported as not inside, the same as a point far outside.
    EXPECT_FALSE(inside(mesh, {0, 0, 0}));
    EXPECT_FALSE(inside(mesh, {5, 5, 5}));
}

// The nearest hits of one ray on the mesh walked through its tree and on its copy without one.
struct TreeAndList {
    // a and hit_a come from the mesh with a tree, b and hit_b from the one without.
    bool hit_a = false, hit_b = false;
    tracer::Intersection a, b;
};
TreeAndList nearest_both(tracer::SceneObject* with_tree, tracer::SceneObject* without, const Vector3& origin,
                         const Vector3& direction) {
    // The ray is built from the given origin and direction, and the same ray is sent to both
    // objects.
    tracer::Ray ray;
    ray.origin = origin;
    ray.direction = direction;
    TreeAndList both;
    both.hit_a = tracer::nearest_intersection(both.a, with_tree, &ray);
    both.hit_b = tracer::nearest_intersection(both.b, without, &ray);
    return both;
}

// A mesh of 1,920 triangles and one of 72,000, whose tree the builder makes as it makes the
// trees of big meshes (cuts from a sample at the top, at the middles of the centres below).
TEST_F(MeshTest, TreeWalkFindsTheSameNearestHitAsEveryTriangle) {
    const tracer::Transform t = placement();
    // Each sphere size is tried without a transform and with the placement, so both object and
    // world rays go through the tree.
    for (const auto& [rings, segments] : {std::pair{24, 40}, std::pair{180, 200}})
    for (const tracer::Transform* transform :
         {static_cast<const tracer::Transform*>(nullptr), &t}) {
        // The counts are 2 · 24 · 40 = 1,920 and 2 · 180 · 200 = 72,000.
        SCOPED_TRACE(std::to_string(2 * rings * segments) + " triangles");
        Mesh* with_tree = keep(make_mesh(lumpy_sphere(rings, segments), transform, true));
        Mesh* without = keep(make_mesh(lumpy_sphere(rings, segments), transform, false));
        ASSERT_NE(with_tree->data->tree, nullptr);
        ASSERT_EQ(without->data->tree, nullptr);
        // The placement maps the object origin to (1, 2, 3), so rays are aimed around that point.
        const Vector3 centre = transform ? Vector3{1, 2, 3} : Vector3{0, 0, 0};
        unsigned seed = 99;
        // A fixed linear congruential step with unsigned wraparound; (seed >> 8) % 20001 gives 0
        // to 20000, which maps to −1 to 1 in steps of 1e-4, the same sequence every run.
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return double((seed >> 8) % 20001) / 10000.0 - 1.0;
        };
        int hit_count = 0;
        for (int i = 0; i < 400; ++i) {
            // Origins lie 6 from the centre in random directions and aim points within 1.2 of it,
            // so most rays cross the sphere.
            const Vector3 origin = centre + tracer::normalize({next(), next(), next()}) * 6.0;
            const Vector3 aim = centre + Vector3{next(), next(), next()} * 1.2;
            const Vector3 direction = tracer::normalize(aim - origin);
            const auto [hit_a, hit_b, a, b] = nearest_both(with_tree, without, origin, direction);
            ASSERT_EQ(hit_a, hit_b) << i;
            if (!hit_a) continue;
            ++hit_count;
            // Depths may differ only by rounding, but both walks must name the same triangle.
            EXPECT_NEAR(a.depth, b.depth, 1e-9) << i;
            EXPECT_EQ(a.class_data, b.class_data) << i;
        }
        EXPECT_GT(hit_count, 200);
    }
}

// A square grid of n × n cells in z = 0, two triangles a cell, raised in a ridge along one
// column so that not every triangle lies in one plane. Rays through its shared vertices and
// edges meet up to six triangles at the very same depth.
std::vector<TriangleSpec> grid(int n) {
    // Column n/2 rises from 0.25 by 0.01 per step in j, so the triangles either side of it are
    // tilted and not coplanar.
    auto height = [n](int i, int j) { return i == n / 2 ? 0.25 + 0.01 * j : 0.0; };
    auto point = [&](int i, int j) { return Vector3{double(i) / n, double(j) / n, height(i, j)}; };
    std::vector<TriangleSpec> specs;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Alternate diagonals, so vertices are shared by different numbers of triangles.
            const Vector3 a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            // Cells alternate between the a–c and b–d diagonals in a checkerboard.
            if ((i + j) % 2 == 0) {
                specs.push_back({{a, b, c}});
                specs.push_back({{a, c, d}});
            } else {
                specs.push_back({{a, b, d}});
                specs.push_back({{b, c, d}});
            }
        }
    }
    return specs;
}

// On equal depths the tree gives the triangle the walk over every triangle gives (the last in
// the array), whatever the tree's shape: the same hit, the same normal, the same picture.
// Grids of 1,152 and of 73,728 triangles (a big mesh's tree), with fewer rays into the big one. Both
// sizes are 3 · 2^k cells a side, so that every third grid line lies on a float exactly.
TEST_F(MeshTest, TreeGivesTheListWalksTriangleOnEqualDepths) {
    const tracer::Transform t = placement();
    // Sizes 24 and 192 give 1,152 and 73,728 triangles; the larger gets a tenth of the rays.
    for (const auto& [n, rays] : {std::pair{24, 6000}, std::pair{192, 600}})
    for (const tracer::Transform* transform : {static_cast<const tracer::Transform*>(nullptr), &t}) {
        SCOPED_TRACE(std::to_string(2 * n * n) + " triangles");
        Mesh* with_tree = keep(make_mesh(grid(n), transform, true));
        Mesh* without = keep(make_mesh(grid(n), transform, false));
        ASSERT_NE(with_tree->data->tree, nullptr);
        std::mt19937 engine(7);
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine); };
        int hit_count = 0, ties = 0;
        for (int r = 0; r < rays; ++r) {
            // Aimed exactly at a grid vertex, the middle of a cell edge, or anywhere.
            const int i = int(engine() % (n + 1)), j = int(engine() % (n + 1));
            // The target height repeats the grid's own ridge formula, so the target lies on a
            // vertex of the surface.
            Vector3 target{double(i) / n, double(j) / n, i == n / 2 ? 0.25 + 0.01 * j : 0.0};
            // Every third ray moves x to the middle of the cell edge, unless i is already the last
            // column.
            if (r % 3 == 1 && i < n) target.x = (i + 0.5) / n;
            if (r % 3 == 2) target = {uniform(0, 1), uniform(0, 1), 0.0};
            Vector3 origin, direction;
            if (r % 4 == 0) {
                // Straight down: two zero components.
                origin = target + Vector3{0, 0, 3};
                // Straight-down rays alternate +0.0 and −0.0 in x, so both signed zeros reach the
                // intersection code.
                direction = {r % 8 == 0 ? 0.0 : -0.0, 0.0, -1.0};
            } else {
                origin = target + Vector3{uniform(-2, 2), uniform(-2, 2), uniform(0.5, 3)};
                direction = tracer::normalize(target - origin);
            }
            // With a transform the ray is carried into world space, so it meets the same object
            // points as without one.
            if (transform != nullptr) {
                origin = tracer::transform_point(t, origin);
                direction = tracer::normalize(tracer::transform_direction(t, direction));
            }
            const auto [hit_a, hit_b, a, b] = nearest_both(with_tree, without, origin, direction);
            ASSERT_EQ(hit_a, hit_b) << r;
            if (!hit_b) continue;
            ++hit_count;
            // Here depth, triangle and point must match bit for bit, not within a tolerance.
            EXPECT_EQ(a.depth, b.depth) << r;
            EXPECT_EQ(a.class_data, b.class_data) << r;
            EXPECT_EQ(a.point, b.point) << r;
            const auto all = hits_of(without, origin, direction);
            // A tie is a ray for which more than one of the list walk's hits lies at exactly the
            // nearest depth.
            ties += std::count_if(all.begin(), all.end(), [&](const auto& h) { return h.depth == b.depth; }) > 1;
        }
        // For 6000 rays this asks for over 5000 hits and over 500 ties.
        EXPECT_GT(hit_count, rays * 5 / 6);
        EXPECT_GT(ties, rays / 12);  // the rays do meet shared edges and vertices
    }
}

TEST_F(MeshTest, WithoutATreeEveryHitIsKeptUpToTheStackSize) {
    std::vector<TriangleSpec> layers;
    for (int i = 0; i < 70; ++i)
        layers.push_back(
            {{Vector3{-1, -1, double(i)}, Vector3{1, -1, double(i)}, Vector3{0, 1, double(i)}}});
    Mesh* flat = keep(make_mesh(layers, nullptr, false));
    // The overflow counter is global, so only its change over this one ray is checked.
    const long overflows = tracer::istack_overflow_count();
    const auto hits = hits_of(flat, {0, 0, -5}, {0, 0, 1});
    // Without a tree every hit is pushed until the intersection stack holds max_intersections − 1;
    // each further hit counts as one overflow.
    EXPECT_EQ(hits.size(), std::size_t(tracer::g_options.max_intersections - 1));
    EXPECT_EQ(tracer::istack_overflow_count() - overflows,
              70 - (tracer::g_options.max_intersections - 1));
    // With the tree the walk stops behind the nearest layer.
    Mesh* treed = keep(make_mesh(layers));
    const auto nearest = hits_of(treed, {0, 0, -5}, {0, 0, 1});
    ASSERT_FALSE(nearest.empty());
    EXPECT_NEAR(nearest[0].depth, 5, 1e-9);
    // The tree walk stops early, so far fewer than the seventy layers are reported.
    EXPECT_LT(nearest.size(), 5u);
}

TEST_F(MeshTest, CopiedMeshOutlivesItsSource) {
    Mesh* source = make_mesh(lumpy_sphere(8, 12));
    tracer::MeshData* shared = source->data;
    // The copy shares the source's mesh data and raises its reference count rather than
    // duplicating it.
    auto* copy = static_cast<Mesh*>(tracer::copy_object(source));
    EXPECT_EQ(copy->data, shared);
    EXPECT_EQ(shared->references, 2);
    // The source is destroyed by hand and never kept, so only the copy is destroyed in TearDown.
    tracer::destroy_object(source);
    EXPECT_EQ(shared->references, 1);
    keep(copy);
    const auto hits = hits_of(copy, {0, 0, -5}, {0, 0, 1});
    ASSERT_FALSE(hits.empty());
    // The surface lies within 1.15 of the centre, so from z = −5 the first hit is deeper than 3.
    EXPECT_GT(hits[0].depth, 3.0);
}

TEST_F(MeshTest, OpaqueUnlessItsTextureFilters) {
    Mesh* mesh = keep(make_mesh(unit_square()));
    // With no texture, post-processing marks the mesh opaque.
    tracer::mesh_post_process(mesh);
    EXPECT_TRUE(mesh->flags & tracer::kOpaqueFlag);

    Mesh* glassy = keep(make_mesh(unit_square()));
    glassy->texture = tracer::create_texture();
    glassy->texture->pigment = tracer::create_pigment();
    glassy->texture->pigment->type = tracer::kPlainPattern;
    glassy->texture->pigment->flags |= tracer::kHasFilterFlag;
    // A plain pigment with the filter flag makes post-processing clear the opaque flag.
    tracer::mesh_post_process(glassy);
    EXPECT_FALSE(glassy->flags & tracer::kOpaqueFlag);
    glassy->texture->pigment->flags &= ~tracer::kHasFilterFlag;
    // Post-processing again after the filter flag is cleared sets opaque once more, so the flag is
    // worked out afresh on every call.
    tracer::mesh_post_process(glassy);
    EXPECT_TRUE(glassy->flags & tracer::kOpaqueFlag);
}

}  // namespace
