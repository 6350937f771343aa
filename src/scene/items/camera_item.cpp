/*
 * A camera item either owns a free-standing view camera or, as a target camera, reaches its camera
 * through the KMeshCamera glyph it was built with.
 */
#include "scene/items/camera_item.h"

namespace scene {

EngGenCamera::EngGenCamera() : EngGenItem(new engine::KMeshCamera, kItemCamera) {}

EngGenCamera::EngGenCamera(std::string name)
    : EngGenItem(nullptr, kItemCamera), own_camera_(std::make_unique<engine::KCamera>(name)) {}

engine::KCamera& EngGenCamera::camera() {
    return own_camera_ ? *own_camera_ : glyph()->camera();
}

engine::KMeshCamera* EngGenCamera::glyph() const {
    return static_cast<engine::KMeshCamera*>(entity());
}

}  // namespace scene
