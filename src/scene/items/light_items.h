#pragma once
// The light items: a point light and a spot light. Both carry an area block and a light block;
// the spot light also a spot block. The option panels write into these blocks and the scene
// conversion reads them.

#include <array>
#include <cstdint>

#include "engine/meshes/glyphs.h"
#include "engine/meshes/primitive_meshes.h"
#include "scene/items/item.h"

namespace scene {

// Packed red-green-blue, red in the low byte.
constexpr std::uint32_t pack_rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return red | (green << 8) | (blue << 16);
}

// Edited by CAreaLightOptions.
struct AreaLightBlock {
    std::uint8_t enabled = 0;
    std::int32_t samples_1 = 10;  // along axis 1
    std::int32_t samples_2 = 10;  // along axis 2
    std::array<float, 3> axis_1{1, 0, 0};
    std::array<float, 3> axis_2{0, 1, 0};
};

// Edited by CLightOptions.
struct LightBlock {
    std::uint8_t media_interaction = 1;
    std::uint8_t media_attenuation = 0;
    std::uint32_t colour = pack_rgb(100, 100, 100);
    float power = 1.0f;  // multiplies the colour
};

// Edited by CSpotLightParams; angles in degrees.
struct SpotBlock {
    float hot_spot = 0.0f;
    float fall_off = 0.0f;
    float tightness = 0.0f;
};

class EngGenLight : public EngGenItem {
public:
    AreaLightBlock area;
    LightBlock light;

protected:
    EngGenLight(engine::KEntity* entity, int kind) : EngGenItem(entity, kind) {}
};

class EngGenPointLight : public EngGenLight {
public:
    EngGenPointLight();
    void BuildTracerObject() override;
    engine::KMeshLight& glyph() const;
};

class EngGenSpotLight : public EngGenLight {
public:
    EngGenSpotLight();
    void BuildTracerObject() override;
    engine::KMeshSpotLight& glyph() const;

    SpotBlock spot;
};

}  // namespace scene
