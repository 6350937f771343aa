// An imported mesh becomes a tracer triangle mesh: shared vertices and normals through the
// mesh tables, flat or smooth triangles, then the box and the triangle tree.

#include <cmath>

#include "engine/scene/entity.h"
#include "scene/conversion/tracer_placement.h"
#include "scene/items/geometry_items.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/shapes/mesh.h"

namespace scene {

namespace {

constexpr int kFirstTriangleCapacity = 256;
constexpr int kMaxTriangleCapacity = 0x3FFFFFFE;
constexpr double kTiny = 1e-10;

tracer::Vector3 vector_at(const std::vector<float>& values, std::size_t index) {
    const std::size_t i = index * 3;
    return {double(values[i]), double(values[i + 1]), double(values[i + 2])};
}

// A normal with every component negligible stands for "up".
tracer::Vector3 usable_normal(const tracer::Vector3& n) {
    if (std::fabs(n.x) < kTiny && std::fabs(n.y) < kTiny && std::fabs(n.z) < kTiny) return {0.0, 1.0, 0.0};
    return n;
}

double squared_difference(const tracer::Vector3& a, const tracer::Vector3& b) {
    const tracer::Vector3 d = a - b;
    return tracer::dot(d, d);
}

// The mesh data being filled, with the capacities of its growing arrays.
struct MeshFill {
    tracer::MeshData& data;
    int vertex_capacity = 0;
    int normal_capacity = 0;
    int triangle_capacity = 0;
};

void make_room_for_triangle(MeshFill& f) {
    if (f.data.triangle_count < f.triangle_capacity) return;
    if (f.triangle_capacity > kMaxTriangleCapacity) tracer::fatal_error("Too many triangles in triangle mesh.");
    f.triangle_capacity *= 2;
    f.data.triangles = static_cast<tracer::MeshTriangle*>(tracer::tracer_realloc(
        f.data.triangles, std::size_t(f.triangle_capacity) * sizeof(tracer::MeshTriangle),
        "triangle triangle mesh data"));
}

int add_vertex(MeshFill& f, const tracer::Vector3& point) {
    return tracer::add_mesh_vertex(f.data.vertex_count, f.vertex_capacity, f.data.vertices, point);
}

int add_normal(MeshFill& f, const tracer::Vector3& normal) {
    return tracer::add_mesh_normal(f.data.normal_count, f.normal_capacity, f.data.normals, normal);
}

// Enters one triangle; false when it is skipped (no area, or a zero normal).
bool add_triangle(MeshFill& f, const tracer::Vector3 (&points)[3], const tracer::Vector3* vertex_normals) {
    tracer::MeshTriangle triangle;
    bool smooth = false;
    if (vertex_normals != nullptr) {
        tracer::Vector3 n[3];
        for (int k = 0; k < 3; ++k) {
            n[k] = usable_normal(vertex_normals[k]);
            if (tracer::length(n[k]) == 0.0) return false;
        }
        if (tracer::triangle_is_degenerate(points[0], points[1], points[2])) return false;
        for (auto& normal : n) normal = tracer::normalize(normal);
        smooth = squared_difference(n[0], n[1]) > kTiny || squared_difference(n[1], n[2]) > kTiny ||
                 squared_difference(n[0], n[2]) > kTiny;
        if (smooth)
            for (int k = 0; k < 3; ++k) triangle.vertex_normals[k] = add_normal(f, n[k]);
    } else if (tracer::triangle_is_degenerate(points[0], points[1], points[2])) {
        return false;
    }
    make_room_for_triangle(f);
    for (int k = 0; k < 3; ++k) triangle.vertices[k] = add_vertex(f, points[k]);
    tracer::Vector3 face_normal;
    if (!tracer::compute_triangle(triangle, smooth, points[0], points[1], points[2], face_normal)) return false;
    triangle.normal = add_normal(f, face_normal);
    f.data.triangles[f.data.triangle_count++] = triangle;
    return true;
}

}  // namespace

void EngGenMesh::BuildTracerObject() {
    // A mesh is filled afresh every time; what an earlier (perhaps stopped) build left goes.
    if (tracer_object != nullptr) {
        tracer::destroy_object(tracer_object);
        tracer_object = nullptr;
    }
    engine::KMesh& source = mesh();
    const std::vector<float>& vertices = source.vertices();
    const std::vector<float>& normals = source.normals();
    const std::vector<std::uint32_t>& indices = source.indices();

    // The mesh and its data are held from the start, so a tracer error on the way leaves
    // nothing unowned: the item or its next build frees them.
    tracer::Mesh* shape = tracer::create_mesh();
    tracer_object = shape;
    shape->data = tracer::create_mesh_data();
    MeshFill f{*shape->data};
    f.triangle_capacity = kFirstTriangleCapacity;
    f.data.triangles = static_cast<tracer::MeshTriangle*>(tracer::tracer_alloc(
        std::size_t(f.triangle_capacity) * sizeof(tracer::MeshTriangle), "temporary triangle mesh data"));

    // Each mesh deduplicates against its own vertices only.
    tracer::begin_mesh_tables();
    const std::size_t vertex_count = vertices.size() / 3;
    const bool with_normals = smooth != 0 && normals.size() >= vertices.size();
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        tracer::Vector3 points[3];
        tracer::Vector3 vertex_normals[3];
        bool in_range = true;
        for (int k = 0; k < 3; ++k) {
            const std::size_t index = indices[i + std::size_t(k)];
            if (index >= vertex_count) {
                in_range = false;
                break;
            }
            points[k] = vector_at(vertices, index);
            if (with_normals) vertex_normals[k] = vector_at(normals, index);
        }
        if (in_range) add_triangle(f, points, with_normals ? vertex_normals : nullptr);
    }
    tracer::end_mesh_tables();
    if (f.data.triangle_count == 0) tracer::fatal_error("No triangles in triangle mesh.");

    place_tracer_object(*shape, entity()->transforms().local());
    tracer::compute_mesh_box(shape);
    tracer::build_mesh_tree(shape);
}

}  // namespace scene
