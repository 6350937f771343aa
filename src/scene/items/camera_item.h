#pragma once
// Camera items. A target camera has a camera glyph in the scene that carries its view camera; a
// view camera (the panes' "Top", "Front", ...) has no entity, only a view camera of its own,
// and lives in the engine's camera registry.

#include <array>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/meshes/glyphs.h"
#include "engine/view/camera.h"
#include "scene/items/item.h"
#include "tracer/render/render_host.h"

namespace scene {

// Edited by CCameraOptions.
struct FocalBlurBlock {
    float aperture = 0.0f;
    float blur_samples = 0.0f;
    float confidence = 0.0f;
    float variance = 0.0f;
    std::array<float, 3> focal_point{0, 0, 0};
};

// Also the render's camera source: make_camera builds the tracer camera from the view camera.
class EngGenCamera : public EngGenItem, public engine::KCameraItem, public tracer::CameraSource {
public:
    // A target camera: a camera glyph whose view camera is named after it.
    EngGenCamera();
    // A view camera without glyph, named name.
    explicit EngGenCamera(std::string name);

    engine::KCamera& camera() override;
    // A new tracer camera looking as the view camera does; a camera on its own target is a
    // tracer error.
    tracer::Camera* make_camera() override;
    bool has_target() const { return entity() != nullptr; }
    // The glyph of a target camera, null for a view camera.
    engine::KMeshCamera* glyph() const;

    FocalBlurBlock focal_blur;

private:
    std::unique_ptr<engine::KCamera> own_camera_;
};

}  // namespace scene
