/*
 * Drives a translation drag. Press fixes the handle centre from the selection, sets the constraint
 * for the picked axis and pushes an identity transform. Drag turns the constrained pointer
 * displacement into a translation, and release re-places the handles at the selection's new
 * centre. Each drag step replaces the transform pushed at press, so the selection holds the total
 * offset since press rather than a sum of steps.
 */
#include "engine/tools/tool_move.h"

#include "engine/scene/scene_selector.h"

namespace engine {

KToolMove::KToolMove(KSceneSelector* selector) : KTool(selector, "KToolMove") {}

void KToolMove::draw_handles(KRenderDevice& device) {
    if (!active()) return;
    // Placed afresh from the selection as it is now, sized for the pane being drawn; the hit
    // test keeps the placed centre.
    const KVector centre = selector() ? selector()->centre() : centre_;
    draw_arrows(device, handle_matrices(centre, camera(), viewport()));
    if (button_held()) draw_shafts(device, placed_handles_in_view());
}

void KToolMove::press(float x, float y, const KPointerEvent&) {
    build_rays(x, y);
    KVector centre = centre_;
    if (selection_centre(centre)) centre_ = centre;
    set_up_axis_constraint(centre_);
    base_press(x, y);
    push_identity_on_selection();
}

void KToolMove::drag(float x, float y, const KPointerEvent& event) {
    if (!base_drag(x, y, event)) return;
    // This is the displacement since press, not since the last drag event.
    KVector delta = current_point() - press_point();
    // An axis handle keeps only its own component; any other handle keeps all three.
    switch (axis()) {
        case kAxisX:
            delta = {delta.x, 0, 0};
            break;
        case kAxisY:
            delta = {0, delta.y, 0};
            break;
        case kAxisZ:
            delta = {0, 0, delta.z};
            break;
        default:
            break;
    }
    replace_last_on_selection(KMatrix::translation(delta));
}

void KToolMove::release(float x, float y, const KPointerEvent&) {
    base_release(x, y);
    KVector centre;
    if (selection_centre(centre)) place(centre);
}

}  // namespace engine
