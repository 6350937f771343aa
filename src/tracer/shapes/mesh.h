#pragma once
// Triangle mesh: deduplicated float vertices and normals, triangles with their plane data,
// optional per-vertex u/v, and a bounding tree over the triangles. Copies of a mesh share
// its data through a reference count.

#include <cstdint>

#include "tracer/objects/object.h"

namespace tracer {

struct MeshTree;

inline constexpr std::uint32_t kMeshType = 0x201;

// Mesh vertices and normals are kept as floats to halve the arrays.
struct MeshVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Triangle flag bits.
inline constexpr std::uint32_t kTriangleSmooth = 0x1;
inline constexpr int kTriangleAxisShift = 1;      // bits 1–2: dominant axis of the plane normal
inline constexpr int kTriangleEdgeAxisShift = 3;  // bits 3–4: dominant axis of vertex 3 → vertex 2

// A fresh triangle has every index −1.
struct MeshTriangle {
    std::uint32_t flags = 0;
    int vertices[3] = {-1, -1, -1};
    int normal = -1;                       // plane normal in the normal array
    float distance = 0.0f;                 // normal · point + distance = 0
    int vertex_normals[3] = {-1, -1, -1};  // smooth triangles
    int uvs[3] = {-1, -1, -1};
    float perpendicular[3] = {0.0f, 0.0f, 0.0f};  // smooth interpolation vector
};

inline int triangle_axis(const MeshTriangle& t) {
    return int(t.flags >> kTriangleAxisShift) & 3;
}
inline int triangle_edge_axis(const MeshTriangle& t) {
    return int(t.flags >> kTriangleEdgeAxisShift) & 3;
}

struct MeshData {
    int references = 1;
    int normal_count = 0;
    int vertex_count = 0;
    int triangle_count = 0;
    int uv_count = 0;
    MeshVector* normals = nullptr;  // unit normals
    MeshVector* vertices = nullptr;
    UVVector* uvs = nullptr;
    MeshTriangle* triangles = nullptr;
    // Bounding hierarchy over the triangles, a few triangles per leaf, with what the hit
    // test reads of each triangle copied into leaf order.
    MeshTree* tree = nullptr;
};

struct Mesh : SceneObject {
    MeshData* data = nullptr;
};

// Type 0x201, kind 512, flagged to build a tree; no own transform, no data.
Mesh* create_mesh();
// Empty data with reference count 1; the arrays are the builder's to fill (tracer blocks,
// freed with the data).
MeshData* create_mesh_data();

// The three hash tables (vertices, normals, u/v) that deduplicate entries while meshes are
// filled. The add functions create them on first use; a render frees them at its end.
void begin_mesh_tables();
void end_mesh_tables();

// Index of the point in the array, appending it when no entry within 1e-10 per coordinate
// exists; the array doubles when full. "Too many normals/vertices in mesh." is fatal past
// 0x3FFFFFFE entries.
int add_mesh_vertex(int& count, int& capacity, MeshVector*& array, const Vector3& point);
int add_mesh_normal(int& count, int& capacity, MeshVector*& array, const Vector3& normal);
int add_mesh_uv(int& count, int& capacity, UVVector*& array, const UVVector& uv);

// True when the three points span no area.
bool triangle_is_degenerate(const Vector3& p1, const Vector3& p2, const Vector3& p3);
// Plane, dominant axis, orientation and (for smooth triangles) the interpolation vector of a
// triangle whose vertex (and vertex normal and u/v) indices are set, from its points in
// object space. The unit plane normal comes back in `normal`, for the builder to enter in the
// normal array and store its index. False when the triangle has no area, in its points or in
// its stored vertices (two indices alike); the builder leaves such a triangle out.
bool compute_triangle(MeshTriangle& triangle, bool smooth, const Vector3& p1, const Vector3& p2,
                      const Vector3& p3, Vector3& normal);
// compute_triangle from the points alone, without looking at the stored vertex indices: the
// indices present are only swapped with the winding. False when the points span no area.
bool shape_triangle(MeshTriangle& triangle, bool smooth, const Vector3& p1, const Vector3& p2,
                    const Vector3& p3, Vector3& normal);

// World-space box: the bounds of every triangle's vertices through the own transform.
void compute_mesh_box(Mesh* mesh);
// Builds the bounding tree over the triangles (only when the object asks for one).
void build_mesh_tree(Mesh* mesh);
// The last step of post-processing for meshes: opaque when the texture is (or is missing).
void mesh_post_process(SceneObject* object);

}  // namespace tracer
