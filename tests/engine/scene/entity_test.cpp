/*
 * Tests KEntity behaviour through TestEntity in the engine fixture. It covers the defaults, the
 * selection flag, reference-counted release that takes children with it, world matrices built from
 * the parent chain, and ray picking limited to what the camera can see.
 */
#include "engine/scene/entity.h"

#include <gtest/gtest.h>

#include "engine/view/camera.h"
#include "engine_fixture.h"
#include "scene/test_entity.h"

namespace engine {
namespace {

using KEntityTest = EngineTest;

TEST_F(KEntityTest, NewEntityHasTheDefaults) {
    TestEntity entity;
    EXPECT_EQ(entity.name(), "TestEntity_1");
    EXPECT_TRUE(entity.visible());
    EXPECT_FALSE(entity.draws_itself());
    EXPECT_EQ(entity.display_mode_limit(), kDisplayShaded);
    // A new entity already has one transform on its stack. It reports one vertex buffer slot even
    // though slot 0 is null.
    EXPECT_EQ(entity.transforms().count(), 1u);
    EXPECT_FALSE(entity.is_selected());
    EXPECT_EQ(entity.parent(), nullptr);
    EXPECT_TRUE(entity.children().empty());
    EXPECT_EQ(entity.references(), 1);
    EXPECT_EQ(entity.vertex_buffer_at(0), nullptr);
    EXPECT_EQ(entity.vertex_buffer_count(), 1);
}

TEST_F(KEntityTest, SelectionFlagFollowsSetAndClear) {
    TestEntity entity;
    entity.set_selected();
    EXPECT_TRUE(entity.is_selected());
    entity.clear_selected();
    EXPECT_FALSE(entity.is_selected());
}

// Each TestEntity sets its flag when destroyed. An entity starts with one reference, and
// add_reference makes it two, so the first release only brings the count back to 1. The second
// release destroys the parent and also releases the child, which held a single reference.
TEST_F(KEntityTest, ReleaseDestroysOnTheLastReferenceAndReleasesChildren) {
    bool parent_gone = false, child_gone = false;
    auto* parent = new TestEntity(&parent_gone);
    auto* child = new TestEntity(&child_gone);
    parent->add_child(child);
    parent->add_reference();
    parent->release();
    EXPECT_FALSE(parent_gone);
    EXPECT_EQ(parent->references(), 1);
    parent->release();
    EXPECT_TRUE(parent_gone);
    EXPECT_TRUE(child_gone);
}

// Worked numbers: the child's origin is at (0, 1, 0) in the parent's space. The parent's scale by
// 2 takes it to (0, 2, 0), and the parent's translation by (1, 0, 0) gives (1, 2, 0). The parent's
// own origin is unchanged by the scale, so it lands at (1, 0, 0).
TEST_F(KEntityTest, WorldMatrixIsParentWorldTimesLocal) {
    TestEntity parent, child;
    parent.at({1, 0, 0});
    parent.transforms().push(KMatrix::scale(2, 2, 2));
    child.at({0, 1, 0});
    parent.add_child(&child);
    EXPECT_EQ(child.parent(), &parent);
    EXPECT_TRUE(near_vector(transform_point(child.world_matrix(), {0, 0, 0}), {1, 2, 0}));
    EXPECT_TRUE(near_vector(transform_point(parent.world_matrix(), {0, 0, 0}), {1, 0, 0}));
    // Released by hand: the stack-allocated parent must not release its child.
    const_cast<KEntityList&>(parent.children()).clear();
}

// A ray down −z at x = 3 crosses the box around (3, 0, 0), while the same ray at x = 0 misses it.
// pick appends to the list, so the list is cleared between the two calls.
TEST_F(KEntityTest, PickAppendsTheEntityOnlyWhenTheRayCrossesItsWorldBox) {
    KCamera camera("any");  // no projection yet: everything is in view
    TestEntity entity;
    entity.at({3, 0, 0});
    KEntityList picked;
    entity.pick(camera, {{3, 0, 10}, {0, 0, -1}}, picked);
    EXPECT_EQ(picked, KEntityList{&entity});
    picked.clear();
    entity.pick(camera, {{0, 0, 10}, {0, 0, -1}}, picked);
    EXPECT_TRUE(picked.empty());
}

// The entity at z = 30 is behind a camera at z = 20 and is not picked, even though the ray passes
// through it. Popping its top transform moves it back in front of the camera, and the same ray now
// picks it.
TEST_F(KEntityTest, EntityOutsideTheViewIsNotPicked) {
    KCamera camera("Top");
    camera.look_at({0, 0, 20}, {0, 0, 0});
    camera.set_projection(45, 1, 1, 1000);
    TestEntity entity;
    entity.at({0, 0, 30});  // behind the camera
    KEntityList picked;
    entity.pick(camera, {{0, 0, 40}, {0, 0, -1}}, picked);
    EXPECT_TRUE(picked.empty());
    entity.transforms().pop();
    entity.pick(camera, {{0, 0, 40}, {0, 0, -1}}, picked);
    EXPECT_EQ(picked, KEntityList{&entity});
}

}  // namespace
}  // namespace engine
