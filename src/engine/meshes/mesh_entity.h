#pragma once
// Base of the entity kinds that draw one vertex buffer of their own.

#include <string_view>

#include "engine/scene/entity.h"
#include "engine/scene/vertex_buffer.h"

namespace engine {

class KMeshEntity : public KEntity {
public:
    ~KMeshEntity() override;

    KMaterial* material() override { return buffer_.material; }
    KVertexBuffer* vertex_buffer() override { return &buffer_; }

protected:
    explicit KMeshEntity(std::string_view base_name) : KEntity(base_name) {}

    KVertexBuffer& buffer() { return buffer_; }
    // Gives the entity its bracket-box selection box.
    void create_selection_box();
    // Attaches the shared material of that name, creating it first (set up by
    // set_up_builtin_material) if needed.
    void attach_material(std::string_view name);

private:
    KVertexBuffer buffer_;
};

// The set-up a built-in material gets when an entity kind creates it: the five object
// materials ("Sphere_Material1", "Torus_Material1", "Box_Material1", "Cone_Material1",
// "Cylinder_Material1") a yellow ambient (1, 1, 0, 1); "Selection_Box" no lighting;
// "Light_Material1" a white ambient and no lighting; "Glyph_Material" (the spot-light and camera
// glyphs) the same. Other names keep the defaults.
void set_up_builtin_material(KMaterial& material);

}  // namespace engine
