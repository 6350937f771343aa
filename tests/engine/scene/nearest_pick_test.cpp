// Picking the nearest object under the pointer, toggling it with Shift, and choosing what lies
// inside a rubber band, through an orthographic view from −y (x right, z up, 0.1 unit a pixel).

#include <gtest/gtest.h>

#include "engine/scene/scene_selector.h"
#include "engine_fixture.h"
#include "tools/tool_fixture.h"

namespace engine {
namespace {

class NearestPickTest : public ToolTest {
protected:
    void click(const KVector& at, int mode) {
        selector.set_view(&camera, &viewport);
        const auto p = pixel_of(at);
        selector.press(p.first, p.second, mode);
        selector.release(p.first, p.second);
    }
    void band(const KVector& a, const KVector& b, int mode) {
        selector.set_view(&camera, &viewport);
        const auto p = pixel_of(a);
        const auto q = pixel_of(b);
        selector.select_in_rectangle(p.first, p.second, q.first, q.second, mode);
    }
};

TEST_F(NearestPickTest, APlainClickSelectsTheFrontOfTwoOverlappingSpheres) {
    // The camera looks along +y: the sphere at y = −0.4 is in front.
    auto* back = add<KMeshSphere>({0, 0, 0});
    auto* front = add<KMeshSphere>({0.3f, -0.4f, 0});
    click({0.15f, 0, 0.05f}, kPickNearest);
    EXPECT_EQ(selector.selected(), KEntityList{front});
    EXPECT_TRUE(front->is_selected());
    EXPECT_FALSE(back->is_selected());
    EXPECT_EQ(observer.seen.back(), "Selection");
    EXPECT_TRUE(selector.active_tool()->active());

    // Added the other way round, the front one still wins: distance, not order. (With nothing
    // selected, no handle stands in the way of the click.)
    selector.clear();
    KScene other;
    selector.set_scene(&other);
    auto* front_first = new KMeshSphere();
    front_first->transforms().push(KMatrix::translation({0.3f, -0.4f, 0}));
    other.add(front_first);
    auto* back_second = new KMeshSphere();
    other.add(back_second);
    click({0.15f, 0, 0.05f}, kPickNearest);
    EXPECT_EQ(selector.selected(), KEntityList{front_first});
    selector.set_scene(&scene);
}

TEST_F(NearestPickTest, ControlClickKeepsEveryObjectUnderThePointer) {
    auto* back = add<KMeshSphere>({0, 0, 0});
    auto* front = add<KMeshSphere>({0.3f, -0.4f, 0});
    click({0.15f, 0, 0.05f}, kPickAll);
    EXPECT_EQ(selector.selected(), (KEntityList{back, front}));
}

TEST_F(NearestPickTest, OfObjectsAtTheSameDistanceTheOneDrawnLastWins) {
    add<KMeshSphere>();
    auto* second = add<KMeshSphere>();
    click({0, 0, 0}, kPickNearest);
    EXPECT_EQ(selector.selected(), KEntityList{second});
}

TEST_F(NearestPickTest, TheBoxCornerOutsideASphereIsEmptySpace) {
    auto* sphere = add<KMeshSphere>();
    // Inside the sphere's box (half-side 0.5) but 0.62 from its centre.
    const KVector corner{0.44f, 0, 0.44f};
    click({0, 0, 0}, kPickNearest);
    ASSERT_EQ(selector.selected(), KEntityList{sphere});
    // The handles stand over the corner while the sphere is selected: put them away first.
    selector.clear();
    click(corner, kPickNearest);
    EXPECT_TRUE(selector.selected().empty());
    EXPECT_FALSE(sphere->is_selected());
    EXPECT_EQ(observer.seen.back(), "DeSelection");
    EXPECT_FALSE(selector.active_tool()->active());
    // The box test still finds it (a new click: the last one was at this very pixel).
    selector.forget_last_press();
    click(corner, kPickAll);
    EXPECT_EQ(selector.selected(), KEntityList{sphere});
}

TEST_F(NearestPickTest, ShiftClicksAddAndTakeOutAndLeaveTheRestOnEmptySpace) {
    auto* left = add<KMeshSphere>({-3, 0, 0});
    auto* right = add<KMeshSphere>({3, 0, 0});
    click({-3, 0, 0}, kPickNearest);
    click({3, 0, 0}, kPickToggle);
    EXPECT_EQ(selector.selected(), (KEntityList{left, right}));
    EXPECT_TRUE(near_vector(selector.active_tool()->handle_matrix(KTool::kCentre).translation_part(),
                            {0, 0, 0}));
    click({3, 0, 0}, kPickToggle);
    EXPECT_EQ(selector.selected(), KEntityList{left});
    EXPECT_FALSE(right->is_selected());
    click({0, 0, 5}, kPickToggle);
    EXPECT_EQ(selector.selected(), KEntityList{left});
    // Repeated clicks at one pixel are answered every time.
    click({-3, 0, 0}, kPickToggle);
    click({-3, 0, 0}, kPickToggle);
    EXPECT_EQ(selector.selected(), KEntityList{left});
}

TEST_F(NearestPickTest, HitDistanceIsWhereTheRayMeetsTheSurface) {
    auto* sphere = add<KMeshSphere>({0, 2, 0});
    // Rays start on the near plane, 10 in front of the eye at y = −20: y = −10.
    KRay ray{{0, -10, 0}, {0, 1, 0}};
    float t = 0;
    ASSERT_TRUE(entity_hit_distance(*sphere, ray, t));
    // The front of the sphere is at y = 1.5; the tessellation lies within a few hundredths.
    EXPECT_NEAR(t, 11.5f, 0.05f);
    ray.origin = {2, -10, 0};
    EXPECT_FALSE(entity_hit_distance(*sphere, ray, t));
}

TEST_F(NearestPickTest, ABandSelectsWhatLiesWhollyInsideIt) {
    auto* a = add<KMeshSphere>({-3, 0, 0});
    auto* b = add<KMeshSphere>({-1, 0, 0});
    auto* c = add<KMeshSphere>({3, 0, 0});
    // Round a and b, but cutting through c.
    band({-4, 0, 1}, {3, 0, -1}, kPickNearest);
    EXPECT_EQ(selector.selected(), (KEntityList{a, b}));
    EXPECT_FALSE(c->is_selected());
    EXPECT_EQ(observer.seen.back(), "Selection");
    EXPECT_TRUE(selector.active_tool()->active());
    // Shift adds to what was selected; an empty band without Shift deselects.
    band({2, 0, 1}, {4, 0, -1}, kPickToggle);
    EXPECT_EQ(selector.selected(), (KEntityList{a, b, c}));
    band({5, 0, 5}, {6, 0, 6}, kPickNearest);
    EXPECT_TRUE(selector.selected().empty());
    EXPECT_EQ(observer.seen.back(), "DeSelection");
}

TEST_F(NearestPickTest, BoxesOfEntitiesJoinInUnions) {
    auto* a = add<KMeshSphere>({-3, 0, 0});
    auto* b = add<KMeshSphere>({1, 2, 3});
    KVector low, high;
    EXPECT_FALSE(entities_box({}, low, high));
    ASSERT_TRUE(entities_box({a, b}, low, high));
    EXPECT_TRUE(near_vector(low, {-3.5f, -0.5f, -0.5f}, 1e-3f));
    EXPECT_TRUE(near_vector(high, {1.5f, 2.5f, 3.5f}, 1e-3f));
    b->set_visible(false);
    ASSERT_TRUE(entities_box({a, b}, low, high));
    EXPECT_TRUE(near_vector(high, {-2.5f, 0.5f, 0.5f}, 1e-3f));
}

}  // namespace
}  // namespace engine
