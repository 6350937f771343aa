/*
 * Supplies what the single-buffer entities share: releasing the buffer on destruction, the bracket
 * selection box, and the set-up of built-in materials that are fetched by name from the current
 * engine.
 */
#include "engine/meshes/mesh_entity.h"

#include "engine/core/engine.h"
#include "engine/meshes/primitive_meshes.h"
#include "engine/scene/material.h"

namespace engine {

KMeshEntity::~KMeshEntity() {
    buffer_.release();
}

void KMeshEntity::create_selection_box() {
    // Made in selection form, whose constructor gives it no selection box of its own, so the
    // nesting stops at one level.
    set_selection_box(std::make_unique<KMeshBox>(true));
}

void set_up_builtin_material(KMaterial& material) {
    const std::string& name = material.name;
    // Names are matched exactly; a name not listed leaves the material as the engine created it.
    if (name == "Sphere_Material1" || name == "Torus_Material1" || name == "Box_Material1" ||
        name == "Cone_Material1" || name == "Cylinder_Material1") {
        material.ambient = {1, 1, 0, 1};
    } else if (name == "Selection_Box") {
        material.lighting = 0;
    } else if (name == "Light_Material1") {
        material.ambient = {1, 1, 1, 1};
        material.lighting = 0;
    } else if (name == "Glyph_Material") {
        // Unlit white like the point-light glyph (an unlit material shows its diffuse).
        material.ambient = {1, 1, 1, 1};
        material.lighting = 0;
    }
}

void KMeshEntity::attach_material(std::string_view name) {
    buffer_.material = &KEngine::require_current().material(name, set_up_builtin_material);
}

}  // namespace engine
