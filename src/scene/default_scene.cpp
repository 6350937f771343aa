/*
 * Builds a new document's engine contents: the scene is registered, a selector is made over it,
 * each table entry becomes a view camera in the engine's registry, and one display light is added
 * to the scene.
 */
#include "scene/default_scene.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/scene/scene_selector.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"

namespace scene {

namespace {

// One view camera: registry name, a position aimed at the origin, projection kind and its
// parameters.
struct ViewCameraSetup {
    const char* name;
    engine::KVector position;
    int projection;
    float field_of_view, aspect, near, far;
};

// The orthographic panes share one set of projection parameters: whatever the distance, they
// show about ±1.07 units around their axis.
constexpr ViewCameraSetup kViewCameras[] = {
    {"Prespective", {2, 2, 2}, engine::kPerspective, 45.0f, 1.0f, 1.0f, 1000.0f},
    {"Front", {0, 2, 0}, engine::kOrthographic, 130.0f, 1.0f, 0.5f, 1000.0f},
    {"Left", {2, 0, 0}, engine::kOrthographic, 130.0f, 1.0f, 0.5f, 1000.0f},
    {"Right", {-2, 0, 0}, engine::kOrthographic, 130.0f, 1.0f, 0.5f, 1000.0f},
    {"Top", {0, 0, 20}, engine::kOrthographic, 130.0f, 1.0f, 0.5f, 1000.0f},
};

void add_view_camera(engine::KEngine& engine, const ViewCameraSetup& setup) {
    auto item = std::make_unique<EngGenCamera>(setup.name);
    engine::KCamera& camera = item->camera();
    camera.set_projection_kind(setup.projection);
    camera.set_projection(setup.field_of_view, setup.aspect, setup.near, setup.far);
    // The top camera looks straight down the world's up axis, so its picture's up is +y.
    if (setup.position.x == 0 && setup.position.y == 0) camera.set_up({0, 1, 0});
    camera.look_at(setup.position, {0, 0, 0});
    engine.cameras().insert(setup.name, std::move(item));
}

}  // namespace

void set_up_default_scene(engine::KEngine& engine) {
    auto owned_scene = std::make_unique<EngGenScene>();
    // The reference outlives the move: the engine owns the scene and the selector is given its
    // address.
    EngGenScene& scene = *owned_scene;
    engine.scenes().insert(kSceneName, std::move(owned_scene));
    engine.selectors().insert(kSelectorName, std::make_unique<engine::KSceneSelector>(&scene));
    for (const ViewCameraSetup& setup : kViewCameras) add_view_camera(engine, setup);

    auto light = std::make_unique<engine::KLight>();
    light->name = kDefaultLightName;
    // A half-grey diffuse light at (10, 10, 10), stored under kDefaultLightKey.
    light->position = {10, 10, 10};
    light->diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    scene.lights().insert(kDefaultLightKey, std::move(light));
}

}  // namespace scene
