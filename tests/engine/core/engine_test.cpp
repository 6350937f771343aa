/*
 * Tests the engine's process-wide current pointer, its by-name material registry, its redraw
 * listener list and its ownership of scenes. The current pointer is set by hand here or by the
 * EngineTest fixture, and entity constructors depend on it being non-null. Listeners are held by
 * raw pointer. Each test removes its listeners before they go out of scope, unless the engine
 * itself ends first.
 */
#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include "engine/meshes/primitive_meshes.h"
#include "engine/scene/scene.h"
#include "engine_fixture.h"

namespace engine {
namespace {

// The engine lives in an inner block so its destructor runs before the checks. Destroying it is
// expected to reset the current pointer to null, after which require_current throws
// std::logic_error.
TEST(KEngineCurrent, DestroyingTheCurrentEngineClearsThePointer) {
    {
        KEngine engine;
        KEngine::set_current(&engine);
        EXPECT_EQ(KEngine::current(), &engine);
    }
    EXPECT_EQ(KEngine::current(), nullptr);
    EXPECT_THROW(KEngine::require_current(), std::logic_error);
}

TEST(KEngineCurrent, EntitiesCannotBeMadeWithoutAnEngine) {
    // With the pointer cleared by hand, the sphere's constructor finds no engine, and the test
    // expects std::logic_error rather than a crash.
    KEngine::set_current(nullptr);
    EXPECT_THROW(KMeshSphere(), std::logic_error);
}

using KEngineTest = EngineTest;

// The callback passed with the name is the set-up step. Counting its calls shows it runs only on
// the first request, and the second request returns the very same object.
TEST_F(KEngineTest, MaterialsAreCreatedOnceAndSharedByName) {
    int creations = 0;
    auto count = [&](KMaterial&) { ++creations; };
    KMaterial& first = engine.material("Shared", count);
    KMaterial& second = engine.material("Shared", count);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(creations, 1);
    EXPECT_EQ(first.name, "Shared");
    EXPECT_EQ(engine.materials().find("Shared"), &first);
}

TEST_F(KEngineTest, DefaultMaterialIsRed) {
    const KMaterial& m = engine.default_material();
    EXPECT_EQ(m.ambient, (KColour{1, 0, 0, 1}));
    EXPECT_EQ(m.diffuse, (KColour{1, 0, 0, 1}));
    EXPECT_EQ(m.specular, (KColour{0, 0, 0, 1}));
    EXPECT_EQ(m.emission, (KColour{0, 0, 0, 1}));
}

// Counts the two notifications separately, so a test can tell a redraw from the end-of-engine
// call.
struct CountingListener : KRedrawListener {
    int redraws = 0;
    int ends = 0;
    void redraw() override { ++redraws; }
    void engine_destroyed() override { ++ends; }
};

TEST_F(KEngineTest, RedrawAllReachesEveryRegisteredListenerOnce) {
    CountingListener a, b;
    engine.add_redraw_listener(&a);
    // The second add of a is expected to change nothing: after two redraw_all calls a has 2
    // redraws, not 4.
    engine.add_redraw_listener(&a);
    engine.add_redraw_listener(&b);
    engine.redraw_all();
    engine.remove_redraw_listener(&b);
    engine.redraw_all();
    EXPECT_EQ(a.redraws, 2);
    EXPECT_EQ(b.redraws, 1);
    // a is removed here because the fixture's engine outlives both local listeners. As the
    // end-of-engine test shows, the engine notifies whatever is still registered when it is
    // destroyed.
    engine.remove_redraw_listener(&a);
}

// The listeners are declared outside the block so they outlive the engine and can be read
// afterwards. Only the listener still registered hears engine_destroyed, and destruction sends no
// redraw.
TEST(KEngineEnd, RegisteredListenersHearOfItBeforeTheRegistriesGo) {
    CountingListener kept, removed;
    {
        KEngine engine;
        engine.add_redraw_listener(&kept);
        engine.add_redraw_listener(&removed);
        engine.remove_redraw_listener(&removed);
    }
    EXPECT_EQ(kept.ends, 1);
    EXPECT_EQ(removed.ends, 0);
    EXPECT_EQ(kept.redraws, 0);
}

TEST_F(KEngineTest, RegisteredScenesAreDestroyedWithTheEngine) {
    // insert takes the unique_ptr and returns a reference to the stored scene. The raw pointer
    // kept here is only compared and never freed. The sphere handed over with new is left to the
    // scene.
    auto* scene = &engine.scenes().insert("Scene1", std::make_unique<KScene>());
    scene->add(new KMeshSphere());
    EXPECT_EQ(engine.scenes().find("Scene1"), scene);
    // Destruction of the fixture's engine frees the scene and its sphere (checked by sanitizers).
}

}  // namespace
}  // namespace engine
