/*
 * Tests SceneDocument over fake windows that record tree nodes, panel pages, view-update hints,
 * the modified flag and messages. The fixture calls new_document in its constructor, so each test
 * starts with a current engine, the scene "Scene1" and the selector "SceneSel1". A parameterised
 * case checks every create command end to end: entity, tree node, index entry, list membership and
 * panels. The remaining tests cover deleting various selections, the panel container and the
 * main-frame check, tool requests, and how reset and new start state and names over.
 */
#include "scene/document.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/meshes/glyphs.h"
#include "engine/scene/scene_selector.h"
#include "fake_windows.h"
#include "framework/messages.h"
#include "scene/gen_scene.h"
#include "scene/items/light_items.h"

namespace scene {
namespace {

class SceneDocumentTest : public ::testing::Test {
protected:
    SceneDocumentTest() { document.new_document(); }

    EngGenScene& scene() { return *document.current_scene(); }
    engine::KSceneSelector& selection() { return *document.selection(); }
    // Adds each item's entity, not the item itself, to the selection, which is how the selector
    // tracks picks.
    void select(std::initializer_list<EngGenItem*> items) {
        for (EngGenItem* item : items) selection().add(item->entity());
    }

    FakeDocumentWindows windows;
    // Declared after windows, so the fake windows already exist when the document is constructed
    // with a reference to them.
    SceneDocument document{windows};
};

TEST_F(SceneDocumentTest, NewMakesACurrentEngineWithTheSceneAndNoItems) {
    ASSERT_NE(document.engine(), nullptr);
    EXPECT_EQ(engine::KEngine::current(), document.engine());
    ASSERT_NE(document.current_scene(), nullptr);
    EXPECT_EQ(document.current_scene(), document.engine()->scenes().find("Scene1"));
    EXPECT_EQ(document.selection(), document.engine()->selectors().find("SceneSel1"));
    EXPECT_TRUE(scene().items().empty());
    EXPECT_TRUE(scene().cameras().empty());
    EXPECT_TRUE(scene().all().empty());
    // No tree nodes exist before the first item is created.
    EXPECT_TRUE(windows.tree.nodes.empty());
}

struct CreationCase {
    ItemType type;
    const char* name;
    int kind;
    std::vector<std::string> pages;  // in the panel map's order
};

class SceneDocumentCreation : public SceneDocumentTest,
                              public ::testing::WithParamInterface<CreationCase> {};

TEST_P(SceneDocumentCreation, RegistersEntityTreeNodeIndexEntryAndPanels) {
    const CreationCase& c = GetParam();
    // Hints left over from new_document are cleared, so only the hints from create_item are
    // counted.
    windows.view_updates.clear();
    EngGenItem* item = document.create_item(c.type);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind(), c.kind);
    EXPECT_EQ(item->entity()->name(), c.name);
    EXPECT_EQ(scene().find(c.name), item->entity());

    ASSERT_EQ(windows.tree.texts(), std::vector<std::string>{c.name});
    ItemTreeEntry* entry = scene().find_entry(c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->item, item);
    // The entry holds the tree node it sits in, and the tree's data for that node points back to
    // the entry.
    EXPECT_EQ(entry->node, windows.tree.nodes[0].first);
    EXPECT_EQ(windows.tree.data[entry->node], entry);
    // Creation switches the tree off and then on again, recorded as false followed by true.
    EXPECT_EQ(windows.tree.enabled_changes, (std::vector<bool>{false, true}));

    // Cameras go into cameras() and every other type into items(); the list of the other kind
    // stays empty.
    const ItemList& own_list = item->is_camera() ? scene().cameras() : scene().items();
    const ItemList& other_list = item->is_camera() ? scene().items() : scene().cameras();
    ASSERT_EQ(own_list.size(), 1u);
    EXPECT_EQ(own_list[0].get(), item);
    EXPECT_TRUE(other_list.empty());

