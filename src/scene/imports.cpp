/*
 * Turns files read by the io readers into document items; each import does nothing without a
 * current scene. Meshes go through two stages. make_meshes builds every engine mesh and keeps none
 * if one build throws. add_meshes then wraps each mesh in an EngGenMesh and registers it with the
 * document. 3DS cameras become target camera items whose view camera is set from the file's
 * values.
 */
#include "scene/imports.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/meshes/mesh_import.h"
#include "framework/messages.h"
#include "io/ifs_reader.h"
#include "io/three_ds_reader.h"
#include "scene/document.h"
#include "scene/items/camera_item.h"
#include "scene/items/geometry_items.h"
#include "scene/items/item_types.h"

namespace scene {

namespace {

// Builds every entity first, so that a mesh refused halfway adds none of them to the scene.
std::vector<std::unique_ptr<engine::KMesh>> make_meshes(std::vector<io::TriangleMesh> meshes,
                                                        const std::string& path) {
    std::vector<std::unique_ptr<engine::KMesh>> entities;
    try {
        for (io::TriangleMesh& mesh : meshes)
            entities.push_back(engine::make_mesh(std::move(mesh)));
    } catch (const std::exception& error) {
        framework::show_message(io::import_error(path, error.what()));
        // Meshes built before the failure are destroyed here, so a refused file adds none of them.
        entities.clear();
    }
    return entities;
}

// Registers the meshes as items; only the last one marks the document changed and redraws.
int add_meshes(SceneDocument& document, std::vector<std::unique_ptr<engine::KMesh>> entities,
               EngGenMesh** first = nullptr) {
    int added = 0;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        // release hands the mesh to the item as its entity.
        auto item = std::make_unique<EngGenMesh>(entities[i].release());
        // The second argument is true only for the last mesh: with 3 meshes it is false, false,
        // true.
        EngGenItem* registered = document.add_item(std::move(item), i + 1 == entities.size());
        // When add_item answers null the mesh is neither counted nor offered as first.
        if (registered == nullptr) continue;
        // first receives the first item actually registered, which is not entities[0] when that
        // one was refused.
        if (added++ == 0 && first != nullptr) *first = static_cast<EngGenMesh*>(registered);
    }
    return added;
}

}  // namespace

EngGenMesh* import_ifs(SceneDocument& document, const std::string& path) {
    if (document.current_scene() == nullptr) return nullptr;
    io::MeshReadResult read = io::read_ifs(path);
    if (!read.ok()) {
        framework::show_message(read.error);
        return nullptr;
    }
    std::vector<io::TriangleMesh> meshes;
    // read_ifs yields one mesh; it is put in a vector so it takes the same path as multi-mesh
    // files.
    meshes.push_back(std::move(read.mesh));
    EngGenMesh* item = nullptr;
    // item stays null when the mesh build throws or the document registers nothing.
    add_meshes(document, make_meshes(std::move(meshes), path), &item);
    return item;
}

int import_3ds(SceneDocument& document, const std::string& path) {
    if (document.current_scene() == nullptr) return 0;
    const auto cameras = io::read_3ds_cameras(path);
    // A read without a value adds nothing and shows no message.
    if (!cameras) return 0;
    int added = 0;
    for (std::size_t i = 0; i < cameras->size(); ++i) {
        const io::Camera3ds& source = (*cameras)[i];
        const bool last = i + 1 == cameras->size();
        auto* item =
            static_cast<EngGenCamera*>(document.add_item(make_item(ItemType::target_camera), last));
        if (item == nullptr) continue;
        engine::KCamera& camera = item->camera();
        camera.set_projection_kind(engine::kPerspective);
        // Aspect is fixed at 1 here, whatever the file says.
        camera.set_projection(source.field_of_view, 1.0f, source.near_range, source.far_range);
        const engine::KVector position{source.position[0], source.position[1], source.position[2]};
        camera.set_position(position);
        // Direction is target minus position, not normalised here: position (1,2,3) and target
        // (4,2,3) give (3,0,0).
        camera.set_direction(engine::KVector{source.target[0] - position.x,
                                             source.target[1] - position.y,
                                             source.target[2] - position.z});
        // Only cameras the document accepted are counted.
        ++added;
    }
    return added;
}

int import_mesh_file(SceneDocument& document, const std::string& path,
                     const io::ImportProgress& progress) {
    if (document.current_scene() == nullptr) return 0;
    io::MeshFileResult read = io::read_mesh_file(path, progress);
    if (!read.ok()) {
        // The user who cancelled knows why nothing came.
        if (!read.cancelled) framework::show_message(read.error);
        return 0;
    }
    // The progress callback goes to the reader only; registering the meshes reports nothing
    // through it.
    return add_meshes(document, make_meshes(std::move(read.meshes), path));
}

}  // namespace scene
