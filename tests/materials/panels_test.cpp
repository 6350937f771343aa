// Panel records: defaults, field tables with their controls and ranges, and the colour ramp.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "framework/data_exchange.h"
#include "framework/file_chooser.h"
#include "framework/messages.h"
#include "materials/colour_panel.h"
#include "materials/pattern_panels.h"
#include "materials/surface_panels.h"

namespace materials {
namespace {

// Controls held as plain values, as the panel widgets would hold them.
class FakeControls : public framework::FieldControls {
public:
    // Each getter returns a neutral value (empty text, 0 or colour 0) for an id that was never
    // set, and each setter overwrites, so a table written out and read back sees just what the
    // panel wrote plus any edits the test makes.
    std::string text(int id) const override { return texts.count(id) ? texts.at(id) : ""; }
    void set_text(int id, const std::string& value) override { texts[id] = value; }
    int check(int id) const override { return checks.count(id) ? checks.at(id) : 0; }
    void set_check(int id, int state) override { checks[id] = state; }
    int combo_index(int id) const override { return combos.count(id) ? combos.at(id) : 0; }
    void set_combo_index(int id, int index) override { combos[id] = index; }
    std::uint32_t colour(int id) const override { return colours.count(id) ? colours.at(id) : 0; }
    void set_colour(int id, std::uint32_t value) override { colours[id] = value; }
    // Only the last id given is kept, which is enough to check where a failed read moved focus.
    void focus(int id) override { focused = id; }

