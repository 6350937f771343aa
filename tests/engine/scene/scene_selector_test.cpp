/*
 * Tests KSceneSelector, which holds the selected entities, the tool standing on them and the
 * observers told of selection changes. The first group calls it directly: add, remove, clear, the
 * average centre and observer registration. The second group uses the ToolTest fixture to press
 * and release at window pixels through a camera and viewport given by set_view, which the
 * fixture's helpers call before every event. These tests check what a press picks, when a press at
 * the last pixel is dropped, and when moves and releases reach the tool.
 */
#include "engine/scene/scene_selector.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.h"
#include "scene/test_entity.h"
#include "tools/tool_fixture.h"

namespace engine {
namespace {

using KSceneSelectorTest = EngineTest;

// A new selector records −1, −1 as its last press, a pixel outside the 200 × 200 pane the pointer
// tests use. It already holds a move tool, but that tool stays inactive until it is placed.
TEST_F(KSceneSelectorTest, StartsEmptyWithAnInactiveMoveToolAndNoPress) {
    KSceneSelector selector;
    EXPECT_TRUE(selector.selected().empty());
    EXPECT_EQ(selector.requested_tool(), kToolMove);
    EXPECT_EQ(selector.last_press_x(), -1.0f);
    EXPECT_EQ(selector.last_press_y(), -1.0f);
    ASSERT_NE(selector.active_tool(), nullptr);
    EXPECT_EQ(selector.active_tool()->kind(), kToolMove);
    EXPECT_EQ(selector.active_tool()->name(), "KToolMove");
    EXPECT_FALSE(selector.active_tool()->active());
    EXPECT_TRUE(near_vector(selector.centre(), {0, 0, 0}));
}

// The centre is the mean of the world centres: a at (2, 0, 0) and b at (0, 4, 0) give (1, 2, 0).
// The second add of a keeps one entry, so the mean is taken over two entities; counting a twice
// would give (4/3, 4/3, 0).
TEST_F(KSceneSelectorTest, CentreAveragesTheWorldCentresOfTheSelection) {
    TestEntity a, b;
    a.at({2, 0, 0});
    b.at({0, 4, 0});
    b.transforms().push(KMatrix::scale(3, 3, 3));  // scaling about its own origin keeps the centre
    KSceneSelector selector;
    selector.add(&a);
    selector.add(&b);
    selector.add(&a);
    EXPECT_EQ(selector.selected(), (KEntityList{&a, &b}));
    EXPECT_TRUE(near_vector(selector.centre(), {1, 2, 0}));
}

// The tool is placed by hand first, so clear has an active tool to switch off as well as two
// entities to unflag.
TEST_F(KSceneSelectorTest, ClearDeselectsEverythingAndSwitchesTheToolOff) {
    TestEntity a, b;
    KSceneSelector selector;
    selector.add(&a);
    selector.add(&b);
    selector.active_tool()->place(selector.centre());
    EXPECT_TRUE(a.is_selected());
    EXPECT_TRUE(selector.active_tool()->active());
    selector.clear();
    EXPECT_FALSE(a.is_selected());
    EXPECT_FALSE(b.is_selected());
    EXPECT_TRUE(selector.selected().empty());
    EXPECT_FALSE(selector.active_tool()->active());
}

// remove unflags only the entity it is given and leaves the rest in their order.
TEST_F(KSceneSelectorTest, RemoveDropsOneEntity) {
    TestEntity a, b;
    KSceneSelector selector;
    selector.add(&a);
    selector.add(&b);
    selector.remove(&a);
    EXPECT_FALSE(a.is_selected());
    EXPECT_EQ(selector.selected(), KEntityList{&b});
}

// The second add_observer of the same observer does not register it again, so each notify is
// recorded once. After remove_observer the third notify is not heard.
TEST_F(KSceneSelectorTest, ObserversHearEachNotificationOnce) {
    RecordingObserver observer;
    KSceneSelector selector;
    selector.add_observer(&observer);
    selector.add_observer(&observer);
    selector.notify("Selection");
    selector.notify("DeSelection");
    selector.remove_observer(&observer);
    selector.notify("Selection");
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"Selection", "DeSelection"}));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

using KSceneSelectorPointerTest = ToolTest;

