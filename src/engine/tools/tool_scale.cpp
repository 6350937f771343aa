/*
 * Scales the selection from the pointer's displacement since press. Press fixes the centre, the
 * axis constraint and the camera reference axis, then pushes an identity transform. Each drag
 * replaces that transform with a scale built from the displacement, and both press and release
 * reset the factors to one.
 */
#include "engine/tools/tool_scale.h"

#include "engine/scene/scene_selector.h"
#include "engine/view/camera.h"

namespace engine {

KToolScale::KToolScale(KSceneSelector* selector) : KTool(selector, "KToolScale") {}

void KToolScale::draw_handles(KRenderDevice& device) {
    if (!active()) return;
    if (!button_held() && selector()) centre_ = selector()->centre();
    draw_handle_set(device, placed_handles_in_view(), true);
}

void KToolScale::press(float x, float y, const KPointerEvent&) {
    build_rays(x, y);
    if (camera()) {
        const KMatrix view = camera()->view_matrix();
        reference_ = {view[0], view[1], view[2]};
    }
    KVector centre = centre_;
    if (selection_centre(centre)) centre_ = centre;
    set_up_axis_constraint(centre_);
    factors_ = {1, 1, 1};
    push_identity_on_selection();
    base_press(x, y);
}

void KToolScale::drag(float x, float y, const KPointerEvent& event) {
    if (!base_drag(x, y, event)) return;
    KVector delta = current_point() - press_point();
    KVector mask{1, 1, 1};
    switch (axis()) {
        case kAxisX:
            mask = {1, 0, 0};
            break;
        case kAxisY:
            mask = {0, 1, 0};
            break;
        case kAxisZ:
            mask = {0, 0, 1};
            break;
        case kAxisCentre: {
            // The centre box projects the displacement on reference_ and uses that one value for
            // all three axes, so the scale is uniform.
            const float along = dot(delta, reference_);
            delta = {along, along, along};
            break;
        }
        default:
            break;
    }
    // Example: 10 units along x gives 2, −5 gives 0.5 and −10 gives 0; masked-out axes stay at 1.
    for (int i = 0; i < 3; ++i) factors_[i] = mask[i] != 0.0f ? delta[i] * 0.1f + 1.0f : 1.0f;
    replace_last_on_selection(KMatrix::scale(factors_.x, factors_.y, factors_.z));
}

void KToolScale::release(float x, float y, const KPointerEvent&) {
    base_release(x, y);
    factors_ = {1, 1, 1};
}

}  // namespace engine
