/*
 * Tests the move tool through the ToolTest fixture. A click at the origin selects the entities
 * there and places the tool, and each drag on a handle then leaves one translation matrix on every
 * selected entity. An axis handle keeps the motion on its axis, and the centre handle moves in the
 * plane facing the camera. Distances use the fixture's 0.1 world unit per pixel.
 */
#include "engine/tools/tool_move.h"

#include <gtest/gtest.h>

#include "recording_device.h"
#include "tools/tool_fixture.h"

namespace engine {
namespace {

using KToolMoveTest = ToolTest;

TEST_F(KToolMoveTest, XHandleMovesOnlyAlongXWhateverThePath) {
    auto* sphere = add<KMeshSphere>();
    click({0, 0, 0});
    ASSERT_EQ(selector.active_tool()->kind(), kToolMove);
    const std::size_t before = sphere->transforms().count();
    const auto tip = handle(KTool::kXTip);
    // The path wanders, but only its end counts. It ends 25 pixels right of the tip and 12 up, and
    // on the x axis only the 25 pixels survive: 25 × 0.1 = 2.5 units.
    drag(tip, {offset(tip, 20, -20), offset(tip, 10, 30), offset(tip, 25, -12)});
    EXPECT_EQ(selector.active_tool()->axis(), KTool::kAxisX);
    ASSERT_EQ(sphere->transforms().count(), before + 1);
    const KMatrix& moved = last_matrix(sphere);
    EXPECT_TRUE(near_vector(moved.translation_part(), {2.5f, 0, 0}, 1e-4f));
    // After the release the handles stand on the moved selection.
    EXPECT_TRUE(
        near_vector(selector.active_tool()->handle_matrix(KTool::kCentre).translation_part(),
                    {2.5f, 0, 0}, 1e-4f));
}

// From (12, −12, 12) the camera looks diagonally, so the translation must be perpendicular to its
// view direction (a dot product near 0) while still being longer than one unit.
TEST_F(KToolMoveTest, CentreHandleMovesInThePlaneFacingTheCamera) {
    look_from({12, -12, 12});
    auto* sphere = add<KMeshSphere>();
    click({0, 0, 0});
    // Beside the centre: a press where the selecting click was would be ignored.
    const auto centre = offset(handle(KTool::kCentre), 1, 1);
    drag(centre, {offset(centre, 10, 5), offset(centre, 20, 10)});
    EXPECT_EQ(selector.active_tool()->axis(), KTool::kAxisCentre);
    const KVector delta = last_matrix(sphere).translation_part();
    EXPECT_GT(length(delta), 1.0f);
    EXPECT_NEAR(dot(delta, normalise(camera.direction())), 0.0f, 1e-4f);
}

// The box 4 units behind is selected with the sphere. Each drag moves the Z tip 20 pixels up,
// which is 2 units, and leaves one matrix on each entity. After two drags both centres have risen
// by 4.
TEST_F(KToolMoveTest, EveryDragLeavesOneMoreMatrixOnEachSelectedEntity) {
    auto* a = add<KMeshSphere>();
    auto* b = add<KMeshBox>({0, 4, 0});
    click({0, 0, 0});
    ASSERT_EQ(selector.selected(), (KEntityList{a, b}));
    const std::size_t a0 = a->transforms().count(), b0 = b->transforms().count();
    for (std::size_t i = 1; i <= 2; ++i) {
        const auto tip = handle(KTool::kZTip);
        drag(tip, {offset(tip, 0, -10), offset(tip, 0, -20)});
        EXPECT_EQ(a->transforms().count(), a0 + i);
        EXPECT_EQ(b->transforms().count(), b0 + i);
        EXPECT_TRUE(near_vector(last_matrix(a).translation_part(), {0, 0, 2}, 1e-4f));
    }
    EXPECT_TRUE(near_vector(a->transforms().world_centre(), {0, 0, 4}, 1e-4f));
    EXPECT_TRUE(near_vector(b->transforms().world_centre(), {0, 4, 4}, 1e-4f));
}

// Dragging 15 pixels right of the X tip moves 1.5 units. Moving onto the pixel of the selecting
// click delivers nothing, so the matrix keeps 1.5. One pixel further right, the world x of 0.1 is
// measured from the tip where the drag began, which gives 0.1 − tip_x.
TEST_F(KToolMoveTest, ThePointerBackAtTheLastClickDeliversNoDrag) {
    auto* sphere = add<KMeshSphere>();
    click({0, 0, 0});
    const auto clicked = pixel_of({0, 0, 0});
    const auto tip = handle(KTool::kXTip);
    const float tip_x = selector.active_tool()->handle_matrix(KTool::kXTip).translation_part().x;
    press(tip);
    move(offset(tip, 15, 0));
    EXPECT_NEAR(last_matrix(sphere)[12], 1.5f, 1e-4f);
    move(clicked);
    EXPECT_NEAR(last_matrix(sphere)[12], 1.5f, 1e-4f);
    // One pixel (0.1) right of the centre, from the tip where the drag began.
    move(offset(clicked, 1, 0));
    EXPECT_NEAR(last_matrix(sphere)[12], 0.1f - tip_x, 1e-4f);
    release(offset(clicked, 1, 0));
}

// During the drag, after 10 pixels (1 unit), draw_handles emits nine matrices: six handles at x =
// 1 and three shafts still at the start, x = 0. After the release only the six handles remain.
TEST_F(KToolMoveTest, AMoveDrawsItsShaftsAtTheStartWhileTheButtonIsHeld) {
    add<KMeshSphere>();
    click({0, 0, 0});
    auto* tool = selector.active_tool();
    const auto tip = handle(KTool::kXTip);
    press(tip);
    move(offset(tip, 10, 0));
    RecordingDevice during;
    tool->draw_handles(during);
    // Six handles where the selection is now, then the three shafts where it was.
    ASSERT_EQ(during.matrices.size(), 9u);
    EXPECT_NEAR(during.matrices[0][12], 1.0f, 1e-4f);
    EXPECT_NEAR(during.matrices[6][12], 0.0f, 1e-4f);
    release(offset(tip, 10, 0));
    RecordingDevice after;
    tool->draw_handles(after);
    EXPECT_EQ(after.matrices.size(), 6u);
}

}  // namespace
}  // namespace engine
