/*
 * Checks a mesh from the readers and turns it into a KMesh entity, copying its placement floats
 * into a matrix.
 */
#include "engine/meshes/mesh_import.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

std::unique_ptr<KMesh> make_mesh(io::TriangleMesh mesh) {
    // Checked before the entity exists, so a refused mesh takes no name.
    const std::size_t count = mesh.vertex_count();
    // Each index must stay below the mesh's vertex count, and the arrays must come in whole
    // triples with one normal triple per vertex triple.
    if (mesh.vertices.size() % 3 != 0 || mesh.normals.size() != mesh.vertices.size() ||
        mesh.indices.size() % 3 != 0 ||
        std::any_of(mesh.indices.begin(), mesh.indices.end(),
                    [&](std::uint32_t index) { return index >= count; })) {
        throw std::invalid_argument("mesh arrays that do not fit together");
    }
    auto entity = std::make_unique<KMesh>();
    entity->set_geometry(std::move(mesh.vertices), std::move(mesh.normals),
                         std::move(mesh.indices));
    KMatrix placement;
    std::copy(mesh.placement.begin(), mesh.placement.end(), placement.m);
    // An identity placement pushes nothing, leaving the transform stack as the KMesh constructor
    // made it.
    if (!(placement == KMatrix())) entity->transforms().push(placement);
    return entity;
}

}  // namespace engine
