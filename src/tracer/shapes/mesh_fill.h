#pragma once
// Filling a triangle mesh from an indexed one (shared points named by each triangle), as the
// modeller's meshes, imports and generated surfaces come, in one batch.

#include <cstdint>

#include "tracer/core/memory.h"
#include "tracer/shapes/mesh.h"

namespace tracer {

// Big meshes make big arrays: they sit on huge pages (see HugeVector).
struct IndexedMesh {
    HugeVector<Vector3> points;   // object space
    HugeVector<Vector3> normals;  // unit vertex normals, one a point; empty: every triangle flat
                                  // (a triangle naming a point past its end is flat too)
    HugeVector<int> corners;      // three point indices a triangle
    HugeVector<std::uint8_t> smooth;  // per triangle, when there are normals; empty (or short):
                                      // the triangles past its end smooth
};

// Fills empty mesh data with exactly the vertices, normals and triangles, in the same order,
// that entering the triangles one after the other through fresh tables gives: a triangle with
// a corner out of range or no area in its points is left out before anything of it is
// entered; then its three vertices, a smooth triangle's three vertex normals, and, unless two
// of its vertices came out as one stored vertex (then it is left out), its plane normal.
// `workers` threads share the per-triangle geometry and fill the vertex and normal tables side
// by side; the result does not depend on how many there are.
void fill_indexed_mesh(MeshData& data, const IndexedMesh& mesh, int workers);

}  // namespace tracer
