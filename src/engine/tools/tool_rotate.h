#pragma once
// The rotate tool: a drag around the selection centre turns the selection about the handle's
// axis by the angle the pointer sweeps on the plane normal to that axis, in the same sense as
// the pointer; the centre box turns about z, measured on a plane facing the camera. Its handles
// are a ring round each axis (the rings a pane sees edge on are left out there) and the centre
// box.

#include "engine/tools/tool.h"

namespace engine {

class KToolRotate : public KTool {
public:
    explicit KToolRotate(KSceneSelector* selector);

    void place(const KVector& centre) override;
    // A ring the pointer's ray passes close to, else the centre box.
    int handle_at(const KRay& ray) const override;
    // Draws at the placement; between drags it also takes the selection centre as the centre
    // of the next rotation.
    void draw_handles(KRenderDevice& device) override;
    void press(float x, float y, const KPointerEvent& event) override;
    void release(float x, float y, const KPointerEvent& event) override;
    void drag(float x, float y, const KPointerEvent& event) override;
    int kind() const override { return kToolRotate; }

    const KVector& rotation_centre() const { return rotation_centre_; }
    const KVector& plane_normal() const { return plane_normal_; }
    float angle() const { return angle_; }

private:
    KVector rotation_centre_;
    KVector to_press_;
    KVector to_current_;
    KVector cross_;
    KVector plane_normal_{0, 0, 1};
    float angle_ = 0.0f;
    KVector free_axis_{0, 0, 1};
};

}  // namespace engine