// Pixel (100, 100) is the world origin in the fixture's view from −y, and the pick ray runs along
// +y. It passes through the sphere at the origin and the box 5 units behind it, while the sphere
// at x = 3 lies 30 pixels to the side. The tool lands at the mean of the two, (0, 2.5, 0), and one
// "Selection" notification covers both.
TEST_F(KSceneSelectorPointerTest, ClickSelectsEverythingUnderThePointer) {
    auto* front = add<KMeshSphere>();
    auto* behind = add<KMeshBox>({0, 5, 0});
    auto* aside = add<KMeshSphere>({3, 0, 0});
    click({0, 0, 0});
    EXPECT_EQ(selector.selected(), (KEntityList{front, behind}));
    EXPECT_TRUE(front->is_selected() && behind->is_selected());
    EXPECT_FALSE(aside->is_selected());
    EXPECT_EQ(observer.seen, std::vector<std::string>{"Selection"});
    KTool* tool = selector.active_tool();
    EXPECT_TRUE(tool->active());
    EXPECT_TRUE(near_vector(tool->handle_matrix(KTool::kCentre).translation_part(), {0, 2.5f, 0}));
    // pixel_of maps the origin to x = (0 + 1) × 100 = 100 and y = 200 − 100 = 100, and that pixel
    // is recorded as the last press.
    EXPECT_EQ(selector.last_press_x(), 100.0f);
    EXPECT_EQ(selector.last_press_y(), 100.0f);
    EXPECT_GE(redraws.redraws, 1);
}

// (−6, 0, −6) maps to pixel (40, 160), where nothing lies. That press empties the selection, sends
// "DeSelection" and deactivates the tool.
TEST_F(KSceneSelectorPointerTest, ClickOnEmptySpaceDeselectsAndPutsTheToolAway) {
    auto* sphere = add<KMeshSphere>();
    click({0, 0, 0});
    click({-6, 0, -6});
    EXPECT_TRUE(selector.selected().empty());
    EXPECT_FALSE(sphere->is_selected());
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"Selection", "DeSelection"}));
    EXPECT_FALSE(selector.active_tool()->active());
}

// The sphere is moved 5 units away, so a fresh pick at (100, 100) would no longer find it. The
// unchanged selection, single notification and lack of a redraw show that the second press was
// dropped before any picking.
TEST_F(KSceneSelectorPointerTest, APressWhereTheLastOneWasIsIgnored) {
    auto* sphere = add<KMeshSphere>();
    click({0, 0, 0});
    sphere->transforms().push(KMatrix::translation(5, 0, 0));
    const int redraws_before = redraws.redraws;
    click({0, 0, 0});
    EXPECT_EQ(selector.selected(), KEntityList{sphere});
    EXPECT_EQ(observer.seen, std::vector<std::string>{"Selection"});
    EXPECT_EQ(redraws.redraws, redraws_before);
}

// After Delete (which empties the selection) a press at the same pixel would be dropped; the
// document forgets the press, and a press from another pane or camera is new in any case.
TEST_F(KSceneSelectorPointerTest, ForgottenPressesAndOtherPanesPickAgainAtTheSamePixel) {
    auto* sphere = add<KMeshSphere>();
    KViewport other_pane(nullptr, {0, 0, 200, 200}, false);
    KCamera other_camera("Left");
    other_camera.look_at({0, -20, 0}, {0, 0, 0});  // the same view, by another camera
    other_camera.set_projection_kind(kOrthographic);
    other_camera.set_projection(90, 1, 10, 1000);
    // Each case first selects at the origin through the fixture's own pane and camera, then clears
    // and runs `between`. It then presses the same pixel through the case's camera and pane, and
    // `picks` says whether that press should select again.
    const struct {
        const char* what;
        std::function<void()> between;
        KCamera* camera;
        KViewport* pane;
        bool picks;
    } cases[] = {
        {"same pane, nothing forgotten", [] {}, &camera, &viewport, false},
        {"press forgotten", [&] { selector.forget_last_press(); }, &camera, &viewport, true},
        {"another pane", [] {}, &camera, &other_pane, true},
        {"another camera", [] {}, &other_camera, &viewport, true},
    };
    for (const auto& c : cases) {
        // Resetting the view and forgetting the press keeps the setup click from being dropped,
        // whatever the previous case left behind.
        selector.set_view(&camera, &viewport);
        selector.forget_last_press();
        click({0, 0, 0});
        ASSERT_EQ(selector.selected(), KEntityList{sphere}) << c.what;
        selector.clear();  // as Delete leaves it
        // The log is emptied so that only the second press is counted.
        observer.seen.clear();
        c.between();
        selector.set_view(c.camera, c.pane);
        const auto at = pixel_of({0, 0, 0});
        selector.press(at.first, at.second);
        selector.release(at.first, at.second);
        EXPECT_EQ(observer.seen.size(), c.picks ? 1u : 0u) << c.what;
        EXPECT_EQ(sphere->is_selected(), c.picks) << c.what;
    }
}

