#pragma once
// The spot-light and camera glyphs: a source box and a target box joined by a segment. The two
// boxes are what the user picks and moves (each keeps its own transform stack); the glyph's own
// transform stays the identity. Light and camera positions are read from the boxes.

#include <memory>

#include "engine/meshes/mesh_entity.h"
#include "engine/meshes/primitive_meshes.h"
#include "engine/view/camera.h"

namespace engine {

class KMeshGlyph : public KMeshEntity {
public:
    // The source box: 0.1 wide, centred at z = 0.5 of the glyph; the target box: 0.2 wide at
    // z = −0.5.
    KMeshBox& source_box() { return *source_box_; }
    KMeshBox& target_box() { return *target_box_; }

    // When the glyph's own box is in view, appends whichever of its two boxes the ray crosses
    // (source first), never the glyph itself.
    void pick(const KCamera& camera, const KRay& ray, KEntityList& out) override;
    // Draws both boxes under their own matrices in the glyph material and the pane's display
    // mode, then the connecting segment in black.
    void draw_custom(KRenderDevice& device, KViewport* viewport) override;
    // "Glyph_Material": the glyphs' own, so that they never take the colour or lighting of
    // whatever was drawn before them.
    KMaterial* glyph_material() const { return glyph_material_; }

protected:
    explicit KMeshGlyph(std::string_view base_name);

private:
    KMaterial* glyph_material_ = nullptr;
    std::unique_ptr<KMeshBox> source_box_;
    std::unique_ptr<KMeshBox> target_box_;
};

// "SpotLight": always collected.
class KMeshSpotLight : public KMeshGlyph {
public:
    KMeshSpotLight();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;
};

// "Camera": carries a view camera named after the glyph, and is not collected into the view of
// that camera.
class KMeshCamera : public KMeshGlyph {
public:
    KMeshCamera();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;
    KCamera& camera() { return camera_; }

private:
    KCamera camera_;
};

}  // namespace engine