    // Public maps so the tests can seed and inspect control values directly, keyed by control id.
    std::map<int, std::string> texts;
    std::map<int, int> checks, combos;
    std::map<int, std::uint32_t> colours;
    int focused = 0;
};

// Writing out and then reading back with one control set to 1.5 must fail on that control alone,
// focus it, post exactly one range message and leave the record at its starting value.
TEST(MaterialPanels, AMapEntryOutsideZeroToOneIsRefusedWithTheRangeMessageAndFocus) {
    CMapEntry entry;
    FakeControls controls;
    framework::FieldTable table = entry.fields();
    // Direction false fills the controls from the record, so every control except the edited one
    // holds a value that is already valid when read back.
    framework::update_data(table, controls, false);
    controls.set_text(CMapEntry::kValueControl, "1.5");
    // From here the posted messages are collected so the test can count them and match the text.
    framework::ScopedMessageCapture capture;
    const framework::ExchangeResult result = framework::update_data(table, controls, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failed_control, CMapEntry::kValueControl);
    EXPECT_EQ(controls.focused, CMapEntry::kValueControl);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "Please enter a number between 0 and 1.");
    // A refused value is not stored: value keeps its default 0.
    EXPECT_EQ(entry.value, 0.0);
}

// The table is read in order and reading stops at the first failure: turbulence x, before octaves,
// takes 2.5; octaves keeps its default 6; omega, after it, keeps 0.5 although its control held
// 0.75.
TEST(MaterialPanels, ReadingStopsAtTheFirstBadControl) {
    CNoiseModifier noise;
    FakeControls controls;
    framework::FieldTable table = noise.fields();
    framework::update_data(table, controls, false);
    controls.set_text(1112, "2.5");   // turbulence x, read before octaves
    controls.set_text(1103, "11");    // octaves 1 to 10
    controls.set_text(1107, "0.75");  // omega, after octaves
    framework::ScopedMessageCapture capture;
    const framework::ExchangeResult result = framework::update_data(table, controls, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failed_control, 1103);
    EXPECT_FLOAT_EQ(noise.turbulence[0], 2.5f);
    EXPECT_EQ(noise.octaves, 6);
    EXPECT_FLOAT_EQ(noise.omega, 0.5f);
    EXPECT_EQ(capture.messages().at(0), "Please enter an integer between 1 and 10.");
}

// One row per ranged field: the table it should be in, its control id and the bounds it must
// carry.
struct RangeCase {
    std::string name;
    framework::FieldTable table;
    int control;
    double minimum, maximum;
};

TEST(MaterialPanels, FieldTablesCarryTheControlsAndRanges) {
    CNoiseModifier noise;
    CWarpDlg warp;
    CNoisePattern pattern;
    CFinishDlg finish;
    CInteriorDlg interior;
    CMediaDlg media;
    CRainbowOptions rainbow;
    CSelectColor colour;
    const std::vector<RangeCase> cases = {
        {"uniform turbulence", noise.fields(), 1118, 0, 5},
        {"exponent", noise.fields(), 1115, 0.001, 100},
        {"warp octaves", warp.fields(), 1103, 0, 10},
        {"agate turbulence", pattern.fields(), 1728, 0, 10},
        {"mandel iterations", pattern.fields(), 1761, 1, 200},
        {"arms", pattern.fields(), 1792, 1, 50},
        {"quilted 1", pattern.fields(), 1787, 0, 2},
        {"brilliance", finish.fields(), 1288, 0, 10},
        {"phong size", finish.fields(), 1297, 0, 100},
        {"metallic influence", finish.fields(), 1310, 0, 2},
        {"ior", interior.fields(), 1315, 0, 5},
        {"fade distance", interior.fields(), 1324, 0, 2000000},
        {"dispersion samples", interior.fields(), 1021, 2, 10000},
        {"dispersion", interior.fields(), 1020, 1e-7, 1e9},
        {"intervals", media.fields(), 2180, 1, 1000},
        {"confidence", media.fields(), 2161, 0.0001, 1},
        {"extinction", media.fields(), 2167, 0, 5},
        {"falloff angle", rainbow.fields(), 1041, 0, 360},
        {"filter", colour.fields(), CSelectColor::kFilterControl, 0, 10000},
    };
    for (const RangeCase& c : cases) {
        // Only the first field with the control id is checked, so a later duplicate of that id
        // would go unchecked here.
        auto field = std::find_if(c.table.begin(), c.table.end(), [&](const auto& f) { return f.control_id == c.control; });
        ASSERT_NE(field, c.table.end()) << c.name;
        EXPECT_TRUE(field->has_range) << c.name;
        EXPECT_DOUBLE_EQ(field->minimum, c.minimum) << c.name;
        EXPECT_DOUBLE_EQ(field->maximum, c.maximum) << c.name;
    }
    // Fixed table sizes catch a field being added or dropped even when every range row above still
    // passes.
    EXPECT_EQ(CWarpDlg().fields().size(), 31u);
    EXPECT_EQ(CFinishDlg().fields().size(), 18u);
    EXPECT_EQ(CRainbowOptions().fields().size(), 16u);
}

TEST(MaterialPanels, DefaultsAreThePanelsStartingValues) {
    const CFinishDlg finish;
    EXPECT_FLOAT_EQ(finish.brilliance, 5.7f);
    EXPECT_FLOAT_EQ(finish.phong_size, 25.0f);
    EXPECT_FLOAT_EQ(finish.iridescence_turbulence[2], 0.1f);
    const CMediaDlg media;
    EXPECT_FLOAT_EQ(media.variance, 0.007f);
    const CRainbowOptions rainbow;
    EXPECT_FLOAT_EQ(rainbow.direction[0], -0.2f);
    EXPECT_FLOAT_EQ(rainbow.distance, 1e7f);
    const CBlockPattern block;
    EXPECT_FLOAT_EQ(block.brick_y, 0.6f);
    EXPECT_FLOAT_EQ(block.mortar, 0.06f);
    const CNoisePattern pattern;
    EXPECT_EQ(pattern.pattern_type, 6);
    // The default index 6 selects the "mandel" name in kNoisePatternNames.
    EXPECT_EQ(std::string(kNoisePatternNames[pattern.pattern_type]), "mandel");
}

// Every listed name builds a panel reporting that same class name, its template id and archive
// schema 1; every one except CSlopeMap is a CAccessDialog with no target.
TEST(MaterialPanels, EveryPanelButTheSlopeMapIsAnAccessDialogWithNoTarget) {
    const std::vector<std::pair<std::string, int>> panels = {
        {"CTransformation", 227}, {"CNoiseModifier", 226}, {"CWarpDlg", 229},     {"CNoisePattern", 233},
        {"CBlockPattern", 221},   {"CMapEntry", 228},      {"CBitmapModifier", 220}, {"CFinishDlg", 224},
        {"CInteriorDlg", 142},    {"CMediaDlg", 143},      {"CRainbowOptions", 149}, {"CSelectColor", 130},
        {"CSlopeMap", 236}};
    for (const auto& [name, template_id] : panels) {
        std::unique_ptr<MaterialPanel> panel = create_panel(name);
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_EQ(panel->class_name(), name);
        EXPECT_EQ(panel->template_id(), template_id) << name;
        EXPECT_EQ(panel->archive_class().schema, 1) << name;
        // dynamic_cast gives null for a panel that is not an access dialog, which is what the
        // slope-map branch expects.
        auto* access = dynamic_cast<CAccessDialog*>(panel.get());
        if (name == "CSlopeMap") {
            EXPECT_EQ(access, nullptr);
        } else {
            ASSERT_NE(access, nullptr) << name;
            EXPECT_EQ(access->target, nullptr);
        }
    }
    // Lookup is by exact listed class name, so a name missing its leading C or one not in the list
    // gives null.
    EXPECT_EQ(create_panel("SlopeMap"), nullptr) << "a slope-map entry is not a panel";
    EXPECT_EQ(create_panel("CGradient"), nullptr);
}

TEST(ColourRamp, StartsBlackToWhiteAndClampsPegPositions) {
    const CSelectColor colour;
    EXPECT_EQ(colour.colour_map_mode, 1);
    EXPECT_EQ(colour.ramp.start_peg.colour, pack_rgb(0, 0, 0));
    EXPECT_EQ(colour.ramp.end_peg.colour, pack_rgb(255, 255, 255));
    EXPECT_EQ(colour.ramp.end_peg.position(), 1.0f);
    EXPECT_TRUE(colour.ramp.pegs.empty());
    EXPECT_EQ(colour.ramp.quantisation, -1);
    EXPECT_EQ(colour.ramp.interpolation, 4);
    CPeg peg;
    // set_position clamps into [0, 1]: -0.5 becomes 0, 0.25 stays, 3.0 becomes 1.
    for (auto [in, out] : std::vector<std::pair<float, float>>{{-0.5f, 0.0f}, {0.25f, 0.25f}, {3.0f, 1.0f}}) {
        peg.set_position(in);
        EXPECT_EQ(peg.position(), out);
    }
    // A copied peg gets an id of its own instead of sharing the original's.
    const CPeg copy = peg;
    EXPECT_NE(copy.id(), peg.id());
}

TEST(BitmapModifier, TheBrowseButtonTakesTheChosenPath) {
    CBitmapModifier bitmap;
    framework::FileChooserRequest seen;
    // set_file_chooser returns the chooser it replaced; that one is put back at the end so later
    // tests see it.
    framework::FileChooser previous = framework::set_file_chooser([&](const framework::FileChooserRequest& r) {
        seen = r;
        return std::optional<std::string>("/images/wood.bmp");
    });
    EXPECT_TRUE(bitmap.choose_file());
    EXPECT_EQ(bitmap.file_name, "/images/wood.bmp");
    EXPECT_EQ(seen.filter, "bitmap|*.bmp");
    // An empty optional makes choose_file return false and leave the earlier path in file_name.
    framework::set_file_chooser([](const framework::FileChooserRequest&) { return std::optional<std::string>(); });
    EXPECT_FALSE(bitmap.choose_file());
    EXPECT_EQ(bitmap.file_name, "/images/wood.bmp");
    framework::set_file_chooser(previous);
}

TEST(SlopeMapPanel, EntriesAreAddedAndRemovedInOrder) {
    CSlopeMap map;
    map.add(0.0f, 0.0f, 1.0f);
    map.add(0.5f, 1.0f, 0.0f);
    map.add(1.0f, 0.0f, -1.0f);
    // remove_at(1) drops the middle entry; index 7 is past the end and changes nothing, leaving
    // two entries with slope -1 last.
    map.remove_at(1);
    map.remove_at(7);
    ASSERT_EQ(map.entries.size(), 2u);
    EXPECT_EQ(map.entries[1]->slope, -1.0f);
    // The copy owns separate entry objects, so remove_all on the original leaves the copy's two
    // entries in place.
    const CSlopeMap copy = map;
    EXPECT_NE(copy.entries[0].get(), map.entries[0].get());
    map.remove_all();
    EXPECT_TRUE(map.entries.empty());
    EXPECT_EQ(copy.entries.size(), 2u);
}

}  // namespace
}  // namespace materials