// With no camera or viewport, a press picks nothing and notifies no one. It does not even record
// its pixel, so last_press_x keeps its starting −1.
TEST_F(KSceneSelectorPointerTest, WithoutAPanesCameraNothingHappens) {
    add<KMeshSphere>();
    selector.set_view(nullptr, nullptr);
    selector.press(100, 100);
    EXPECT_TRUE(selector.selected().empty());
    EXPECT_TRUE(observer.seen.empty());
    EXPECT_EQ(selector.last_press_x(), -1.0f);
}

// After the selecting click the tool is active but not dragging, so a move and release away from
// any handle add no matrix and cause no redraw. A press on the X tip starts a drag; that press,
// the move and the release then add exactly one matrix and three redraws between them.
TEST_F(KSceneSelectorPointerTest, MovesAndReleasesReachTheToolOnlyDuringADrag) {
    auto* sphere = add<KMeshSphere>();
    click({0, 0, 0});
    const std::size_t count = sphere->transforms().count();
    const int redraws_before = redraws.redraws;
    move({120, 80});
    release({120, 80});
    EXPECT_EQ(sphere->transforms().count(), count);
    EXPECT_EQ(redraws.redraws, redraws_before);
    const auto tip = handle(KTool::kXTip);
    press(tip);
    EXPECT_TRUE(selector.active_tool()->dragging());
    move(offset(tip, 10, 0));
    release(offset(tip, 10, 0));
    EXPECT_FALSE(selector.active_tool()->dragging());
    EXPECT_EQ(sphere->transforms().count(), count + 1);
    EXPECT_EQ(redraws.redraws, redraws_before + 3);
    // The selection did not change through the handle press.
    EXPECT_EQ(observer.seen, std::vector<std::string>{"Selection"});
}

// set_requested_tool only records the kind. The move tool stays active until the next selection,
// which swaps in the scale tool and places it.
TEST_F(KSceneSelectorPointerTest, SelectingSwitchesToTheRequestedTool) {
    add<KMeshSphere>();
    selector.set_requested_tool(kToolScale);
    EXPECT_EQ(selector.active_tool()->kind(), kToolMove);
    click({0, 0, 0});
    EXPECT_EQ(selector.active_tool()->kind(), kToolScale);
    EXPECT_TRUE(selector.active_tool()->active());
}

// With nothing selected, applying switches the kind but leaves the tool inactive and causes no
// redraw. With a selection, applying the same kind keeps the same tool object, while a different
// kind gives an active tool at the selection's centre (1, 0, 1) and one redraw.
TEST_F(KSceneSelectorPointerTest, ApplyingTheRequestedToolPlacesItOnTheSelection) {
    selector.set_requested_tool(kToolRotate);
    int redraws_before = redraws.redraws;
    selector.apply_requested_tool();
    EXPECT_EQ(selector.active_tool()->kind(), kToolRotate);
    EXPECT_FALSE(selector.active_tool()->active());
    EXPECT_EQ(redraws.redraws, redraws_before);

    add<KMeshSphere>({1, 0, 1});
    click({1, 0, 1});
    const KTool* before = selector.active_tool();
    selector.apply_requested_tool();  // same kind: the tool stays
    EXPECT_EQ(selector.active_tool(), before);
    selector.set_requested_tool(kToolMove);
    redraws_before = redraws.redraws;
    selector.apply_requested_tool();
    EXPECT_EQ(selector.active_tool()->kind(), kToolMove);
    EXPECT_TRUE(selector.active_tool()->active());
    EXPECT_TRUE(near_vector(
        selector.active_tool()->handle_matrix(KTool::kCentre).translation_part(), {1, 0, 1}));
    EXPECT_EQ(redraws.redraws, redraws_before + 1);
}

}  // namespace
}  // namespace engine
