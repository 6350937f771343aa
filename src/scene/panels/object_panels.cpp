/*
 * Builds the field tables of the geometry panels and writes their edits into the item. The
 * material panel is changed only by its button, which picks a texture material and writes the name
 * into both panel and item. The photon panel also clears its own reflection and refraction boxes
 * when caustics generation is turned off. The torus panel rebuilds the mesh and asks the current
 * engine to redraw.
 */
#include "scene/panels/object_panels.h"

#include "engine/core/engine.h"
#include "scene/items/geometry_items.h"
#include "scene/panels/material_picker.h"

namespace scene {

using framework::check_field;
using framework::float_field;
using framework::string_field;

framework::FieldTable CObjMaterialDlg::fields() {
    return {string_field(kName, material_name, "Material Name")};
}

std::vector<PanelButton> CObjMaterialDlg::buttons() const {
    return {{kSelect, "Select Material"}};
}

// Only the "Select Material" button is handled; any other id returns at once.
void CObjMaterialDlg::button_clicked(int control_id) {
    if (control_id != kSelect) return;
    const std::optional<std::string> choice = pick_material(kTextureMaterial);
    // A cancelled choice leaves both the panel and the item unchanged.
    if (!choice) return;
    material_name = *choice;
    // The name reaches the item here and not through apply or control_changed, so the edit
    // listener does not hear this change.
    if (target != nullptr) target->material_name = *choice;
    show_values();
}

framework::FieldTable CObjPhotonDlg::fields() {
    return {check_field(kReceive, receive_caustics, "Recieve Caustics"),
            check_field(kGenerate, generate_caustics, "Generate Caustics"),
            check_field(kReflection, reflection, "Reflection"),
            check_field(kRefraction, refraction, "Refraction")};
}

void CObjPhotonDlg::apply(int control_id) {
    switch (control_id) {
        case kReceive:
            target->receive_caustics = receive_caustics;
            break;
        case kGenerate:
            target->generate_caustics = generate_caustics;
            // When generation is turned off, the panel's reflection and refraction boxes are reset
            // to 0, while the item keeps its photon_reflection and photon_refraction.
            if (generate_caustics == 0) {
                reflection = 0;
                refraction = 0;
                // The window is refreshed so that it shows the cleared boxes. control_changed
                // compares the members after apply runs, so the cleared boxes are part of the
                // change it reports.
                show_values();
            }
            break;
        case kReflection:
            target->photon_reflection = reflection;
            break;
        case kRefraction:
            target->photon_refraction = refraction;
            break;
        default:
            break;
    }
}

framework::FieldTable CObjectOptions::fields() {
    return {check_field(kNoShadow, no_shadow, "No Shadow")};
}

// As on lights, a checked "No Shadow" (1) is stored as casts_shadow 0.
void CObjectOptions::apply(int control_id) {
    if (control_id == kNoShadow) target->casts_shadow = no_shadow == 0 ? 1 : 0;
}

framework::FieldTable CTorusOptions::fields() {
    return {float_field(kBigRadius, big_radius, "Big Radius"),
            float_field(kSmallRadius, small_radius, "Small Radius")};
}

void CTorusOptions::apply(int control_id) {
    auto* item = dynamic_cast<EngGenTorus*>(target);
    // Only a torus target with one of the two radius controls goes on; any other target or control
    // changes nothing.
    if (item == nullptr || (control_id != kBigRadius && control_id != kSmallRadius)) return;
    engine::KMeshTorus& torus = item->torus();
    if (control_id == kBigRadius) {
        torus.set_major_radius(big_radius);
    } else {
        torus.set_minor_radius(small_radius);
    }
    // The mesh is rebuilt after a radius changes, and the panes are redrawn only when an engine is
    // current.
    torus.rebuild();
    if (engine::KEngine* engine = engine::KEngine::current()) engine->redraw_all();
}

}  // namespace scene
