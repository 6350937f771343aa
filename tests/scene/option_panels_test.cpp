/*
 * Tests OptionPanelContainer, which shows the option panels of the selected item as pages of the
 * host. notify() passes the current selection, an event name and the current scene to the
 * container, and the fake host records the titles it is given. The fixture declares windows before
 * document, so the windows exist when document{windows} takes them. Its constructor starts a new
 * document holding a torus and a sphere.
 */
#include "scene/option_panels.h"

#include <gtest/gtest.h>

#include "engine/scene/scene_selector.h"
#include "fake_windows.h"
#include "scene/gen_scene.h"
#include "scene/items/geometry_items.h"
#include "scene/panels/object_panels.h"

namespace scene {
namespace {

class OptionPanelContainerTest : public ::testing::Test {
protected:
    OptionPanelContainerTest() {
        document.new_document();
        torus = document.create_item(ItemType::torus);
        sphere = document.create_item(ItemType::sphere);
    }
    engine::KSceneSelector& selection() { return *document.selection(); }
    void notify(const std::string& what) {
        windows.container.selection_changed(selection(), what, document.current_scene());
    }

    FakeDocumentWindows windows;
    SceneDocument document{windows};
    EngGenItem* torus = nullptr;
    EngGenItem* sphere = nullptr;
};

TEST_F(OptionPanelContainerTest, OneSelectedObjectShowsItsPanelsInMapOrder) {
    selection().add(torus->entity());
    notify("Selection");
    // One selected torus gives its four panels as one page each, in this order, followed by a
    // single expand_all call.
    EXPECT_EQ(windows.host.pages, (std::vector<std::string>{"CTorusOptions", "CObjPhotonDlg",
                                                            "CObjectOptions", "CObjMaterialDlg"}));
    ASSERT_EQ(windows.container.shown().size(), 4u);
    EXPECT_EQ(windows.container.shown()[0], torus->panel("CTorusOptions"));
    EXPECT_EQ(windows.host.expansions, 1);
}

TEST_F(OptionPanelContainerTest, TwoOrNoSelectedObjectsEmptyTheContainer) {
    selection().add(torus->entity());
    notify("Selection");
    selection().add(sphere->entity());
    // Adding a second object to the selection takes every page down.
    notify("Selection");
    EXPECT_TRUE(windows.host.pages.empty());
    EXPECT_TRUE(windows.container.shown().empty());

    selection().clear();
    selection().add(sphere->entity());
    notify("Selection");
    // The sphere has no torus panel, so it shows three pages.
    EXPECT_EQ(windows.host.pages.size(), 3u);
    selection().clear();
    notify("DeSelection");
    EXPECT_TRUE(windows.host.pages.empty());
}

TEST_F(OptionPanelContainerTest, RemovingPagesReadsControlsIntoMembersOnly) {
    selection().add(torus->entity());
    notify("Selection");
    auto* radii = static_cast<CTorusOptions*>(torus->panel("CTorusOptions"));
    // The big radius is typed but not committed. Removing the pages copies it into the panel
    // member while the torus keeps 0.5.
    fake_window(*radii).set_text(CTorusOptions::kBigRadius, "2");
    notify("DeSelection");
    EXPECT_FLOAT_EQ(radii->big_radius, 2.0f);
    EXPECT_FLOAT_EQ(static_cast<EngGenTorus*>(torus)->torus().major_radius(), 0.5f);
}

TEST_F(OptionPanelContainerTest, AnEditStillBeingTypedReachesTheItemWhenThePagesGo) {
    selection().add(torus->entity());
    notify("Selection");
    auto* radii = static_cast<CTorusOptions*>(torus->panel("CTorusOptions"));
    fake_window(*radii).set_text(CTorusOptions::kSmallRadius, "0.1");
    // Marking the small radius as the pending control makes removal commit it to the torus itself,
    // unlike the big radius in the previous test.
    fake_window(*radii).pending = CTorusOptions::kSmallRadius;
    notify("DeSelection");
    EXPECT_FLOAT_EQ(static_cast<EngGenTorus*>(torus)->torus().minor_radius(), 0.1f);
}

}  // namespace
}  // namespace scene
