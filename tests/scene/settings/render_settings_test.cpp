// The render settings' field table: the dialog's controls, their order and their ranges.

#include "scene/settings/render_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace scene {
namespace {

// Keeps a dialog's control state in maps keyed by control id, so update_data can run in both
// directions without any window.
class PlainControls : public framework::FieldControls {
public:
    // A control never written reads as empty text, unchecked or combo index 0; count is checked
    // before at, so reading never adds entries.
    std::string text(int id) const override { return texts.count(id) ? texts.at(id) : std::string(); }
    void set_text(int id, const std::string& text) override { texts[id] = text; }
    int check(int id) const override { return checks.count(id) ? checks.at(id) : 0; }
    void set_check(int id, int state) override { checks[id] = state; }
    int combo_index(int id) const override { return combos.count(id) ? combos.at(id) : 0; }
    void set_combo_index(int id, int index) override { combos[id] = index; }
    // Colours are not kept: every colour reads back as 0 and writes are dropped.
    std::uint32_t colour(int) const override { return 0; }
    void set_colour(int, std::uint32_t) override {}
    // Records the last control given focus, so a test can check where a refused exchange sent the
    // user.
    void focus(int id) override { focused = id; }
    std::map<int, std::string> texts;
    std::map<int, int> checks;
    std::map<int, int> combos;
    int focused = 0;
};

// Passing false writes the settings into the controls; the expected values are those of a freshly
// built RenderSettings.
TEST(RenderSettings, DefaultsShowInTheirControls) {
    RenderSettings s;
    PlainControls controls;
    ASSERT_TRUE(framework::update_data(render_settings_fields(s), controls, false).ok);
    EXPECT_EQ(controls.texts[kWidthBox], "320");
    EXPECT_EQ(controls.texts[kHeightBox], "240");
    EXPECT_EQ(controls.texts[kMosaicStartBox], "64");
    EXPECT_EQ(controls.texts[kMosaicStopBox], "2");
    EXPECT_EQ(controls.texts[kThresholdBox], "1");
    EXPECT_EQ(controls.checks[kAntialiasingCheck], 0);
    EXPECT_EQ(controls.combos[kSamplingCombo], 0);
}

TEST(RenderSettings, OutOfRangeValuesAreRefusedAtTheirControl) {
    struct Case {
        int control;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {kThresholdBox, "1.5", "Please enter a number between 0 and 1."},
        {kJitterBox, "-0.1", "Please enter a number between 0 and 1."},
        {kWidthBox, "0", "Please enter an integer between 1 and 16384."},
        {kHeightBox, "100000", "Please enter an integer between 1 and 16384."},
        {kMosaicStartBox, "many", "Please enter an integer."},
    };
    // Each case starts from fresh settings and controls, so a bad value from one case cannot carry
    // into the next.
    for (const Case& c : cases) {
        RenderSettings s;
        PlainControls controls;
        // Filling the controls from the defaults first leaves exactly one bad value, the case's
        // own, when the read with true follows.
        framework::update_data(render_settings_fields(s), controls, false);
        controls.texts[c.control] = c.text;
        const framework::ExchangeResult result = framework::update_data(render_settings_fields(s), controls, true);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.failed_control, c.control) << c.text;
        EXPECT_EQ(result.message, c.message) << c.text;
        // A refused value also moves focus to its control.
        EXPECT_EQ(controls.focused, c.control);
    }
}

TEST(RenderSettings, DepthComboIndexIsTheDepth) {
    RenderSettings s;
    PlainControls controls;
    framework::update_data(render_settings_fields(s), controls, false);
    // Reading back index 8 must store 8 as the depth, the index itself rather than a number parsed
    // from the shown text.
    controls.combos[kDepthCombo] = 8;  // "9"
    ASSERT_TRUE(framework::update_data(render_settings_fields(s), controls, true).ok);
    EXPECT_EQ(s.antialias_depth, 8);
    EXPECT_EQ(antialias_depth_choices()[8], "9");
}

TEST(RenderSettings, PresetsMatchTheirTexts) {
    // Keeps only each preset's digits, so "320 x240" gives "320240", which must equal the width
    // and height written one after the other.
    for (const ResolutionPreset& p : kResolutionPresets) {
        std::string digits;
        for (const char* c = p.text; *c != 0; ++c)
            if (*c >= '0' && *c <= '9') digits += *c;
        EXPECT_EQ(digits, std::to_string(p.width) + std::to_string(p.height)) << p.text;
    }
    EXPECT_STREQ(kResolutionPresets[kDefaultResolutionPreset].text, "320 x240");
}

}  // namespace
}  // namespace scene
