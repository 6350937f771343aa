#pragma once
// The option panels of light items: shadow, media and colour; photons; area light; spot cone.

#include <cstdint>

#include "scene/items/light_items.h"
#include "scene/panels/item_panel.h"

namespace scene {

// Template 161, editing the item's light block.
class CLightOptions : public ItemPanel {
public:
    static constexpr int kTemplate = 161;
    static constexpr int kNoShadow = 1036;
    static constexpr int kMediaInteraction = 1040;
    static constexpr int kMediaAttenuation = 1039;
    static constexpr int kColour = 1048;
    static constexpr int kPower = 1081;

    explicit CLightOptions(LightBlock* block) : block_(block) {}

    const char* class_name() const override { return "CLightOptions"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;

    std::int32_t no_shadow = 0;
    std::int32_t media_interaction = 1;
    std::int32_t media_attenuation = 0;
    // The button starts white; the item keeps its own colour until one is chosen.
    std::uint32_t colour = pack_rgb(255, 255, 255);
    float power = 1.0f;

protected:
    void apply(int control_id) override;

private:
    LightBlock* block_;
};

// Template 159: photons a light sends out.
class CLightPhotons : public ItemPanel {
public:
    static constexpr int kTemplate = 159;
    static constexpr int kReflection = 1367;
    static constexpr int kRefraction = 1019;

    const char* class_name() const override { return "CLightPhotons"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;

    std::int32_t reflection = 0;
    std::int32_t refraction = 0;

protected:
    void apply(int control_id) override;
};

// Template 174, editing the item's area block.
class CAreaLightOptions : public ItemPanel {
public:
    static constexpr int kTemplate = 174;
    static constexpr int kEnable = 1069;
    static constexpr int kSamples1 = 1070;
    static constexpr int kSamples2 = 1071;
    static constexpr int kAxis1X = 1076, kAxis1Y = 1072, kAxis1Z = 1073;
    static constexpr int kAxis2X = 1077, kAxis2Y = 1074, kAxis2Z = 1075;
    // A light needs at least one sample along each axis; the grid of samples is built per
    // render, so its size is kept within reason.
    static constexpr std::int32_t kMinSamples = 1;
    static constexpr std::int32_t kMaxSamples = 1000;

    explicit CAreaLightOptions(AreaLightBlock* block) : block_(block) {}

    const char* class_name() const override { return "CAreaLightOptions"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;

    std::int32_t enabled = 0;
    std::int32_t samples_1 = 10;
    std::int32_t samples_2 = 10;
    float axis_1[3] = {1, 0, 0};
    float axis_2[3] = {0, 1, 0};

protected:
    void apply(int control_id) override;

private:
    AreaLightBlock* block_;
};

// Template 176: the spot cone, angles in degrees.
class CSpotLightParams : public ItemPanel {
public:
    static constexpr int kTemplate = 176;
    static constexpr int kHotSpot = 1222;
    static constexpr int kFallOff = 1079;
    static constexpr int kTightness = 1080;

    const char* class_name() const override { return "CSpotLightParams"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;

    float hot_spot = 0.0f;
    float fall_off = 0.0f;
    float tightness = 0.0f;

protected:
    void apply(int control_id) override;
};

}  // namespace scene
