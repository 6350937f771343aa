/*
 * Checks what set_up_default_scene builds in a fresh engine: a scene "Scene1" joined to the
 * selector "SceneSel1", one light and five view cameras that each look at the origin. The fixture
 * makes its own engine current before building and sets the current engine back to null in its
 * destructor, so no test is left pointing at an engine that has been destroyed. A parameterised
 * suite runs one camera check per view, and a separate test pins the camera count so no extra
 * camera slips in.
 */
#include "scene/default_scene.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/scene/scene_selector.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"

namespace scene {
namespace {

class DefaultSceneTest : public ::testing::Test {
protected:
    // The engine is made current before the scene is built and stays current for the whole test
    // body.
    DefaultSceneTest() {
        engine::KEngine::set_current(&engine);
        set_up_default_scene(engine);
    }
    ~DefaultSceneTest() override { engine::KEngine::set_current(nullptr); }
    engine::KEngine engine;
};

TEST_F(DefaultSceneTest, SceneAndSelectorAreRegisteredAndJoined) {
    auto* scene = dynamic_cast<EngGenScene*>(engine.scenes().find("Scene1"));
    ASSERT_NE(scene, nullptr);
    engine::KSceneSelector* selector = engine.selectors().find("SceneSel1");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->scene(), scene);
    // The scene starts with no entities and no items: the light and the cameras are registered
    // elsewhere.
    EXPECT_TRUE(scene->all().empty());
    EXPECT_TRUE(scene->items().empty());
}

TEST_F(DefaultSceneTest, DisplayLightIsDefaultLightUnderLight1) {
    auto* scene = engine.scenes().find("Scene1");
    engine::KLight* light = scene->lights().find("light1");
    ASSERT_NE(light, nullptr);
    // Exactly one light, found under the key "light1" while its own name is "DefaultLight", so the
    // lookup key and the name differ.
    EXPECT_EQ(scene->lights().size(), 1u);
    EXPECT_EQ(light->name, "DefaultLight");
    EXPECT_EQ(light->position, (engine::KVector{10, 10, 10}));
    EXPECT_EQ(light->diffuse, (engine::KColour{0.5f, 0.5f, 0.5f, 1.0f}));
}

// One expected view camera: the lookup name, its position, projection kind, field of view and near
// distance. Aspect 1 and far distance 1000 are checked as the same for all five.
struct ViewCameraCase {
    const char* name;
    engine::KVector position;
    int projection;
    float field_of_view, near;
};

class DefaultSceneCameras : public DefaultSceneTest,
                            public ::testing::WithParamInterface<ViewCameraCase> {};

TEST_P(DefaultSceneCameras, ViewCameraLooksAtTheOriginWithItsProjection) {
    const ViewCameraCase& c = GetParam();
    auto* item = dynamic_cast<EngGenCamera*>(engine.cameras().find(c.name));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->has_target());
    EXPECT_EQ(item->entity(), nullptr);
    EXPECT_EQ(item->kind(), kItemCamera);
    engine::KCamera& camera = item->camera();
    EXPECT_EQ(camera.name(), c.name);
    EXPECT_EQ(camera.position(), c.position);
    // The direction is the negated position, so each camera looks from where it stands towards the
    // origin; for example, Top at {0,0,20} looks along {0,0,-20}.
    EXPECT_EQ(camera.direction(), -c.position);
    EXPECT_EQ(camera.projection_kind(), c.projection);
    EXPECT_FLOAT_EQ(camera.field_of_view(), c.field_of_view);
    EXPECT_FLOAT_EQ(camera.aspect(), 1.0f);
    EXPECT_FLOAT_EQ(camera.near_distance(), c.near);
    EXPECT_FLOAT_EQ(camera.far_distance(), 1000.0f);
    // The view must be well defined: up is never along the viewing direction.
    const engine::KVector side = engine::cross(camera.direction(), camera.up());
    EXPECT_GT(engine::length(side), 0.0f);
}

// Test names are taken from the camera name, so a failing case is reported as, for example, the
// Top view.
INSTANTIATE_TEST_SUITE_P(
    FiveViews, DefaultSceneCameras,
    ::testing::Values(ViewCameraCase{"Prespective", {2, 2, 2}, engine::kPerspective, 45, 1},
                      ViewCameraCase{"Front", {0, 2, 0}, engine::kOrthographic, 130, 0.5f},
                      ViewCameraCase{"Left", {2, 0, 0}, engine::kOrthographic, 130, 0.5f},
                      ViewCameraCase{"Right", {-2, 0, 0}, engine::kOrthographic, 130, 0.5f},
                      ViewCameraCase{"Top", {0, 0, 20}, engine::kOrthographic, 130, 0.5f}),
    [](const ::testing::TestParamInfo<ViewCameraCase>& info) { return std::string(info.param.name); });

// Together with the five parameter cases, this count means no camera beyond the five views exists.
TEST_F(DefaultSceneTest, OnlyTheFiveViewCamerasAreRegistered) {
    EXPECT_EQ(engine.cameras().size(), 5u);
}

}  // namespace
}  // namespace scene
