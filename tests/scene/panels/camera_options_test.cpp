/*
 * Tests the camera options panel of a target camera: its view camera, the defaults it shows, and
 * how edits reach the item's focal blur block. The fixture creates the camera through the
 * document, then takes the camera's CCameraOptions panel and that panel's fake window. The members
 * are declared in that order, so each initializer can use the one before it. type() sets a
 * control's text and calls control_changed, as when an edit is left. Out-of-range input is tried
 * through a parameterised suite.
 */
#include "scene/panels/camera_options.h"

#include <gtest/gtest.h>

#include "framework/messages.h"
#include "scene/items/camera_item.h"
#include "scene_fixture.h"

namespace scene {
namespace {

class CameraOptionsTest : public DocumentFixture {
protected:
    CameraOptionsTest()
        : camera(static_cast<EngGenCamera*>(document.create_item(ItemType::target_camera))),
          panel(panel_of<CCameraOptions>(*camera, "CCameraOptions")),
          window(fake_window(panel)) {}
    void type(int control, const std::string& text) {
        window.texts[control] = text;
        panel.control_changed(control);
    }
    EngGenCamera* camera;
    CCameraOptions& panel;
    FakePanelWindow& window;
};

TEST_F(CameraOptionsTest, TargetCameraCarriesTheGlyphsViewCamera) {
    ASSERT_TRUE(camera->has_target());
    // The item's camera is the glyph's camera object itself, not a copy, and it carries the
    // entity's name.
    EXPECT_EQ(&camera->camera(), &camera->glyph()->camera());
    EXPECT_EQ(camera->camera().name(), camera->entity()->name());
}

TEST_F(CameraOptionsTest, PanelStartsWithItsDefaultsWhileTheBlockIsZero) {
    // The window shows 0.9 and 0.0001 while the item's block still holds 0; these defaults reach
    // the block only through an edit.
    EXPECT_EQ(window.text(CCameraOptions::kConfidence), "0.9");
    EXPECT_EQ(window.text(CCameraOptions::kVariance), "0.0001");
    EXPECT_EQ(camera->focal_blur.confidence, 0.0f);
    EXPECT_EQ(camera->focal_blur.variance, 0.0f);
}

TEST_F(CameraOptionsTest, EditsWriteTheFocalBlurBlock) {
    type(CCameraOptions::kAperture, "0.4");
    type(CCameraOptions::kBlurSamples, "12");
    type(CCameraOptions::kConfidence, "0.5");
    type(CCameraOptions::kVariance, "0.25");
    // X and Y are set without a notification; the change of Z commits all three as one point.
    window.texts[CCameraOptions::kFocalX] = "1";
    window.texts[CCameraOptions::kFocalY] = "2";
    type(CCameraOptions::kFocalZ, "3");
    const FocalBlurBlock& blur = camera->focal_blur;
    EXPECT_FLOAT_EQ(blur.aperture, 0.4f);
    EXPECT_FLOAT_EQ(blur.blur_samples, 12.0f);
    EXPECT_FLOAT_EQ(blur.confidence, 0.5f);
    EXPECT_FLOAT_EQ(blur.variance, 0.25f);
    EXPECT_EQ(blur.focal_point, (std::array<float, 3>{1, 2, 3}));
}

struct RangeCase {
    int control;
    const char* text;
    const char* message;
};

class CameraOptionsRanges : public CameraOptionsTest,
                            public ::testing::WithParamInterface<RangeCase> {};

TEST_P(CameraOptionsRanges, OutOfRangeIsRefusedWithTheStandardMessage) {
    framework::ScopedMessageCapture messages;
    type(GetParam().control, GetParam().text);
    EXPECT_EQ(messages.messages(), std::vector<std::string>{GetParam().message});
    // A refused entry puts focus back on its control and leaves the block untouched.
    EXPECT_EQ(window.focused, GetParam().control);
    EXPECT_EQ(camera->focal_blur.confidence, 0.0f);
    EXPECT_EQ(camera->focal_blur.blur_samples, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CameraOptionsRanges,
    ::testing::Values(
        RangeCase{CCameraOptions::kConfidence, "2", "Please enter a number between 1e-05 and 1."},
        RangeCase{CCameraOptions::kConfidence, "0", "Please enter a number between 1e-05 and 1."},
        RangeCase{CCameraOptions::kVariance, "-0.5", "Please enter a number between 0 and 1."},
        RangeCase{CCameraOptions::kBlurSamples, "2.5", "Please enter an integer."}),
    [](const ::testing::TestParamInfo<RangeCase>& info) {
        // Parameter names must be unique and may use only letters, digits and underscores; the
        // index keeps the two confidence cases apart.
        return "control" + std::to_string(info.param.control) + "_case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace scene
