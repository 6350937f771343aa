// An imported mesh becomes a tracer triangle mesh: shared vertices, flat or smooth triangles,
// degenerate ones dropped, and a mesh with nothing left is a tracer error.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "conversion/conversion_fixture.h"
#include "engine/meshes/primitive_meshes.h"
#include "scene/items/geometry_items.h"
#include "tracer/core/memory.h"
#include "tracer/render/options.h"
#include "tracer/shapes/mesh.h"

namespace scene {
namespace {

// The fixture holds the one converted mesh in owned. Its destructor destroys that mesh and then
// ends the tracer's mesh tables.
class MeshConversionTest : public ConversionFixture {
protected:
    // The arrays are flat: three floats per vertex or normal, and three indices per triangle.
    // add_item returns the stored item as a base pointer, which is cast back.
    EngGenMesh& add_mesh(std::vector<float> vertices, std::vector<float> normals, std::vector<std::uint32_t> indices) {
        auto* entity = new engine::KMesh;
        entity->set_geometry(std::move(vertices), std::move(normals), std::move(indices));
        return *static_cast<EngGenMesh*>(document.add_item(std::make_unique<EngGenMesh>(entity)));
    }
    // owned keeps only the latest mesh. A test that converts more than once must destroy the
    // earlier mesh itself, as the thread-count test does.
    tracer::Mesh* convert(EngGenMesh& item) {
        item.BuildTracerObject();
        auto* mesh = static_cast<tracer::Mesh*>(item.FinishTracerObject(no_materials));
        owned = mesh;
        return mesh;
    }
    ~MeshConversionTest() override {
        if (owned != nullptr) tracer::destroy_object(owned);
        tracer::end_mesh_tables();
    }
    tracer::SceneObject* owned = nullptr;
};

// A unit square in the plane z = 0 as two triangles, every normal up.
const std::vector<float> kSquare{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// Four identical normals (0, 0, 1), one per vertex of kSquare.
const std::vector<float> kUp{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
// The triangles (0, 1, 2) and (0, 2, 3) share vertices 0 and 2: six indices over four points.
const std::vector<std::uint32_t> kTwoTriangles{0, 1, 2, 0, 2, 3};

TEST_F(MeshConversionTest, SquareSharesItsFourVerticesAndIsFlat) {
    auto& item = add_mesh(kSquare, kUp, kTwoTriangles);
    const tracer::Mesh* mesh = convert(item);
    ASSERT_NE(mesh->data, nullptr);
    EXPECT_EQ(mesh->data->triangle_count, 2);
    // 4, not 6, shows that the shared corners are stored once. All normals are equal, so neither
    // triangle is smooth.
    EXPECT_EQ(mesh->data->vertex_count, 4);
    for (int t = 0; t < 2; ++t) EXPECT_EQ(mesh->data->triangles[t].flags & tracer::kTriangleSmooth, 0u) << t;
    EXPECT_FLOAT_EQ(mesh->bounding_box.corner[0], 0.0f);
    EXPECT_FLOAT_EQ(mesh->bounding_box.lengths[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh->bounding_box.lengths[1], 1.0f);
}

TEST_F(MeshConversionTest, DifferingVertexNormalsMakeASmoothTriangle) {
    std::vector<float> normals = kUp;
    // Index 3 is the x of vertex 1's normal, which becomes (1, 0, 1).
    normals[3] = 1.0f;  // vertex 1 leans towards +x
    auto& item = add_mesh(kSquare, normals, kTwoTriangles);
    const tracer::Mesh* mesh = convert(item);
    ASSERT_EQ(mesh->data->triangle_count, 2);
    EXPECT_NE(mesh->data->triangles[0].flags & tracer::kTriangleSmooth, 0u) << "uses vertex 1";
    EXPECT_EQ(mesh->data->triangles[1].flags & tracer::kTriangleSmooth, 0u) << "does not";
}

TEST_F(MeshConversionTest, ZeroNormalsCountAsUpAndDegenerateTrianglesAreDropped) {
    const std::vector<float> vertices{0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0};
    const std::vector<float> zero(12, 0.0f);
    // Triangle 2 lies on a line (0, 1, 3 are collinear).
    auto& item = add_mesh(vertices, zero, {0, 1, 2, 0, 1, 3});
    const tracer::Mesh* mesh = convert(item);
    EXPECT_EQ(mesh->data->triangle_count, 1);
    // All three zero normals are replaced by the same direction. They are then equal, so the
    // remaining triangle is flat.
    EXPECT_EQ(mesh->data->triangles[0].flags & tracer::kTriangleSmooth, 0u);
}

TEST_F(MeshConversionTest, DegenerateOnlyMeshIsATracerError) {
    // (0,0,0), (1,1,1) and (2,2,2) lie on one line, so no triangle survives.
    auto& item = add_mesh({0, 0, 0, 1, 1, 1, 2, 2, 2}, std::vector<float>(9, 0.0f), {0, 1, 2});
    // texts is created before the build so that the fatal message can be checked afterwards.
    TracerTexts texts;
    EXPECT_THROW(item.BuildTracerObject(), tracer::RenderAbort);
    EXPECT_TRUE(texts.contains(tracer::kFatalStream, "No triangles in triangle mesh."));
}

TEST_F(MeshConversionTest, DegenerateOnlyMeshEndsARealRender) {
    add_mesh({0, 0, 0, 1, 1, 1, 2, 2, 2}, std::vector<float>(9, 0.0f), {0, 1, 2});
    TracerTexts texts;
    // The same mesh goes through the fixture's full render. The build failure must abort that
    // render rather than escape from it.
    const RenderResult result = render("Prespective", 8, 6);
    EXPECT_TRUE(result.aborted);
    EXPECT_TRUE(texts.contains(tracer::kFatalStream, "No triangles in triangle mesh."));
}

TEST_F(MeshConversionTest, ManyTrianglesGrowTheTriangleArray) {
    // A strip of 600 thin quads: more than the first 256 triangles.
    std::vector<float> vertices, normals;
    std::vector<std::uint32_t> indices;
    // 601 columns of two vertices each give 1202 vertices.
    for (int i = 0; i <= 600; ++i)
        for (float y : {0.0f, 1.0f}) {
            vertices.insert(vertices.end(), {float(i), y, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
        }
    for (std::uint32_t i = 0; i < 600; ++i) {
        // a and b are column i at y = 0 and y = 1, and c and d are column i + 1. The triangles (a,
        // c, d) and (a, d, b) cover one quad, giving 600 × 2 = 1200 triangles.
        const std::uint32_t a = std::uint32_t(2 * i), b = std::uint32_t(a + 1), c = std::uint32_t(a + 2),
                            d = std::uint32_t(a + 3);
        indices.insert(indices.end(), {a, c, d, a, d, b});
    }
    auto& item = add_mesh(vertices, normals, indices);
    const tracer::Mesh* mesh = convert(item);
    EXPECT_EQ(mesh->data->triangle_count, 1200);
    EXPECT_EQ(mesh->data->vertex_count, 1202);
    // The strip runs from x = 0 to x = 600.
    EXPECT_FLOAT_EQ(mesh->bounding_box.lengths[0], 600.0f);
}

// The old way of filling a converted mesh, one triangle after the other through the render's
// tables: what the batch fill must give, array for array.
struct OneByOne {
    std::vector<tracer::MeshVector> vertices, normals;
    std::vector<tracer::MeshTriangle> triangles;
};

// Reference fill, one triangle at a time: it skips out-of-range indices, replaces near-zero
// normals with (0, 1, 0), and skips degenerate positions. It then normalises the normals, marks
// the triangle smooth if any two of them differ, and adds vertex normals only for smooth
// triangles. Vertices come next, then compute_triangle, which can still reject, and finally the
// plane normal.
OneByOne fill_one_by_one(const std::vector<float>& vertices, const std::vector<float>& normals,
                         const std::vector<std::uint32_t>& indices) {
    auto at = [](const std::vector<float>& v, std::size_t i) {
        return tracer::Vector3{v[3 * i], v[3 * i + 1], v[3 * i + 2]};
    };
    // Ending and then beginning gives fresh tables, whatever an earlier conversion left open.
    tracer::end_mesh_tables();
    tracer::begin_mesh_tables();
    int vertex_count = 0, vertex_capacity = 0, normal_count = 0, normal_capacity = 0;
    tracer::MeshVector *vertex_array = nullptr, *normal_array = nullptr;
    OneByOne out;
    const std::size_t points = vertices.size() / 3;
    // i + 2 < size drops a trailing incomplete triple.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t c[3] = {indices[i], indices[i + 1], indices[i + 2]};
        // A triangle with any index past the last point is dropped without error.
        if (c[0] >= points || c[1] >= points || c[2] >= points) continue;
        const tracer::Vector3 p[3] = {at(vertices, c[0]), at(vertices, c[1]), at(vertices, c[2])};
        tracer::Vector3 n[3];
        for (int k = 0; k < 3; ++k) {
            n[k] = at(normals, c[k]);
            // The zero test comes before normalize, which would otherwise be given a zero-length
            // vector.
            if (std::fabs(n[k].x) < 1e-10 && std::fabs(n[k].y) < 1e-10 && std::fabs(n[k].z) < 1e-10)
                n[k] = {0, 1, 0};
        }
        if (tracer::triangle_is_degenerate(p[0], p[1], p[2])) continue;
        for (auto& v : n) v = tracer::normalize(v);
        auto apart = [](const tracer::Vector3& a, const tracer::Vector3& b) {
            return tracer::dot(a - b, a - b) > 1e-10;
        };
        // Normals count as different when their squared distance after normalising exceeds 1e-10.
        const bool smooth = apart(n[0], n[1]) || apart(n[1], n[2]) || apart(n[0], n[2]);
        tracer::MeshTriangle triangle;
        if (smooth)
            for (int k = 0; k < 3; ++k)
                triangle.vertex_normals[k] =
                    tracer::add_mesh_normal(normal_count, normal_capacity, normal_array, n[k]);
        // Each call returns the index of the point in the tables begun above. The vertices are
        // added after any vertex normals and before the plane normal, and the batch fill must keep
        // the same order.
        for (int k = 0; k < 3; ++k)
            triangle.vertices[k] =
                tracer::add_mesh_vertex(vertex_count, vertex_capacity, vertex_array, p[k]);
        tracer::Vector3 plane;
        // A triangle rejected here leaves its vertices and any vertex normals already in the
        // tables. The batch fill must match that too.
        if (!tracer::compute_triangle(triangle, smooth, p[0], p[1], p[2], plane)) continue;
        triangle.normal =
            tracer::add_mesh_normal(normal_count, normal_capacity, normal_array, plane);
        out.triangles.push_back(triangle);
    }
    // The tables are ended before the arrays are copied. The arrays belong to this function and
    // are released with tracer_free.
    tracer::end_mesh_tables();
    out.vertices.assign(vertex_array, vertex_array + vertex_count);
    out.normals.assign(normal_array, normal_array + normal_count);
    tracer::tracer_free(vertex_array);
    tracer::tracer_free(normal_array);
    return out;
}

// A closed tube of shared vertices, big enough for the build to share its work between
// threads: its seam column lies within 1e-10 of the first one without being the same floats
// (sin 2π is −2.4e-16), some vertex normals are zero (up) or equal (flat triangles), and some
// triangles have no area.
TEST_F(MeshConversionTest, SharedVerticesConvertAsTriangleByTriangleForAnyThreadCount) {
    // 161 columns × 64 rows give 10304 vertices. Column 160 is the seam at angle 2π.
    constexpr int kAround = 160, kAlong = 64;
    const double pi = 3.14159265358979323846;
    std::vector<float> vertices, normals;
    for (int i = 0; i <= kAround; ++i) {
        const double a = 2.0 * pi * i / kAround;
        for (int j = 0; j < kAlong; ++j) {
            vertices.insert(vertices.end(),
                            {float(std::cos(a)), float(j * 0.05), float(std::sin(a))});
            // Rows 0, 9, 18, … get zero normals, and other multiples of 5 get (0, 0, 1). The rest
            // get a radial normal with a y tilt of 0, 0.1 or 0.2.
            if (j % 9 == 0)
                normals.insert(normals.end(), {0.0f, 0.0f, 0.0f});
            else if (j % 5 == 0)
                normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            else
                normals.insert(normals.end(),
                               {float(std::cos(a)), 0.1f * float(j % 3), float(std::sin(a))});
        }
    }
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < kAround; ++i) {
        for (int j = 0; j + 1 < kAlong; ++j) {
            const auto at = [](int i2, int j2) { return std::uint32_t(i2 * kAlong + j2); };
            indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                           at(i + 1, j + 1), at(i, j + 1)});
            // Repeating a vertex gives a triangle with no area. This happens on rows 0, 17, 34 and
            // 51, so 4 × 160 = 640 such triangles are added.
            if (j % 17 == 0) indices.insert(indices.end(), {at(i, j), at(i, j + 1), at(i, j + 1)});
        }
    }
    // 160 × 63 × 2 = 20160 quad triangles, which puts the reference above 20000.
    const OneByOne expected = fill_one_by_one(vertices, normals, indices);
    ASSERT_GT(expected.triangles.size(), 20000u);
    // The thread count is a global option, so it is saved to be put back after the loop.
    const int saved = tracer::g_options.threads;
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        tracer::g_options.threads = threads;
        // Each pass converts a new item with the same arrays.
        auto& item = add_mesh(vertices, normals, indices);
        const tracer::Mesh* mesh = convert(item);
        const tracer::MeshData& data = *mesh->data;
        ASSERT_EQ(data.vertex_count, int(expected.vertices.size()));
        ASSERT_EQ(data.normal_count, int(expected.normals.size()));
        ASSERT_EQ(data.triangle_count, int(expected.triangles.size()));
        // A byte comparison, so counts, order and every stored float must match the reference
        // exactly, not just within a tolerance.
        EXPECT_EQ(std::memcmp(data.vertices, expected.vertices.data(),
                              expected.vertices.size() * sizeof(tracer::MeshVector)),
                  0);
        EXPECT_EQ(std::memcmp(data.normals, expected.normals.data(),
                              expected.normals.size() * sizeof(tracer::MeshVector)),
                  0);
        EXPECT_EQ(std::memcmp(data.triangles, expected.triangles.data(),
                              expected.triangles.size() * sizeof(tracer::MeshTriangle)),
                  0);
        // Destroyed here because owned holds only one mesh and the next pass sets it again.
        tracer::destroy_object(owned);
        owned = nullptr;
    }
    tracer::g_options.threads = saved;
}

}  // namespace
}  // namespace scene
