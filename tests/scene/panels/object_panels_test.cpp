/*
 * Drives the object panels of scene items through a fake panel window. A test writes a control's
 * text or check state into the fake window, calls control_changed or button_clicked on the panel,
 * then reads back the item, the panel's own copy and the window. The material panel's Select
 * button goes through the picker hooks, so the fixture resets them after each test. The photon,
 * shadow and torus panels copy controls into item fields, and a torus change also rebuilds the
 * mesh and notifies redraw listeners.
 */
#include "scene/panels/object_panels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "framework/messages.h"
#include "scene/items/geometry_items.h"
#include "scene/panels/material_picker.h"
#include "scene_fixture.h"

namespace scene {
namespace {

class ObjectPanelsTest : public DocumentFixture {
protected:
    // Every test starts with a sphere, and panel_of finds a panel on an item by its class name.
    // Tests that need a torus create a second item of their own.
    ObjectPanelsTest() { item = document.create_item(ItemType::sphere); }
    ~ObjectPanelsTest() override {
        set_material_lister({});
        set_material_chooser({});
    }
    EngGenItem* item = nullptr;
};

TEST_F(ObjectPanelsTest, MaterialPanelStartsEmptyAndReadOnly) {
    auto& panel = panel_of<CObjMaterialDlg>(*item, "CObjMaterialDlg");
    EXPECT_EQ(fake_window(panel).text(CObjMaterialDlg::kName), "");
    EXPECT_TRUE(panel.read_only(CObjMaterialDlg::kName));
    ASSERT_EQ(panel.buttons().size(), 1u);
    EXPECT_EQ(panel.buttons()[0].control_id, CObjMaterialDlg::kSelect);
    EXPECT_EQ(panel.buttons()[0].label, "Select Material");
}

TEST_F(ObjectPanelsTest, SelectingAMaterialNamesItInThePanelAndTheItem) {
    set_material_lister([](int kind) {
        return kind == kTextureMaterial ? std::vector<std::string>{"Gold", "Glass"}
                                        : std::vector<std::string>{};
    });
    // names[1] is only valid because the lister above offers two texture names for this kind.
    set_material_chooser([](const std::vector<std::string>& names) { return names[1]; });
    auto& panel = panel_of<CObjMaterialDlg>(*item, "CObjMaterialDlg");
    panel.button_clicked(CObjMaterialDlg::kSelect);
    // One pick lands in three places: the item, the panel's own field and the window's name
    // control.
    EXPECT_EQ(item->material_name, "Glass");
    EXPECT_EQ(panel.material_name, "Glass");
    EXPECT_EQ(fake_window(panel).text(CObjMaterialDlg::kName), "Glass");
}

TEST_F(ObjectPanelsTest, CancellingThePickerKeepsTheName) {
    set_material_lister([](int) { return std::vector<std::string>{"Gold"}; });
    // nullopt is a cancelled pick, which leaves the name alone. This differs from the empty string
    // the picker returns when nothing is listed, which clears the name.
    set_material_chooser([](const std::vector<std::string>&) { return std::nullopt; });
    item->material_name = "Gold";
    panel_of<CObjMaterialDlg>(*item, "CObjMaterialDlg").button_clicked(CObjMaterialDlg::kSelect);
    EXPECT_EQ(item->material_name, "Gold");
}

TEST_F(ObjectPanelsTest, WithoutMaterialsThePickerSaysSoAndClearsTheName) {
    auto& panel = panel_of<CObjMaterialDlg>(*item, "CObjMaterialDlg");
    // Both copies start as Gold so the test can tell that an empty pick clears them rather than
    // skipping the write.
    item->material_name = panel.material_name = "Gold";
    framework::ScopedMessageCapture messages;
    panel.button_clicked(CObjMaterialDlg::kSelect);
    EXPECT_EQ(messages.messages(),
              std::vector<std::string>{"The Specified Item Not Exist in Material Library"});
    EXPECT_EQ(item->material_name, "");
    EXPECT_EQ(fake_window(panel).text(CObjMaterialDlg::kName), "");
}

// One photon check box and the pointer to the item flag it drives, so a single parameterised test
// covers all four boxes.
struct PhotonCheckCase {
    int control;
    std::int32_t EngGenItem::*field;
};

class PhotonPanelChecks : public ObjectPanelsTest,
                          public ::testing::WithParamInterface<PhotonCheckCase> {};

TEST_P(PhotonPanelChecks, ClickingACheckBoxWritesItsItemFlag) {
    auto& panel = panel_of<CObjPhotonDlg>(*item, "CObjPhotonDlg");
    FakePanelWindow& window = fake_window(panel);
    // control_changed reads the box's state from the fake window, so the state is set before the
    // call. Both 1 and 0 are tried so a flag stuck at either value fails.
    window.checks[GetParam().control] = 1;
    panel.control_changed(GetParam().control);
    EXPECT_EQ(item->*GetParam().field, 1);
    window.checks[GetParam().control] = 0;
    panel.control_changed(GetParam().control);
    EXPECT_EQ(item->*GetParam().field, 0);
}

// The name generator builds each case's name from its control id, so the four cases get distinct
// names.
INSTANTIATE_TEST_SUITE_P(
    FourBoxes, PhotonPanelChecks,
    ::testing::Values(PhotonCheckCase{CObjPhotonDlg::kReceive, &EngGenItem::receive_caustics},
                      PhotonCheckCase{CObjPhotonDlg::kGenerate, &EngGenItem::generate_caustics},
                      PhotonCheckCase{CObjPhotonDlg::kReflection, &EngGenItem::photon_reflection},
                      PhotonCheckCase{CObjPhotonDlg::kRefraction, &EngGenItem::photon_refraction}),
    [](const ::testing::TestParamInfo<PhotonCheckCase>& info) { return "control" + std::to_string(info.param.control); });

// Unticking Generate also unticks Reflection and Refraction in the window, yet the item keeps its
// earlier 1s for them; only generate_caustics is written.
TEST_F(ObjectPanelsTest, UncheckingGenerateClearsThePanelsBoxesButNotTheItems) {
    auto& panel = panel_of<CObjPhotonDlg>(*item, "CObjPhotonDlg");
    FakePanelWindow& window = fake_window(panel);
    // All three boxes are ticked through the panel first, so the item's reflection and refraction
    // flags are 1 before Generate is cleared.
    for (int id :
         {CObjPhotonDlg::kGenerate, CObjPhotonDlg::kReflection, CObjPhotonDlg::kRefraction}) {
        window.checks[id] = 1;
        panel.control_changed(id);
    }
    window.checks[CObjPhotonDlg::kGenerate] = 0;
    panel.control_changed(CObjPhotonDlg::kGenerate);
    EXPECT_EQ(item->generate_caustics, 0);
    EXPECT_EQ(window.check(CObjPhotonDlg::kReflection), 0);
    EXPECT_EQ(window.check(CObjPhotonDlg::kRefraction), 0);
    EXPECT_EQ(item->photon_reflection, 1);
    EXPECT_EQ(item->photon_refraction, 1);
}

TEST_F(ObjectPanelsTest, NoShadowClearsCastsShadow) {
    auto& panel = panel_of<CObjectOptions>(*item, "CObjectOptions");
    // A new item casts shadows. The No Shadow box holds the inverse of casts_shadow.
    EXPECT_EQ(item->casts_shadow, 1);
    fake_window(panel).checks[CObjectOptions::kNoShadow] = 1;
    panel.control_changed(CObjectOptions::kNoShadow);
    EXPECT_EQ(item->casts_shadow, 0);
    fake_window(panel).checks[CObjectOptions::kNoShadow] = 0;
    panel.control_changed(CObjectOptions::kNoShadow);
    EXPECT_EQ(item->casts_shadow, 1);
}

// Counts redraw calls, so the torus test can check two radius changes give exactly two redraws.
class CountingListener : public engine::KRedrawListener {
public:
    void redraw() override { ++redraws; }
    int redraws = 0;
};

// Returns the largest |x| in the vertex buffer, read as packed x, y, z triples. An empty buffer
// gives 0. For the default torus this is 0.5 + 0.3 = 0.8, which is how the test sees a rebuilt
// mesh.
float farthest_x(engine::KMeshTorus& torus) {
    const std::vector<float>& v = torus.vertex_buffer()->vertices;
    float result = 0.0f;
    for (std::size_t i = 0; i < v.size(); i += 3) result = std::max(result, std::abs(v[i]));
    return result;
}

TEST_F(ObjectPanelsTest, TorusRadiiRebuildTheMeshAndRedraw) {
    auto* torus = static_cast<EngGenTorus*>(document.create_item(ItemType::torus));
    auto& panel = panel_of<CTorusOptions>(*torus, "CTorusOptions");
    FakePanelWindow& window = fake_window(panel);
    EXPECT_EQ(window.text(CTorusOptions::kBigRadius), "0.5");
    EXPECT_EQ(window.text(CTorusOptions::kSmallRadius), "0.3");
    EXPECT_NEAR(farthest_x(torus->torus()), 0.8f, 1e-4f);
    CountingListener listener;
    // The listener is added after the creation checks so only the two edits are counted. It is
    // removed at the end because it lives on this test's stack.
    document.engine()->add_redraw_listener(&listener);

    window.texts[CTorusOptions::kBigRadius] = "2";
    panel.control_changed(CTorusOptions::kBigRadius);
    EXPECT_FLOAT_EQ(torus->torus().major_radius(), 2.0f);
    // 2 + 0.3: the new major radius plus the unchanged minor one.
    EXPECT_NEAR(farthest_x(torus->torus()), 2.3f, 1e-4f);
    window.texts[CTorusOptions::kSmallRadius] = "0.5";
    panel.control_changed(CTorusOptions::kSmallRadius);
    EXPECT_FLOAT_EQ(torus->torus().minor_radius(), 0.5f);
    // 2 + 0.5 = 2.5, so both radius changes reached the mesh.
    EXPECT_NEAR(farthest_x(torus->torus()), 2.5f, 1e-4f);
    EXPECT_EQ(listener.redraws, 2);
    document.engine()->remove_redraw_listener(&listener);
}

TEST_F(ObjectPanelsTest, ABadNumberIsReportedFocusedAndKeptFromTheItem) {
    auto* torus = static_cast<EngGenTorus*>(document.create_item(ItemType::torus));
    auto& panel = panel_of<CTorusOptions>(*torus, "CTorusOptions");
    FakePanelWindow& window = fake_window(panel);
    window.texts[CTorusOptions::kBigRadius] = "big";
    framework::ScopedMessageCapture messages;
    // The change comes from the small-radius box while the bad text sits in the big-radius box.
    // The panel reports once, focuses the offending box, and writes neither radius.
    panel.control_changed(CTorusOptions::kSmallRadius);
    EXPECT_EQ(messages.messages(), std::vector<std::string>{"Please enter a number."});
    EXPECT_EQ(window.focused, CTorusOptions::kBigRadius);
    // Both stay at the 0.5 and 0.3 the panel showed when it opened.
    EXPECT_FLOAT_EQ(torus->torus().major_radius(), 0.5f);
    EXPECT_FLOAT_EQ(torus->torus().minor_radius(), 0.3f);
}

}  // namespace
}  // namespace scene
