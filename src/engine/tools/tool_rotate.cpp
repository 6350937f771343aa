/*
 * Turns the selection by the angle the pointer sweeps around the rotation centre. Press picks the
 * drag plane from the handle's axis, or from a vector built from the camera direction for any
 * other handle, and constrains the pointer to it. Each drag measures the angle between the press
 * and current points as seen from the rotation centre. It then replaces the transform pushed at
 * press with a turn by that angle. rotation_centre_ is set by place and, between drags, by
 * draw_handles.
 */
#include "engine/tools/tool_rotate.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene_selector.h"
#include "engine/view/camera.h"
#include "framework/messages.h"

namespace engine {

namespace {

// A turn by angle that is anticlockwise about the positive axis. The engine's rotation about y
// turns +x towards +z, which is clockwise about +y, so that one takes the negated angle.
KMatrix turn_about(int axis, float angle) {
    switch (axis) {
        case KTool::kAxisX:
            return KMatrix::rotation_x(angle);
        case KTool::kAxisY:
            return KMatrix::rotation_y(-angle);
        default:
            return KMatrix::rotation_z(angle);
    }
}

}  // namespace

KToolRotate::KToolRotate(KSceneSelector* selector) : KTool(selector, "KToolRotate") {}

void KToolRotate::place(const KVector& centre) {
    KTool::place(centre);
    rotation_centre_ = centre;
}

void KToolRotate::draw_handles(KRenderDevice& device) {
    if (!active()) return;
    if (!button_held() && selector()) rotation_centre_ = selector()->centre();
    draw_rings(device, placed_handles_in_view());
}

int KToolRotate::handle_at(const KRay& ray) const {
    return ring_handle_at(ray);
}

void KToolRotate::press(float x, float y, const KPointerEvent&) {
    build_rays(x, y);
    KVector centre = rotation_centre_;
    // When no selection centre is found, the plane passes through the stored rotation centre
    // instead.
    selection_centre(centre);
    if (camera() == nullptr || viewport() == nullptr) {
        framework::show_message("Camera IS NULL");
    } else {
        const KVector d = camera()->direction();
        free_axis_ = {-d.x, -d.y, d.z};
        switch (axis()) {
            case kAxisX:
                plane_normal_ = {1, 0, 0};
                break;
            case kAxisY:
                plane_normal_ = {0, 1, 0};
                break;
            case kAxisZ:
                plane_normal_ = {0, 0, 1};
                break;
            default:
                plane_normal_ = free_axis_;
                break;
        }
        plane_normal_ = normalise(plane_normal_);
        set_constraint(KConstraint::plane_through(centre, plane_normal_));
    }
    base_press(x, y);
    push_identity_on_selection();
}

void KToolRotate::drag(float x, float y, const KPointerEvent& event) {
    if (!base_drag(x, y, event)) return;
    to_current_ = normalise(current_point() - rotation_centre_);
    to_press_ = normalise(press_point() - rotation_centre_);
    // The clamp stops rounding from pushing the dot product outside [−1, 1], where acos gives NaN;
    // the result lies in [0, π].
    angle_ = std::acos(std::clamp(dot(to_current_, to_press_), -1.0f, 1.0f));
    cross_ = cross(to_current_, to_press_);
    // Example: press point along +x, current point along +y, normal +z. The dot is 0, so the angle
    // is 90°, and cross(current, press) is −z, so the angle stays positive, which is the
    // anticlockwise turn turn_about builds.
    if (dot(cross_, plane_normal_) > 0.0f) angle_ = -angle_;
    replace_last_on_selection(turn_about(axis(), angle_));
}

void KToolRotate::release(float x, float y, const KPointerEvent&) {
    base_release(x, y);
}

}  // namespace engine
