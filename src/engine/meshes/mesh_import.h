#pragma once
// Turning a mesh the readers delivered into a KMesh entity.

#include <memory>

#include "engine/meshes/primitive_meshes.h"
#include "io/triangle_mesh.h"

namespace engine {

// A new KMesh (named through the current engine) holding the mesh's arrays; a placement other
// than the identity becomes the first matrix of its transform stack. std::invalid_argument
// for arrays that do not fit together (no entity is made then).
std::unique_ptr<KMesh> make_mesh(io::TriangleMesh mesh);

}  // namespace engine
