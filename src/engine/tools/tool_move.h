#pragma once
// The move tool: a drag along one arrow translates the selection along that world axis; the
// centre box (shown while the pointer rests on it) drags it in the plane facing the camera.

#include "engine/tools/tool.h"

namespace engine {

class KToolMove : public KTool {
public:
    explicit KToolMove(KSceneSelector* selector);

    // Handles follow the selection as it moves; while a drag is on, the shafts also stay drawn
    // where the drag started.
    void draw_handles(KRenderDevice& device) override;
    void press(float x, float y, const KPointerEvent& event) override;
    void release(float x, float y, const KPointerEvent& event) override;
    void drag(float x, float y, const KPointerEvent& event) override;
    int kind() const override { return kToolMove; }

    int plane_mode() const { return plane_mode_; }
    const KVector& centre() const { return centre_; }

private:
    int plane_mode_ = 0;  // the view plane; no other mode is used
    KVector centre_;
};

}  // namespace engine
