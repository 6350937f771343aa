/*
 * Tests make_mesh, which turns an io::TriangleMesh of flat vertex, normal and index arrays into a
 * named, indexed KMesh. The arrays are first checked against each other. A refused mesh throws
 * std::invalid_argument and takes no name. A non-identity placement becomes part of the entity's
 * world transform, while the local box stays in file coordinates.
 */
#include "engine/meshes/mesh_import.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace engine {
namespace {

using MeshImportTest = EngineTest;

io::TriangleMesh triangle() {
    io::TriangleMesh mesh;
    // Three vertices whose normals all point along +z. Their extents give a local box from (0, 0,
    // 0) to (2, 1, 3).
    mesh.vertices = {0, 0, 0, 2, 0, 0, 0, 1, 3};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.indices = {0, 1, 2};
    return mesh;
}

TEST_F(MeshImportTest, ArraysMoveIntoANamedIndexedMesh) {
    const std::unique_ptr<KMesh> mesh = make_mesh(triangle());
    EXPECT_EQ(mesh->name(), "Mesh_1");
    EXPECT_EQ(mesh->vertex_count(), 3);
    EXPECT_EQ(mesh->indices(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh->normals(), triangle().normals);
    EXPECT_EQ(mesh->vertex_buffer()->indexed, 1);
    EXPECT_EQ(mesh->vertex_buffer()->primitive, kPrimitiveTriangles);
    EXPECT_EQ(mesh->vertex_buffer()->flags, kHasNormals);
    EXPECT_EQ(mesh->material()->name, "Sphere_Material1");
    ASSERT_NE(mesh->selection_box(), nullptr);
    // An identity placement leaves the stack as constructed.
    EXPECT_EQ(mesh->transforms().count(), 1u);
    EXPECT_EQ(mesh->transforms().local(), KMatrix());
    EXPECT_TRUE(near_vector(mesh->transforms().local_min(), {0, 0, 0}));
    EXPECT_TRUE(near_vector(mesh->transforms().local_max(), {2, 1, 3}));
}

TEST_F(MeshImportTest, FilePlacementMovesTheMeshInTheWorld) {
    io::TriangleMesh mesh = triangle();
    // Scale by 2, then move by (10, 20, 30).
    mesh.placement = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    const std::unique_ptr<KMesh> entity = make_mesh(std::move(mesh));
    EXPECT_TRUE(near_vector(entity->transforms().local_min(), {0, 0, 0}));
    // The world box is computed from the world matrix before world_min and world_max are read.
    entity->transforms().world_box(entity->world_matrix());
    EXPECT_TRUE(near_vector(entity->transforms().world_min(), {10, 20, 30}));
    EXPECT_TRUE(near_vector(entity->transforms().world_max(), {14, 22, 36}));
}

TEST_F(MeshImportTest, ArraysThatDoNotFitMakeNoEntity) {
    io::TriangleMesh bad = triangle();
    // Index 3 points past the three vertices.
    bad.indices = {0, 1, 3};
    EXPECT_THROW(make_mesh(bad), std::invalid_argument);
    bad = triangle();
    // Dropping one float leaves the normal array out of step with the vertex array.
    bad.normals.pop_back();
    EXPECT_THROW(make_mesh(bad), std::invalid_argument);
    // No name was taken by the refused meshes.
    EXPECT_EQ(make_mesh(triangle())->name(), "Mesh_1");
}

}  // namespace
}  // namespace engine
