#pragma once
// Tessellators that fill the entities' vertex buffers: unit-sized primitives written in drawing
// order (no index arrays). Each writes positions as (x, y, z) triples into positions and, when
// the matching output is given, texture coordinates as (u, v) pairs and normals as triples, and
// answers the number of vertices written.

#include <climits>
#include <vector>

#include "engine/math/vector.h"

namespace engine {

// The most vertices one tessellated buffer takes: its count is an int and its positions are
// addressed as 3 × index in int. A request that would need more writes nothing and answers 0.
inline constexpr long long kMaxTessellatedVertices = INT_MAX / 3;

// Bands of a triangle strip from latitude phi0 to phi1, n + 1 vertex pairs each, joined by
// degenerate triangles; the poles lie on the y axis. n ≤ 3 or radius 0 write nothing, and so
// does an n whose n (n + 1) vertices pass kMaxTessellatedVertices.
int tessellate_sphere(const KVector& centre, float radius, int segments, float theta0, float theta1,
                      float phi0, float phi1, std::vector<float>& positions,
                      std::vector<float>* texture_coordinates, std::vector<float>* normals);

// Two triangles per cell around the z axis: tube_steps × ring_steps × 6 vertices (none for
// steps ≤ 0 or a count past kMaxTessellatedVertices).
int tessellate_torus(float tube_radius, float major_radius, int tube_steps, int ring_steps,
                     std::vector<float>& positions, std::vector<float>* normals);

// Twelve triangles, two per face, 36 vertices, each carrying its face normal.
int tessellate_box(const KVector& minimum, const KVector& maximum, std::vector<float>& positions,
                   std::vector<float>* texture_coordinates, std::vector<float>* normals);

// The selection brackets: at each corner three segments along the box edges, inwards, each 0.3
// of its edge's length: 48 vertices drawn as lines.
int tessellate_bracket_box(const KVector& minimum, const KVector& maximum,
                           std::vector<float>& positions);

// A strip of 2 (n + 1) vertices from the top circle to the base circle, without end caps; the
// cylinder is the same call with equal radii. Normals are the radial directions. No segments,
// or more than kMaxTessellatedVertices allows, write nothing.
int tessellate_cone(const KVector& base, const KVector& top, float base_radius, float top_radius,
                    int segments, std::vector<float>& positions,
                    std::vector<float>* texture_coordinates, std::vector<float>* normals);

// Eight faces as separate triangles, 24 vertices, each with its outward face normal.
int tessellate_octahedron(const KVector& centre, float radius, std::vector<float>& positions,
                          std::vector<float>* normals);

// One line segment: 2 vertices.
int tessellate_segment(const KVector& from, const KVector& to, std::vector<float>& positions,
                       std::vector<float>* texture_coordinates, std::vector<float>* normals);

}  // namespace engine
