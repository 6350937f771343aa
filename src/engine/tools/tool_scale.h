#pragma once
// The scale tool: a drag along one handle stretches the selection along that axis about each
// entity's own origin (factor = displacement × 0.1 + 1, so 10 units double the size); the
// centre box scales uniformly by the displacement along the camera's reference axis.

#include "engine/tools/tool.h"

namespace engine {

class KToolScale : public KTool {
public:
    explicit KToolScale(KSceneSelector* selector);

    void draw_handles(KRenderDevice& device) override;
    void press(float x, float y, const KPointerEvent& event) override;
    void release(float x, float y, const KPointerEvent& event) override;
    void drag(float x, float y, const KPointerEvent& event) override;
    int kind() const override { return kToolScale; }

    const KVector& factors() const { return factors_; }
    const KVector& reference() const { return reference_; }

private:
    KVector factors_{1, 1, 1};
    // The world x axis in the camera's eye coordinates, taken at press.
    KVector reference_{1, 0, 0};
    KVector centre_;
};

}  // namespace engine
