/*
 * Computes area-weighted vertex normals: face vectors are summed per vertex in double, and then
 * the selected vertices are normalised into mesh.normals.
 */
#include "io/triangle_mesh.h"

#include <cmath>

namespace io {

void compute_vertex_normals(TriangleMesh& mesh, const std::vector<bool>& only_these) {
    const std::size_t n = mesh.vertex_count();
    // Summed in double: a vertex of a fine scan collects many small faces.
    std::vector<double> sums(3 * n, 0.0);
    const std::vector<float>& v = mesh.vertices;
    // Only complete triples count: with 7 indices, the loop reads two triangles and ignores the
    // last index. Every index must be below the vertex count.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::size_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        const double ax = double(v[3 * i1]) - v[3 * i0], ay = double(v[3 * i1 + 1]) - v[3 * i0 + 1],
                     az = double(v[3 * i1 + 2]) - v[3 * i0 + 2];
        const double bx = double(v[3 * i2]) - v[3 * i0], by = double(v[3 * i2 + 1]) - v[3 * i0 + 1],
                     bz = double(v[3 * i2 + 2]) - v[3 * i0 + 2];
        // For v0 = (0,0,0), v1 = (1,0,0) and v2 = (0,1,0), this gives (0,0,1), whose length 1 is
        // twice the triangle's area of 0.5.
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        for (std::size_t i : {i0, i1, i2}) {
            sums[3 * i] += nx;
            sums[3 * i + 1] += ny;
            sums[3 * i + 2] += nz;
        }
    }
    // Existing normals are kept, and new slots are zero, so unselected vertices keep their values.
    mesh.normals.resize(3 * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        if (!only_these.empty() && !only_these[i]) continue;
        double x = sums[3 * i], y = sums[3 * i + 1], z = sums[3 * i + 2];
        const double length = std::sqrt(x * x + y * y + z * z);
        if (length > 1e-6) {
            x /= length;
            y /= length;
            z /= length;
        }
        mesh.normals[3 * i] = float(x);
        mesh.normals[3 * i + 1] = float(y);
        mesh.normals[3 * i + 2] = float(z);
    }
}

}  // namespace io
