/*
 * Tests the panels of a spot light, each of which writes its own part of the item: the light
 * block, the photon flags, the area block and the spot block. The fixture creates one spot light
 * through the document. type() sets an edit's text and click() sets a check state, and each then
 * calls control_changed as the window would. Area samples are checked for refusal, and a point
 * light is checked to lack the spot panel while keeping the light options.
 */
#include "scene/panels/light_panels.h"

#include <gtest/gtest.h>

#include "framework/messages.h"
#include "scene_fixture.h"

namespace scene {
namespace {

class LightPanelsTest : public DocumentFixture {
protected:
    LightPanelsTest() {
        spot = static_cast<EngGenSpotLight*>(document.create_item(ItemType::spot_light));
    }
    // Types text into an edit and leaves it.
    void type(ItemPanel& panel, int control, const std::string& text) {
        fake_window(panel).texts[control] = text;
        panel.control_changed(control);
    }
    void click(ItemPanel& panel, int control, int state) {
        fake_window(panel).checks[control] = state;
        panel.control_changed(control);
    }
    EngGenSpotLight* spot = nullptr;
};

TEST_F(LightPanelsTest, NewLightBlocksHoldTheirDefaults) {
    EXPECT_EQ(spot->light.media_interaction, 1);
    EXPECT_EQ(spot->light.media_attenuation, 0);
    // A new light is grey, 100 in each channel, with power 1. Its area light is off with 10 by 10
    // samples, and it casts shadows.
    EXPECT_EQ(spot->light.colour, pack_rgb(100, 100, 100));
    EXPECT_FLOAT_EQ(spot->light.power, 1.0f);
    EXPECT_EQ(spot->area.enabled, 0);
    EXPECT_EQ(spot->area.samples_1, 10);
    EXPECT_EQ(spot->area.samples_2, 10);
    EXPECT_EQ(spot->area.axis_1, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(spot->area.axis_2, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(spot->spot.hot_spot, 0.0f);
    EXPECT_EQ(spot->casts_shadow, 1);
}

TEST_F(LightPanelsTest, LightOptionsWriteTheLightBlock) {
    auto& panel = panel_of<CLightOptions>(*spot, "CLightOptions");
    // The colour button starts white; the light stays grey until a colour is chosen.
    EXPECT_EQ(fake_window(panel).colour(CLightOptions::kColour), pack_rgb(255, 255, 255));
    // The no-shadow box is inverted: checking it sets casts_shadow to 0.
    click(panel, CLightOptions::kNoShadow, 1);
    click(panel, CLightOptions::kMediaInteraction, 0);
    click(panel, CLightOptions::kMediaAttenuation, 1);
    // Clicks alone leave the colour grey.
    EXPECT_EQ(spot->light.colour, pack_rgb(100, 100, 100));
    fake_window(panel).colours[CLightOptions::kColour] = pack_rgb(10, 20, 30);
    // The colour is set in the window first; the change notice then makes the panel copy it to the
    // light.
    panel.control_changed(CLightOptions::kColour);
    type(panel, CLightOptions::kPower, "2.5");
    EXPECT_EQ(spot->casts_shadow, 0);
    EXPECT_EQ(spot->light.media_interaction, 0);
    EXPECT_EQ(spot->light.media_attenuation, 1);
    EXPECT_EQ(spot->light.colour, pack_rgb(10, 20, 30));
    EXPECT_FLOAT_EQ(spot->light.power, 2.5f);
}

TEST_F(LightPanelsTest, LightPhotonsWriteReflectionAndRefraction) {
    auto& panel = panel_of<CLightPhotons>(*spot, "CLightPhotons");
    // Each box writes only its own flag, so refraction stays 0 until its box is clicked.
    click(panel, CLightPhotons::kReflection, 1);
    EXPECT_EQ(spot->photon_reflection, 1);
    EXPECT_EQ(spot->photon_refraction, 0);
    click(panel, CLightPhotons::kRefraction, 1);
    EXPECT_EQ(spot->photon_refraction, 1);
}

TEST_F(LightPanelsTest, AreaOptionsWriteTheAreaBlock) {
    auto& panel = panel_of<CAreaLightOptions>(*spot, "CAreaLightOptions");
    EXPECT_EQ(fake_window(panel).text(CAreaLightOptions::kAxis1X), "1");
    click(panel, CAreaLightOptions::kEnable, 1);
    type(panel, CAreaLightOptions::kSamples1, "4");
    type(panel, CAreaLightOptions::kSamples2, "6");
    // X is set without a notification, and the change of Z commits the whole axis: the untouched y
    // stays 0, giving (2, 0, 0.5).
    fake_window(panel).texts[CAreaLightOptions::kAxis1X] = "2";
    type(panel, CAreaLightOptions::kAxis1Z, "0.5");
    // In the same way, axis 2 becomes (-1, 3, 0) with its z untouched.
    fake_window(panel).texts[CAreaLightOptions::kAxis2X] = "-1";
    type(panel, CAreaLightOptions::kAxis2Y, "3");
    EXPECT_EQ(spot->area.enabled, 1);
    EXPECT_EQ(spot->area.samples_1, 4);
    EXPECT_EQ(spot->area.samples_2, 6);
    EXPECT_EQ(spot->area.axis_1, (std::array<float, 3>{2, 0, 0.5f}));
    EXPECT_EQ(spot->area.axis_2, (std::array<float, 3>{-1, 3, 0}));
}

TEST_F(LightPanelsTest, AreaSamplesMustBeAtLeastOne) {
    auto& panel = panel_of<CAreaLightOptions>(*spot, "CAreaLightOptions");
    framework::ScopedMessageCapture messages;
    // 0 is below the lower bound of 1, so it is refused with the standard message, focus returns
    // to the control, and samples_1 keeps its default 10.
    type(panel, CAreaLightOptions::kSamples1, "0");
    EXPECT_EQ(messages.messages(),
              std::vector<std::string>{"Please enter an integer between 1 and 1000."});
    EXPECT_EQ(fake_window(panel).focused, CAreaLightOptions::kSamples1);
    EXPECT_EQ(spot->area.samples_1, 10);
}

TEST_F(LightPanelsTest, SpotParametersWriteTheSpotBlock) {
    auto& panel = panel_of<CSpotLightParams>(*spot, "CSpotLightParams");
    // Each spot value is stored exactly as typed.
    type(panel, CSpotLightParams::kHotSpot, "30");
    type(panel, CSpotLightParams::kFallOff, "45");
    type(panel, CSpotLightParams::kTightness, "10");
    EXPECT_FLOAT_EQ(spot->spot.hot_spot, 30.0f);
    EXPECT_FLOAT_EQ(spot->spot.fall_off, 45.0f);
    EXPECT_FLOAT_EQ(spot->spot.tightness, 10.0f);
}

TEST_F(LightPanelsTest, PointLightsHaveNoSpotPanel) {
    EngGenItem* point = document.create_item(ItemType::point_light);
    // A point light has no spot panel but shares the light options, whose no-shadow box works the
    // same way.
    EXPECT_EQ(point->panel("CSpotLightParams"), nullptr);
    auto& options = panel_of<CLightOptions>(*point, "CLightOptions");
    click(options, CLightOptions::kNoShadow, 1);
    EXPECT_EQ(point->casts_shadow, 0);
}

}  // namespace
}  // namespace scene
