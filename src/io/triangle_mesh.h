#pragma once
// An indexed triangle mesh as the readers deliver it: positions and vertex normals (three floats
// each), three 32-bit indices per triangle, and where the file places it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace io {

struct TriangleMesh {
    std::string name;                    // the file's name for the mesh, if it has one
    std::vector<float> vertices;         // x, y, z per vertex
    std::vector<float> normals;          // one per vertex
    std::vector<std::uint32_t> indices;  // i0, i1, i2 per triangle, each below the vertex count
    // Column-major 4 × 4 matrix, translation in elements 12 to 14; the identity unless the file
    // puts the mesh somewhere.
    std::array<float, 16> placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    std::size_t vertex_count() const { return vertices.size() / 3; }
    std::size_t triangle_count() const { return indices.size() / 3; }
};

// Vertex normals from the faces: each triangle adds its unnormalised face vector
// (v1 − v0) × (v2 − v0) to its three vertices, so larger faces weigh more and a collinear
// triangle adds nothing; then every normal longer than 1e-6 is made unit length and shorter
// ones (unused vertices) stay as they are. Only the vertices listed in only_these (all when
// empty) are written.
void compute_vertex_normals(TriangleMesh& mesh, const std::vector<bool>& only_these = {});

// Reader results: the value, or an empty value and a message naming the file and the fault.
struct MeshReadResult {
    TriangleMesh mesh;
    std::string error;
    bool ok() const { return error.empty(); }
};

struct MeshFileResult {
    std::vector<TriangleMesh> meshes;
    std::string error;
    bool cancelled = false;  // the progress callback asked to stop; error says so as well
    bool ok() const { return error.empty(); }
};

}  // namespace io
