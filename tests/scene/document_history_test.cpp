// Taking items out of the document and putting them back, the transform captures and the panel
// values the application's history is built from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/scene/scene_selector.h"
#include "framework/messages.h"
#include "scene/items/geometry_items.h"
#include "scene/panels/object_panels.h"
#include "scene_fixture.h"

namespace scene {
namespace {

// The helpers snapshot names in order: scene_names walks the current scene's entities, and
// item_names walks the document's items. Comparing snapshots taken before and after shows whether
// a restore put everything back in the same place.
class DocumentHistoryTest : public DocumentFixture {
protected:
    std::vector<std::string> scene_names() {
        std::vector<std::string> names;
        for (engine::KEntity* entity : document.current_scene()->all()) names.push_back(entity->name());
        return names;
    }
    std::vector<std::string> item_names() {
        std::vector<std::string> names;
        // Each document item is expected to have an entity here; a null entity would crash this
        // helper.
        for (EngGenItem* item : document.all_items()) names.push_back(item->entity()->name());
        return names;
    }
};

TEST_F(DocumentHistoryTest, DeletedItemsComeBackWhereTheyWereWithTheirPanelsAndMaterial) {
    EngGenItem* sphere = document.create_item(ItemType::sphere);
    EngGenItem* box = document.create_item(ItemType::box);
    EngGenItem* cone = document.create_item(ItemType::cone);
    EngGenItem* camera = document.create_item(ItemType::target_camera);
    box->material_name = "Glass";
    box->casts_shadow = 0;
    // The snapshots are taken after the material and shadow edits, so a restore has to keep those
    // edits rather than return to defaults.
    const auto tree_before = windows.tree.texts();
    const auto scene_before = scene_names();
    const auto items_before = item_names();
    engine::KEntity* box_entity = box->entity();

    document.selection()->add(box->entity());
    document.selection()->add(camera->entity());
    // Deleting hands the box and the camera back as DetachedItems instead of destroying them, and
    // removes them from the tree, the item list, the scene and the selection.
    DetachedItems taken = document.delete_selection();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(windows.tree.texts(), (std::vector<std::string>{"MeshSphere_1", "ConeMesh_1"}));
    EXPECT_EQ(item_names(), (std::vector<std::string>{"MeshSphere_1", "ConeMesh_1"}));
    EXPECT_EQ(document.current_scene()->find("Meshbox_1"), nullptr);
    EXPECT_TRUE(document.selection()->selected().empty());

    // attach_items consumes the list and leaves it empty, so the same detached items cannot be
    // attached twice.
    document.attach_items(taken);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(windows.tree.texts(), tree_before);
    EXPECT_EQ(scene_names(), scene_before);
    EXPECT_EQ(item_names(), items_before);
    // The very same entity pointer comes back, and its tree entry is linked both ways: the entry
    // names the box, and the tree node's data points back to the entry.
    EXPECT_EQ(document.current_scene()->find("Meshbox_1"), box_entity);
    ItemTreeEntry* entry = document.current_scene()->find_entry("Meshbox_1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->item, box);
    EXPECT_EQ(windows.tree.data.at(entry->node), entry);
    EXPECT_EQ(box->material_name, "Glass");
    EXPECT_EQ(box->casts_shadow, 0);
    // The material panel survives the round trip and still targets the box.
    EXPECT_NE(box->panel("CObjMaterialDlg"), nullptr);
    EXPECT_EQ(box->panel("CObjMaterialDlg")->target, box);
    (void)sphere;
    (void)cone;
}

TEST_F(DocumentHistoryTest, DroppingDetachedItemsDestroysThemAndAnEmptyListChangesNothing) {
    document.create_item(ItemType::sphere);
    EngGenItem* torus = document.create_item(ItemType::torus);
    {
        DetachedItems taken = document.detach_items({torus});
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_NE(taken[0].entity, nullptr);
    }
    EXPECT_EQ(scene_names(), std::vector<std::string>{"MeshSphere_1"});
    // Detaching an empty list gives an empty DetachedItems, and attaching that changes nothing.
    DetachedItems none = document.detach_items({});
    document.attach_items(none);
    EXPECT_EQ(scene_names(), std::vector<std::string>{"MeshSphere_1"});
}

TEST_F(DocumentHistoryTest, TransformCapturesRestoreEveryStackMatrixByMatrix) {
    EngGenItem* a = document.create_item(ItemType::sphere);
    EngGenItem* b = document.create_item(ItemType::box);
    // capture_transforms records one pair per entity, in argument order; the pair's second member
    // is that entity's transform stack, which is why before[0] belongs to a and before[1] to b.
    const TransformState before = capture_transforms({a->entity(), b->entity()});
    a->entity()->transforms().push(engine::KMatrix::translation(1, 2, 3));
    b->entity()->transforms().push(engine::KMatrix::rotation_z(0.5f));
    b->entity()->transforms().push(engine::KMatrix::translation(0, 0, -4));
    const TransformState after = capture_transforms({a->entity(), b->entity()});
    EXPECT_FALSE(same_placement(before, after));

    // restore_transforms reports whether it changed anything. Restoring the same state a second
    // time returns false because the stacks already match.
    EXPECT_TRUE(restore_transforms(before));
    EXPECT_EQ(a->entity()->transforms().count(), before[0].second.size());
    EXPECT_EQ(b->entity()->transforms().count(), before[1].second.size());
    EXPECT_EQ(a->entity()->world_matrix(), engine::KMatrix{});
    EXPECT_FALSE(restore_transforms(before));

    EXPECT_TRUE(restore_transforms(after));
    // After restoring the later capture, a's world matrix carries the pushed translation (1, 2, 3)
    // again.
    const engine::KVector moved = a->entity()->world_matrix().translation_part();
    EXPECT_FLOAT_EQ(moved.x, 1.0f);
    EXPECT_FLOAT_EQ(moved.y, 2.0f);
    EXPECT_FLOAT_EQ(moved.z, 3.0f);
    EXPECT_EQ(b->entity()->transforms().count(), after[1].second.size());

    // An extra identity (a click on a handle without a drag) places nothing differently.
    b->entity()->transforms().push(engine::KMatrix{});
    // The placements still compare equal even though b's stack now holds three matrices against
    // two in after, so same_placement compares the resulting placement, not the number of matrices
    // on the stack.
    EXPECT_TRUE(same_placement(after, capture_transforms({a->entity(), b->entity()})));
}

TEST_F(DocumentHistoryTest, PanelEditsReachTheListenerAndRestoreWritesTheItemBack) {
    auto* torus = static_cast<EngGenTorus*>(document.create_item(ItemType::torus));
    // The test types into the panel's fake window by writing window.texts and then calling
    // control_changed, as a focus change would.
    auto& panel = panel_of<CTorusOptions>(*torus, "CTorusOptions");
    FakePanelWindow& window = fake_window(panel);
    std::vector<std::pair<PanelValues, int>> heard;
    // The static listener receives the edited panel, the panel's values from before the edit and
    // the control id. It is called once per real edit.
    ItemPanel::set_edit_listener([&](ItemPanel& edited, const PanelValues& before, int control) {
        EXPECT_EQ(&edited, &panel);
        heard.emplace_back(before, control);
    });
    const PanelValues original = panel.values();

    window.texts[CTorusOptions::kBigRadius] = "2.5";
    panel.control_changed(CTorusOptions::kBigRadius);
    // The focus leaving an untouched box is no edit.
    panel.control_changed(CTorusOptions::kSmallRadius);
    // The listener is cleared before the restores below, so restores are not heard and no static
    // listener is left holding references to this test's locals.
    ItemPanel::set_edit_listener(nullptr);

    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, original);
    EXPECT_EQ(heard[0].second, CTorusOptions::kBigRadius);
    EXPECT_FLOAT_EQ(torus->torus().major_radius(), 2.5f);
    const PanelValues edited = panel.values();

    // restore writes the values into the panel field, the torus and the window text; the original
    // big radius here is 0.5.
    panel.restore(original);
    EXPECT_FLOAT_EQ(panel.big_radius, 0.5f);
    EXPECT_FLOAT_EQ(torus->torus().major_radius(), 0.5f);
    EXPECT_FLOAT_EQ(std::stof(window.text(CTorusOptions::kBigRadius)), 0.5f);
    panel.restore(edited);
    EXPECT_FLOAT_EQ(torus->torus().major_radius(), 2.5f);
}

TEST_F(DocumentHistoryTest, RenamingKeepsNamesUniqueAndRefusesEmptyOnes) {
    EngGenItem* sphere = document.create_item(ItemType::sphere);
    EngGenItem* box = document.create_item(ItemType::box);
    // Messages shown while this capture is alive are collected in order, so each refusal can be
    // checked as exactly one new message.
    framework::ScopedMessageCapture messages;

    // Leading and trailing spaces are trimmed, so "  Ball " becomes "Ball", and the scene lookup,
    // the document index and the tree text all follow the new name.
    EXPECT_TRUE(document.rename_item(*sphere, "  Ball "));
    EXPECT_EQ(sphere->entity()->name(), "Ball");
    EXPECT_EQ(document.current_scene()->find("Ball"), sphere->entity());
    EXPECT_EQ(document.current_scene()->find("MeshSphere_1"), nullptr);
    EXPECT_EQ(document.item_named("Ball"), sphere);
    EXPECT_EQ(document.item_named("MeshSphere_1"), nullptr);
    EXPECT_EQ(windows.tree.texts(), (std::vector<std::string>{"Ball", "Meshbox_1"}));
    EXPECT_TRUE(messages.messages().empty());

    const struct {
        const char* wanted;
        const char* message;
    } refused[] = {
        {"Meshbox_1", "The name \"Meshbox_1\" is already in use."},
        {"", "Please enter a name."},
        {"   ", "Please enter a name."},
        // The old name stays given out: an undo may bring it back.
        {"MeshSphere_1", "The name \"MeshSphere_1\" is already in use."},
    };
    // Each refused case adds exactly one message and changes no name and no tree text.
    for (const auto& k : refused) {
        const std::size_t before = messages.messages().size();
        EXPECT_FALSE(document.rename_item(*sphere, k.wanted)) << k.wanted;
        ASSERT_EQ(messages.messages().size(), before + 1) << k.wanted;
        EXPECT_EQ(messages.messages().back(), k.message);
        EXPECT_EQ(sphere->entity()->name(), "Ball");
        EXPECT_EQ(box->entity()->name(), "Meshbox_1");
        EXPECT_EQ(windows.tree.texts(), (std::vector<std::string>{"Ball", "Meshbox_1"}));
    }
    // The same name again is no change and no message.
    EXPECT_TRUE(document.rename_item(*sphere, "Ball"));
    // Renaming to the current name adds no message, so the count is still one per refused case.
    EXPECT_EQ(messages.messages().size(), std::size(refused));

    // Without the check (an undo), the old name comes back.
    EXPECT_TRUE(document.rename_item(*sphere, "MeshSphere_1", false));
    EXPECT_EQ(document.current_scene()->find("MeshSphere_1"), sphere->entity());
    // New objects never take a name a user gave.
    EXPECT_TRUE(document.rename_item(*box, "Meshbox_2"));
    // Once the box is renamed Meshbox_2 by hand, the next box skips that number and gets
    // Meshbox_3.
    EXPECT_EQ(document.create_item(ItemType::box)->entity()->name(), "Meshbox_3");
}

}  // namespace
}  // namespace scene
