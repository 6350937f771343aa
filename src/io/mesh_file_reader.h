#pragma once
// The common mesh formats (Wavefront OBJ, PLY, STL, glTF 2.0 and whatever else Assimp reads):
// every mesh of the file, triangulated, with identical vertices joined, the file's vertex
// normals (area-weighted ones where the file has none or a zero one), and the placement the
// file's node hierarchy gives it. A mesh that several nodes use comes once per node.

#include <functional>
#include <string>

#include "io/triangle_mesh.h"

namespace io {

// Told the fraction done (0..1) now and then while a file loads; answering false stops it.
using ImportProgress = std::function<bool(float fraction)>;

// The meshes of the file in node order, or an error naming the file and the reader's complaint.
// Points and lines are dropped; a file with no triangles at all is refused.
MeshFileResult read_mesh_file(const std::string& path, const ImportProgress& progress = {});

// Patterns of the extensions the reader takes, as "*.obj *.ply ...".
std::string mesh_file_patterns();

}  // namespace io
