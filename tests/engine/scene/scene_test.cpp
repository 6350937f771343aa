/*
 * Tests KScene, which lists the entities it is given in add order, files them as opaque or
 * transparent by material, indexes them by name, deletes those it owns, and picks the ones whose
 * boxes a ray meets. The fixture provides an engine material "Glass" with alpha blending, and a
 * camera to pass to pick. The KMaterial tests at the end check the transparency rule and the
 * material defaults.
 */
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include "engine/meshes/primitive_meshes.h"
#include "engine/scene/material.h"
#include "engine/view/camera.h"
#include "engine_fixture.h"
#include "scene/test_entity.h"

namespace engine {
namespace {

class KSceneTest : public EngineTest {
protected:
    // The blend pair set here is not (0, 1), so an entity using this material is filed in the
    // transparent list.
    KMaterial& transparent_material() {
        return engine.material("Glass", [](KMaterial& m) {
            m.blend_source = kBlendSourceAlpha;
            m.blend_destination = kBlendOneMinusSourceAlpha;
        });
    }
    KScene scene;
    KCamera camera{"any"};
};

// The second add of plain is ignored. glass goes to the transparent list, while plain and bare go
// to the opaque list, so an entity with no material counts as opaque. find returns nullptr for a
// name it does not know.
TEST_F(KSceneTest, AddSortsByMaterialAndIndexesByName) {
    auto* plain = new TestEntity();
    auto* glass = new TestEntity(nullptr, &transparent_material());
    auto* bare = new TestEntity();
    scene.add(glass);
    scene.add(plain);
    scene.add(bare);
    scene.add(plain);  // once only
    EXPECT_EQ(scene.all(), (KEntityList{glass, plain, bare}));
    EXPECT_EQ(scene.opaque(), (KEntityList{plain, bare}));
    EXPECT_EQ(scene.transparent(), KEntityList{glass});
    EXPECT_EQ(scene.find(plain->name()), plain);
    EXPECT_EQ(scene.find("nothing"), nullptr);
}

// The number in a name keeps growing after a removal: with _1 gone, the next sphere is still _3,
// not _1.
TEST_F(KSceneTest, UniqueNamesAreNotReusedAfterRemoval) {
    auto* first = new KMeshSphere();
    auto* second = new KMeshSphere();
    EXPECT_EQ(first->name(), "MeshSphere_1");
    EXPECT_EQ(second->name(), "MeshSphere_2");
    scene.add(first);
    scene.add(second);
    EXPECT_TRUE(scene.remove(first));
    auto* third = new KMeshSphere();
    EXPECT_EQ(third->name(), "MeshSphere_3");
    scene.add(third);
}

// remove returns true, deletes the entity (the flag is set) and drops it from every list and from
// the name index. For an entity never added it returns false.
TEST_F(KSceneTest, RemoveTakesTheEntityOutEverywhereAndDestroysIt) {
    bool destroyed = false;
    auto* entity = new TestEntity(&destroyed);
    const std::string name = entity->name();
    scene.add(entity);
    EXPECT_TRUE(scene.remove(entity));
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(scene.all().empty());
    EXPECT_TRUE(scene.opaque().empty());
    EXPECT_EQ(scene.find(name), nullptr);

    TestEntity stranger;
    EXPECT_FALSE(scene.remove(&stranger));
}

// The material turns transparent after the entity was filed as opaque. remove still finds the
// entity and empties both lists, so it cannot pick the list from the material's current state.
TEST_F(KSceneTest, RemoveFindsAnEntityWhoseMaterialChangedSinceItWasAdded) {
    KMaterial& material = engine.material("Changing");
    auto* entity = new TestEntity(nullptr, &material);
    scene.add(entity);
    material.blend_source = kBlendSourceAlpha;  // now transparent, but listed as opaque
    EXPECT_TRUE(scene.remove(entity));
    EXPECT_TRUE(scene.opaque().empty());
    EXPECT_TRUE(scene.transparent().empty());
}

// By default a scene deletes what it holds when it is destroyed. After set_owns_entities(false) it
// leaves its entities alone, so stack objects can be added.
TEST_F(KSceneTest, DestroyingTheSceneDestroysOnlyEntitiesItOwns) {
    bool owned_gone = false, borrowed_gone = false;
    {
        KScene owner;
        owner.add(new TestEntity(&owned_gone));
    }
    EXPECT_TRUE(owned_gone);
    TestEntity borrowed(&borrowed_gone);
    {
        KScene viewer;
        viewer.set_owns_entities(false);
        viewer.add(&borrowed);
    }
    EXPECT_FALSE(borrowed_gone);
}

// The ray from x = −10 along +x meets the unit boxes at x = 1, 5 and 2, and misses the one 3 units
// off the axis. Opaque hits come first in add order (far before near, not sorted by distance),
// then the transparent one. A ray pointing away hits nothing.
TEST_F(KSceneTest, PickReturnsEveryBoxUnderTheRayOpaqueFirstInListOrder) {
    auto* glass = (new TestEntity(nullptr, &transparent_material()))->at({1, 0, 0});
    auto* far = (new TestEntity())->at({5, 0, 0});
    auto* near = (new TestEntity())->at({2, 0, 0});
    auto* aside = (new TestEntity())->at({3, 3, 0});
    for (KEntity* e : {static_cast<KEntity*>(glass), static_cast<KEntity*>(far),
                       static_cast<KEntity*>(near), static_cast<KEntity*>(aside)}) {
        scene.add(e);
    }
    KEntityList picked;
    scene.pick(camera, {{-10, 0, 0}, {1, 0, 0}}, picked);
    EXPECT_EQ(picked, (KEntityList{far, near, glass}));

    picked.clear();
    scene.pick(camera, {{-10, 0, 0}, {-1, 0, 0}}, picked);  // pointing away
    EXPECT_TRUE(picked.empty());
}

TEST_F(KSceneTest, BlendPair7And9MakesAMaterialTransparent) {
    auto* sphere = new KMeshSphere();
    sphere->material()->blend_source = 7;
    sphere->material()->blend_destination = 9;
    scene.add(sphere);
    EXPECT_EQ(scene.transparent(), KEntityList{sphere});
    EXPECT_TRUE(scene.opaque().empty());
}

// Among these pairs only (0, 1) is opaque. A change in either field alone, as in (1, 1) or (0, 0),
// makes the material transparent.
TEST(KMaterial, TransparentUnlessBlendingOneZero) {
    const struct {
        int source, destination;
        bool transparent;
    } cases[] = {{0, 1, false}, {7, 9, true}, {1, 1, true}, {0, 0, true}};
    for (const auto& c : cases) {
        KMaterial m;
        m.blend_source = c.source;
        m.blend_destination = c.destination;
        EXPECT_EQ(m.transparent(), c.transparent) << c.source << ", " << c.destination;
    }
}

TEST(KMaterial, DefaultsAreWhiteLitOpaque) {
    KMaterial m;
    EXPECT_EQ(m.ambient, (KColour{1, 1, 1, 1}));
    EXPECT_EQ(m.diffuse, (KColour{1, 1, 1, 1}));
    EXPECT_EQ(m.specular, (KColour{0, 0, 0, 1}));
    EXPECT_EQ(m.emission, (KColour{0, 0, 0, 1}));
    EXPECT_EQ(m.shininess, 0.0f);
    EXPECT_EQ(m.depth_function, kCompareLessEqual);
    EXPECT_EQ(m.face_culling, kCullOff);
    EXPECT_EQ(m.lighting, 1);
    EXPECT_EQ(m.shading, 1);
    EXPECT_TRUE(m.texture_layers.empty());
}

}  // namespace
}  // namespace engine