    EXPECT_EQ(item->panels().keys(), c.pages);
    for (const auto& panel : item->panels()) {
        // Each panel targets the new item and has a window, because the fake windows provide a
        // container by default.
        EXPECT_EQ(panel.value->target, item) << panel.key;
        EXPECT_NE(panel.value->window(), nullptr) << panel.key;
    }
    // Creating an item marks the document modified and asks for exactly one redraw.
    EXPECT_TRUE(windows.modified);
    EXPECT_EQ(windows.view_updates, std::vector<int>{kHintRedraw});
}

// Every name ends in _1 because each case creates the first item of its type. The torus adds
// CTorusOptions in front of the shared pages, and the spot light adds CSpotLightParams after the
// light pages.
INSTANTIATE_TEST_SUITE_P(
    EveryCreateCommand, SceneDocumentCreation,
    ::testing::Values(
        CreationCase{ItemType::sphere,
                     "MeshSphere_1",
                     kItemGeometry,
                     {"CObjPhotonDlg", "CObjectOptions", "CObjMaterialDlg"}},
        CreationCase{ItemType::torus,
                     "MeshTorus_1",
                     kItemGeometry,
                     {"CTorusOptions", "CObjPhotonDlg", "CObjectOptions", "CObjMaterialDlg"}},
        CreationCase{ItemType::cone,
                     "ConeMesh_1",
                     kItemGeometry,
                     {"CObjPhotonDlg", "CObjectOptions", "CObjMaterialDlg"}},
        CreationCase{ItemType::cylinder,
                     "CylinderMesh_1",
                     kItemGeometry,
                     {"CObjPhotonDlg", "CObjectOptions", "CObjMaterialDlg"}},
        CreationCase{ItemType::box,
                     "Meshbox_1",
                     kItemGeometry,
                     {"CObjPhotonDlg", "CObjectOptions", "CObjMaterialDlg"}},
        CreationCase{ItemType::point_light,
                     "LightMesh_1",
                     kItemPointLight,
                     {"CLightPhotons", "CAreaLightOptions", "CLightOptions"}},
        CreationCase{ItemType::spot_light,
                     "SpotLight_1",
                     kItemSpotLight,
                     {"CLightPhotons", "CAreaLightOptions", "CLightOptions", "CSpotLightParams"}},
        CreationCase{ItemType::target_camera, "Camera_1", kItemCamera, {"CCameraOptions"}}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

TEST_F(SceneDocumentTest, TwoSpheresGetTwoNodesAndTwoEntries) {
    EngGenItem* first = document.create_item(ItemType::sphere);
    EngGenItem* second = document.create_item(ItemType::sphere);
    EXPECT_EQ(windows.tree.texts(), (std::vector<std::string>{"MeshSphere_1", "MeshSphere_2"}));
    EXPECT_EQ(scene().find_entry("MeshSphere_1")->item, first);
    EXPECT_EQ(scene().find_entry("MeshSphere_2")->item, second);
    // Two items of the same type get separate tree nodes.
    EXPECT_NE(windows.tree.nodes[0].first, windows.tree.nodes[1].first);
}

TEST_F(SceneDocumentTest, DeleteRemovesExactlyTheSelectedItems) {
    EngGenItem* sphere = document.create_item(ItemType::sphere);
    EngGenItem* box = document.create_item(ItemType::box);
    EngGenItem* camera = document.create_item(ItemType::target_camera);
    engine::KEntity* box_entity = box->entity();
    select({sphere, camera});
    document.forward_selection(selection(), "Selection");  // two selected: nothing on show
    // Hints from the forwarding above are cleared, so only the delete's own hints are checked.
    windows.view_updates.clear();

    document.delete_selection();

    ASSERT_EQ(scene().items().size(), 1u);
    EXPECT_EQ(scene().items()[0].get(), box);
    EXPECT_TRUE(scene().cameras().empty());
    // Only the box's entity is left in the scene.
    EXPECT_EQ(scene().all(), engine::KEntityList{box_entity});
    EXPECT_EQ(scene().find("MeshSphere_1"), nullptr);
    EXPECT_EQ(scene().find_entry("MeshSphere_1"), nullptr);
    EXPECT_EQ(scene().find_entry("Camera_1"), nullptr);
    EXPECT_EQ(windows.tree.texts(), std::vector<std::string>{"Meshbox_1"});
    EXPECT_TRUE(selection().selected().empty());
    // The tool is detached: it stays, inactive, for the next selection.
    EXPECT_TRUE(selection().active_tool() == nullptr || !selection().active_tool()->active());
    // No panel pages of destroyed items stay in the host.
    EXPECT_TRUE(windows.host.pages.empty());
    EXPECT_EQ(windows.view_updates, std::vector<int>{kHintRedraw});
}

TEST_F(SceneDocumentTest, DeletingACameraLeavesTheItemListAlone) {
    EngGenItem* sphere = document.create_item(ItemType::sphere);
    EngGenItem* camera = document.create_item(ItemType::target_camera);
    select({camera});
    document.delete_selection();
    EXPECT_TRUE(scene().cameras().empty());
    ASSERT_EQ(scene().items().size(), 1u);
    EXPECT_EQ(scene().items()[0].get(), sphere);
}

// With nothing selected, delete removes no item but still clears the pages shown earlier for the
// sphere and asks for a redraw.
TEST_F(SceneDocumentTest, DeleteWithNothingSelectedStillClearsTheContainerAndRefreshes) {
    EngGenItem* sphere = document.create_item(ItemType::sphere);
    select({sphere});
    document.forward_selection(selection(), "Selection");
    ASSERT_FALSE(windows.host.pages.empty());
    selection().clear();
    windows.view_updates.clear();

    document.delete_selection();

    EXPECT_EQ(scene().items().size(), 1u);
    EXPECT_TRUE(windows.host.pages.empty());
    EXPECT_EQ(windows.view_updates, std::vector<int>{kHintRedraw});
}

// Outside the main frame, delete shows the message as given and removes nothing from the host, yet
// the item is still deleted.
TEST_F(SceneDocumentTest, DeleteOutsideTheMainFrameSaysSoAndLeavesTheContainer) {
    EngGenItem* sphere = document.create_item(ItemType::sphere);
    windows.is_main_frame = false;
    windows.host.removals = 0;
    select({sphere});
    framework::ScopedMessageCapture messages;
    document.delete_selection();
    EXPECT_EQ(messages.messages(), std::vector<std::string>{"This Must not Happen!!!>>"});
    EXPECT_EQ(windows.host.removals, 0);
    EXPECT_TRUE(scene().items().empty());
}

// Even outside the main frame, neither the container nor the host is left showing panels of the
// deleted sphere.
TEST_F(SceneDocumentTest, DeleteNeverLeavesPanelsOfDestroyedItemsOnShow) {
    EngGenItem* sphere = document.create_item(ItemType::sphere);
    select({sphere});
    document.forward_selection(selection(), "Selection");
    windows.is_main_frame = false;
    framework::ScopedMessageCapture messages;
    document.delete_selection();
    EXPECT_TRUE(windows.container.shown().empty());
    EXPECT_TRUE(windows.host.pages.empty());
}

// A spot light's glyph has a source box and a target box, each selectable on its own. Selecting
// both still deletes the single light once, leaving no entities and no tree nodes.
TEST_F(SceneDocumentTest, SelectingBothBoxesOfASpotLightDeletesItOnce) {
    auto* spot = static_cast<EngGenSpotLight*>(document.create_item(ItemType::spot_light));
    selection().add(&spot->glyph().source_box());
    selection().add(&spot->glyph().target_box());
    document.delete_selection();
    EXPECT_TRUE(scene().items().empty());
    EXPECT_TRUE(scene().all().empty());
    EXPECT_TRUE(windows.tree.nodes.empty());
}

// Reset destroys the engine and clears every link to it: the current engine, scene and selection
// become null, camera_chosen is reset, the tree is emptied and a single reset hint is sent. After
// that, create_item returns null because there is no scene.
TEST_F(SceneDocumentTest, ResetDestroysTheEngineAndForgetsEverything) {
    document.create_item(ItemType::torus);
    document.create_item(ItemType::point_light);
    document.camera_chosen = true;
    windows.view_updates.clear();

    document.reset_contents();

    EXPECT_EQ(document.engine(), nullptr);
    EXPECT_EQ(engine::KEngine::current(), nullptr);
    EXPECT_EQ(document.current_scene(), nullptr);
    EXPECT_EQ(document.selection(), nullptr);
    EXPECT_FALSE(document.camera_chosen);
    EXPECT_TRUE(windows.tree.nodes.empty());
    EXPECT_EQ(windows.view_updates, std::vector<int>{kHintReset});
    EXPECT_EQ(document.create_item(ItemType::sphere), nullptr);
}

// A new document restarts the name counters, so the first sphere is MeshSphere_1 again.
TEST_F(SceneDocumentTest, NewAfterWorkStartsAFreshSceneWithFreshNames) {
    document.create_item(ItemType::sphere);
    document.create_item(ItemType::sphere);
    document.new_document();
    EXPECT_TRUE(scene().items().empty());
    EXPECT_TRUE(windows.tree.nodes.empty());
    EXPECT_EQ(document.create_item(ItemType::sphere)->entity()->name(), "MeshSphere_1");
}

TEST_F(SceneDocumentTest, ToolRequestSetsTheSelectionsRequestedKind) {
    // request_tool only records the requested kind on the selection.
    document.request_tool(engine::kToolRotate);
    EXPECT_EQ(selection().requested_tool(), engine::kToolRotate);
    document.request_tool(engine::kToolScale);
    EXPECT_EQ(selection().requested_tool(), engine::kToolScale);
}

TEST_F(SceneDocumentTest, WithoutAContainerItemsGetPanelsWithoutWindows) {
    // Without a container, panels are still created but have no windows; forwarding the selection
    // shows nothing, and delete still works.
    windows.has_container = false;
    EngGenItem* cone = document.create_item(ItemType::cone);
    ASSERT_EQ(cone->panels().size(), 3u);
    for (const auto& panel : cone->panels()) EXPECT_EQ(panel.value->window(), nullptr);
    select({cone});
    document.forward_selection(selection(), "Selection");  // nowhere to show them: no effect
    document.delete_selection();
    EXPECT_TRUE(scene().items().empty());
}

}  // namespace
}  // namespace scene
