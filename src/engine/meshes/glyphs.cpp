/*
 * Builds the spot-light and camera glyphs, each a line entity that owns a small source box and a
 * larger target box and is drawn and picked through them. The constructor fills a first segment,
 * makes both boxes and fetches the shared glyph material. pick culls on the glyph's world box,
 * then ray-tests each inner box. draw_custom draws each box under its own world matrix and
 * re-tessellates the segment between the box centres on every call. The two subclasses differ only
 * in when they put themselves into the opaque list.
 */
#include "engine/meshes/glyphs.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/meshes/tessellation.h"
#include "engine/render/render_device.h"
#include "engine/view/viewport.h"

namespace engine {

namespace {

constexpr std::uint32_t kSegmentColour = 0;  // black

// E.g. the source box (z 0.5, size 0.1) has its unit corners ±0.5 scaled to ±0.05, then moved so
// its centre sits at (0, 0, 0.5).
std::unique_ptr<KMeshBox> make_inner_box(float z, float size) {
    // Built in plain form, so each inner box also gets its own bracket selection box.
    auto box = std::make_unique<KMeshBox>(false);
    // Pushed translation first, scale second: the scale acts first, so the size stays as given.
    box->transforms().push(KMatrix::translation(0, 0, z));
    box->transforms().push(KMatrix::scale(size, size, size));
    return box;
}

bool ray_hits_entity_box(KEntity& entity, const KRay& ray) {
    // Refreshes the entity's world box from its current world matrix before the centre and half
    // extent are read.
    entity.transforms().world_box(entity.world_matrix());
    return ray_hits_box(ray, entity.transforms().world_centre(),
                        entity.transforms().world_half_extent());
}

}  // namespace

KMeshGlyph::KMeshGlyph(std::string_view base_name) : KMeshEntity(base_name) {
    set_draws_itself();
    KVertexBuffer& b = buffer();
    // The first segment runs along z from −0.5 to 0.5, between the two box positions as first
    // placed; draw_custom replaces it.
    b.vertex_count = tessellate_segment({0, 0, -0.5f}, {0, 0, 0.5f}, b.vertices, nullptr, nullptr);
    b.flags = 0;
    b.primitive = kPrimitiveLines;
    source_box_ = make_inner_box(0.5f, 0.1f);
    target_box_ = make_inner_box(-0.5f, 0.2f);
    glyph_material_ =
        &KEngine::require_current().material("Glyph_Material", set_up_builtin_material);
}

void KMeshGlyph::pick(const KCamera& camera, const KRay& ray, KEntityList& out) {
    update();
    transforms().world_box(world_matrix());
    // The two inner boxes are ray-tested only when the glyph's whole box passes the camera's view
    // test.
    if (!camera.box_in_view(transforms().world_min(), transforms().world_max())) return;
    if (ray_hits_entity_box(*source_box_, ray)) source_box_->accept_pick(out);
    if (ray_hits_entity_box(*target_box_, ray)) target_box_->accept_pick(out);
}

void KMeshGlyph::draw_custom(KRenderDevice& device, KViewport* viewport) {
    if (viewport != nullptr) {
        // The lower of the glyph's limit and the pane's mode is used, and the device is switched
        // only when that differs; with no viewport, the device keeps its current mode.
        const int mode = std::min(display_mode_limit(), viewport->display_mode);
        if (mode != device.polygon_mode()) device.set_polygon_mode(mode);
    }
    device.apply_material(*glyph_material_, 0);
    for (KMeshBox* box : {source_box_.get(), target_box_.get()}) {
        // Each box matrix is applied inside a push/pop pair, so the second box starts from the
        // same model-view as the first.
        device.push_model_view();
        device.multiply_model_view(box->world_matrix());
        device.draw_buffer(*box->vertex_buffer());
        device.pop_model_view();
    }
    // The segment joins the box centres in the glyph's space. A line is drawn as a line in every
    // polygon mode, so no mode change is needed for it.
    const KVector from = transform_point(source_box_->transforms().local(),
                                         source_box_->transforms().local_centre());
    const KVector to = transform_point(target_box_->transforms().local(),
                                       target_box_->transforms().local_centre());
    KVertexBuffer& b = buffer();
    b.vertex_count = tessellate_segment(from, to, b.vertices, nullptr, nullptr);
    // Multiplied without a push, so the glyph's world matrix is still on the model-view when this
    // method returns.
    device.multiply_model_view(world_matrix());
    device.draw_vertices(b, kSegmentColour);
}

KMeshSpotLight::KMeshSpotLight() : KMeshGlyph("SpotLight") {}

void KMeshSpotLight::collect(const KCamera&, KEntityList& opaque, KEntityList&) {
    // Added with no view test.
    opaque.push_back(this);
}

KMeshCamera::KMeshCamera() : KMeshGlyph("Camera"), camera_(name()) {}

void KMeshCamera::collect(const KCamera& camera, KEntityList& opaque, KEntityList&) {
    // Compares addresses, so only the camera this glyph owns is skipped, not another camera of the
    // same name.
    if (&camera != &camera_) opaque.push_back(this);
}

}  // namespace engine
