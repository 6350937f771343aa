/*
 * Tests how EngGenScene files the items it registers. Cameras go to one list and every other item
 * to another, each list in registration order, with a name index and a lookup from engine objects
 * back to their item. The fixture makes its engine current for the test's life and clears it
 * afterwards. add<T> builds an item, adds its entity to the scene, and then hands ownership of the
 * item to the scene.
 */
#include "scene/gen_scene.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "scene/items/camera_item.h"
#include "scene/items/geometry_items.h"
#include "scene/items/light_items.h"

namespace scene {
namespace {

class EngGenSceneTest : public ::testing::Test {
protected:
    EngGenSceneTest() { engine::KEngine::set_current(&engine); }
    ~EngGenSceneTest() override { engine::KEngine::set_current(nullptr); }
    template <class T>
    T* add() {
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
        auto item = std::make_unique<T>();
        T* raw = item.get();
        scene.add(raw->entity());
        scene.register_item(std::move(item));
        return raw;
    }
    engine::KEngine engine;
    EngGenScene scene;
};

TEST_F(EngGenSceneTest, CamerasAndOtherItemsGoToTheirListsInOrder) {
    auto* box = add<EngGenBox>();
    auto* camera = add<EngGenCamera>();
    auto* light = add<EngGenPointLight>();
    // The box and the light share the items list in the order they were added; the camera added
    // between them is kept apart.
    ASSERT_EQ(scene.items().size(), 2u);
    EXPECT_EQ(scene.items()[0].get(), box);
    EXPECT_EQ(scene.items()[1].get(), light);
    ASSERT_EQ(scene.cameras().size(), 1u);
    EXPECT_EQ(scene.cameras()[0].get(), camera);
    EXPECT_EQ(scene.find_entry("Camera_1")->item, camera);
}

TEST_F(EngGenSceneTest, TakeItemUnlistsAndUnindexesButLeavesTheEntity) {
    auto* sphere = add<EngGenSphere>();
    add<EngGenCylinder>();
    engine::KEntity* entity = sphere->entity();
    // Ownership returns to the caller, but the scene keeps the entity: find by name still reaches
    // it while find_entry no longer does.
    std::unique_ptr<EngGenItem> taken = scene.take_item("MeshSphere_1");
    EXPECT_EQ(taken.get(), sphere);
    EXPECT_EQ(scene.items().size(), 1u);
    EXPECT_EQ(scene.find_entry("MeshSphere_1"), nullptr);
    EXPECT_EQ(scene.find("MeshSphere_1"), entity);
    // A second take of the same name finds nothing and returns null.
    EXPECT_EQ(scene.take_item("MeshSphere_1"), nullptr);
}

TEST_F(EngGenSceneTest, GlyphBoxesLeadToTheirItem) {
    auto* spot = add<EngGenSpotLight>();
    auto* camera = add<EngGenCamera>();
    auto* sphere = add<EngGenSphere>();
    // Both boxes of a spot light's glyph, a camera glyph's target box and a plain entity all map
    // to their item; an unregistered box and null map to no entry.
    EXPECT_EQ(scene.entry_for(&spot->glyph().source_box())->item, spot);
    EXPECT_EQ(scene.entry_for(&spot->glyph().target_box())->item, spot);
    EXPECT_EQ(scene.entry_for(&camera->glyph()->target_box())->item, camera);
    EXPECT_EQ(scene.entry_for(sphere->entity())->item, sphere);
    engine::KMeshBox stray;
    EXPECT_EQ(scene.entry_for(&stray), nullptr);
    EXPECT_EQ(scene.entry_for(nullptr), nullptr);
}

}  // namespace
}  // namespace scene
