#pragma once
// Fills a triangle mesh the way the scene builder does, for tests that need one.

#include <array>
#include <vector>

#include "shapes/shape_test_support.h"
#include "tracer/shapes/mesh.h"

namespace shapes_test {

struct TriangleSpec {
    std::array<Vector3, 3> points;
    std::array<Vector3, 3> normals{};  // all zero: a flat triangle
    std::array<tracer::UVVector, 3> uvs{};
    bool with_uv = false;
};

inline bool smooth(const TriangleSpec& spec) {
    return tracer::length(spec.normals[0]) > 0.0;
}

// Fills a mesh the way the scene builder does: deduplicated vertices and normals, degenerate
// triangles (in their points or their stored vertices) skipped, then the box and the tree.
inline tracer::Mesh* make_mesh(const std::vector<TriangleSpec>& specs,
                               const tracer::Transform* transform = nullptr,
                               bool with_tree = true) {
    tracer::begin_mesh_tables();
    tracer::Mesh* mesh = tracer::create_mesh();
    if (!with_tree) mesh->flags &= ~tracer::kHierarchyFlag;
    tracer::MeshData* data = tracer::create_mesh_data();
    data->triangles = static_cast<tracer::MeshTriangle*>(tracer::tracer_alloc(
        specs.size() * sizeof(tracer::MeshTriangle), "triangle triangle mesh data"));
    int vertex_capacity = 0, normal_capacity = 0, uv_capacity = 0;
    for (const TriangleSpec& spec : specs) {
        if (tracer::triangle_is_degenerate(spec.points[0], spec.points[1], spec.points[2]))
            continue;
        tracer::MeshTriangle triangle;
        for (int i = 0; i < 3; ++i) {
            triangle.vertices[i] = tracer::add_mesh_vertex(data->vertex_count, vertex_capacity,
                                                           data->vertices, spec.points[i]);
            if (smooth(spec))
                triangle.vertex_normals[i] =
                    tracer::add_mesh_normal(data->normal_count, normal_capacity, data->normals,
                                            tracer::normalize(spec.normals[i]));
            if (spec.with_uv)
                triangle.uvs[i] =
                    tracer::add_mesh_uv(data->uv_count, uv_capacity, data->uvs, spec.uvs[i]);
        }
        Vector3 normal;
        if (!tracer::compute_triangle(triangle, smooth(spec), spec.points[0], spec.points[1],
                                      spec.points[2], normal))
            continue;
        triangle.normal =
            tracer::add_mesh_normal(data->normal_count, normal_capacity, data->normals, normal);
        data->triangles[data->triangle_count++] = triangle;
    }
    tracer::end_mesh_tables();
    mesh->data = data;
    if (transform != nullptr) set_own_transform(mesh, *transform);
    tracer::compute_mesh_box(mesh);
    tracer::build_mesh_tree(mesh);
    return mesh;
}

}  // namespace shapes_test
