#include "io/triangle_mesh.h"

#include <gtest/gtest.h>

namespace {

TEST(VertexNormals, OnlyTheListedVerticesAreWritten) {
    io::TriangleMesh mesh;
    mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.indices = {0, 1, 2};
    mesh.normals = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    io::compute_vertex_normals(mesh, {true, false, true});
    EXPECT_EQ(mesh.normals, (std::vector<float>{0, 0, 1, 9, 9, 9, 0, 0, 1}));
}

TEST(VertexNormals, TinySumsStayUnnormalised) {
    // A face vector of length 1e-8 is below the 1e-6 limit and stays as it is.
    io::TriangleMesh mesh;
    mesh.vertices = {0, 0, 0, 1e-4f, 0, 0, 0, 1e-4f, 0};
    mesh.indices = {0, 1, 2};
    io::compute_vertex_normals(mesh);
    EXPECT_NEAR(mesh.normals[2], 1e-8, 1e-12);
    EXPECT_EQ(mesh.normals[0], 0.0f);
}

}  // namespace
