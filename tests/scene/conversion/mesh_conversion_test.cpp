// An imported mesh becomes a tracer triangle mesh: shared vertices, flat or smooth triangles,
// degenerate ones dropped, and a mesh with nothing left is a tracer error.

#include <gtest/gtest.h>

#include "conversion/conversion_fixture.h"
#include "engine/meshes/primitive_meshes.h"
#include "scene/items/geometry_items.h"
#include "tracer/shapes/mesh.h"

namespace scene {
namespace {

class MeshConversionTest : public ConversionFixture {
protected:
    EngGenMesh& add_mesh(std::vector<float> vertices, std::vector<float> normals, std::vector<std::uint32_t> indices) {
        auto* entity = new engine::KMesh;
        entity->set_geometry(std::move(vertices), std::move(normals), std::move(indices));
        return *static_cast<EngGenMesh*>(document.add_item(std::make_unique<EngGenMesh>(entity)));
    }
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
const std::vector<float> kUp{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const std::vector<std::uint32_t> kTwoTriangles{0, 1, 2, 0, 2, 3};

TEST_F(MeshConversionTest, SquareSharesItsFourVerticesAndIsFlat) {
    auto& item = add_mesh(kSquare, kUp, kTwoTriangles);
    const tracer::Mesh* mesh = convert(item);
    ASSERT_NE(mesh->data, nullptr);
    EXPECT_EQ(mesh->data->triangle_count, 2);
    EXPECT_EQ(mesh->data->vertex_count, 4);
    for (int t = 0; t < 2; ++t) EXPECT_EQ(mesh->data->triangles[t].flags & tracer::kTriangleSmooth, 0u) << t;
    EXPECT_FLOAT_EQ(mesh->bounding_box.corner[0], 0.0f);
    EXPECT_FLOAT_EQ(mesh->bounding_box.lengths[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh->bounding_box.lengths[1], 1.0f);
}

TEST_F(MeshConversionTest, DifferingVertexNormalsMakeASmoothTriangle) {
    std::vector<float> normals = kUp;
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
    EXPECT_EQ(mesh->data->triangles[0].flags & tracer::kTriangleSmooth, 0u);
}

TEST_F(MeshConversionTest, DegenerateOnlyMeshIsATracerError) {
    auto& item = add_mesh({0, 0, 0, 1, 1, 1, 2, 2, 2}, std::vector<float>(9, 0.0f), {0, 1, 2});
    TracerTexts texts;
    EXPECT_THROW(item.BuildTracerObject(), tracer::RenderAbort);
    EXPECT_TRUE(texts.contains(tracer::kFatalStream, "No triangles in triangle mesh."));
}

TEST_F(MeshConversionTest, DegenerateOnlyMeshEndsARealRender) {
    add_mesh({0, 0, 0, 1, 1, 1, 2, 2, 2}, std::vector<float>(9, 0.0f), {0, 1, 2});
    TracerTexts texts;
    const RenderResult result = render("Prespective", 8, 6);
    EXPECT_TRUE(result.aborted);
    EXPECT_TRUE(texts.contains(tracer::kFatalStream, "No triangles in triangle mesh."));
}

TEST_F(MeshConversionTest, ManyTrianglesGrowTheTriangleArray) {
    // A strip of 600 thin quads: more than the first 256 triangles.
    std::vector<float> vertices, normals;
    std::vector<std::uint32_t> indices;
    for (int i = 0; i <= 600; ++i)
        for (float y : {0.0f, 1.0f}) {
            vertices.insert(vertices.end(), {float(i), y, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
        }
    for (std::uint32_t i = 0; i < 600; ++i) {
        const std::uint32_t a = std::uint32_t(2 * i), b = std::uint32_t(a + 1), c = std::uint32_t(a + 2),
                            d = std::uint32_t(a + 3);
        indices.insert(indices.end(), {a, c, d, a, d, b});
    }
    auto& item = add_mesh(vertices, normals, indices);
    const tracer::Mesh* mesh = convert(item);
    EXPECT_EQ(mesh->data->triangle_count, 1200);
    EXPECT_EQ(mesh->data->vertex_count, 1202);
    EXPECT_FLOAT_EQ(mesh->bounding_box.lengths[0], 600.0f);
}

}  // namespace
}  // namespace scene
