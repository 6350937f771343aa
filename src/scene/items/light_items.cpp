#include "scene/items/light_items.h"

namespace scene {

EngGenPointLight::EngGenPointLight() : EngGenLight(new engine::KMeshLight, kItemPointLight) {}
engine::KMeshLight& EngGenPointLight::glyph() const {
    return static_cast<engine::KMeshLight&>(*entity());
}

EngGenSpotLight::EngGenSpotLight() : EngGenLight(new engine::KMeshSpotLight, kItemSpotLight) {}
engine::KMeshSpotLight& EngGenSpotLight::glyph() const {
    return static_cast<engine::KMeshSpotLight&>(*entity());
}

}  // namespace scene
