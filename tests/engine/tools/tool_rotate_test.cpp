#include "engine/tools/tool_rotate.h"

#include <gtest/gtest.h>

#include <numbers>

#include "recording_device.h"
#include "tools/tool_fixture.h"

namespace engine {
namespace {

constexpr float kQuarter = std::numbers::pi_v<float> / 2;

class KToolRotateTest : public ToolTest {
protected:
    KMeshSphere* select_with_rotate_tool() {
        auto* sphere = add<KMeshSphere>();
        selector.set_requested_tool(kToolRotate);
        click({0, 0, 0});
        tool = dynamic_cast<KToolRotate*>(selector.active_tool());
        return sphere;
    }
    KToolRotate* tool = nullptr;
};

// Each view looks straight down one axis, so a press beside the centre grabs that axis's tip.
// The pointer goes from 0.2 along `from` to 0.2 along `to` about the centre.
TEST_F(KToolRotateTest, SelectionTurnsTheWayThePointerTurns) {
    const struct {
        const char* what;
        KVector eye;
        int axis;
        KVector from, to;
        float angle;
    } cases[] = {
        {"about y, z to x", {0, -20, 0}, KTool::kAxisY, {0, 0, 1}, {1, 0, 0}, kQuarter},
        {"about y, x to z", {0, -20, 0}, KTool::kAxisY, {1, 0, 0}, {0, 0, 1}, -kQuarter},
        {"about x, y to z", {20, 0, 0}, KTool::kAxisX, {0, 1, 0}, {0, 0, 1}, kQuarter},
        {"about z, x to y", {0, 0, 20}, KTool::kAxisZ, {1, 0, 0}, {0, 1, 0}, kQuarter},
        {"about z, half a turn less a bit",
         {0, 0, 20},
         KTool::kAxisZ,
         {1, 0, 0},
         {-1, 0.01f, 0},
         std::numbers::pi_v<float> - 0.01f},
    };
    for (const auto& k : cases) {
        look_from(k.eye);
        auto* sphere = select_with_rotate_tool();
        ASSERT_NE(tool, nullptr) << k.what;
        drag(pixel_of(k.from * 0.2f), {pixel_of(k.to * 0.2f)});
        EXPECT_EQ(tool->axis(), k.axis) << k.what;
        EXPECT_NEAR(tool->angle(), k.angle, 2e-3f) << k.what;
        EXPECT_TRUE(near_vector(transform_point(last_matrix(sphere), normalise(k.from)),
                                normalise(k.to), 2e-3f))
            << k.what;
        selector.clear();
        selector.set_last_press(-1, -1);
        scene.remove(sphere);
    }
}

TEST_F(KToolRotateTest, PointerBackAtItsStartLeavesAnIdentity) {
    auto* sphere = select_with_rotate_tool();
    const std::size_t before = sphere->transforms().count();
    const auto start = pixel_of({0.2f, 0, 0});
    drag(start, {pixel_of({0, 0, 0.2f}), pixel_of({-0.1f, 0, 0.1f}), start});
    EXPECT_EQ(sphere->transforms().count(), before + 1);
    EXPECT_NEAR(tool->angle(), 0.0f, 1e-3f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(last_matrix(sphere)[i], KMatrix::identity()[i], 1e-3f);
}

TEST_F(KToolRotateTest, FreeRotationTurnsAboutZOnThePlaneFacingTheCamera) {
    look_from({12, -12, 12});
    auto* sphere = select_with_rotate_tool();
    const auto centre = handle(KTool::kCentre);
    drag(offset(centre, 2, 0), {offset(centre, 0, -2)});
    EXPECT_EQ(tool->axis(), KTool::kAxisCentre);
    const KVector d = camera.direction();
    EXPECT_TRUE(near_vector(tool->plane_normal(), normalise({-d.x, -d.y, d.z})));
    const KMatrix expected = KMatrix::rotation_z(tool->angle());
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(last_matrix(sphere)[i], expected[i], 1e-5f);
    EXPECT_GT(std::fabs(tool->angle()), 0.1f);
}

TEST_F(KToolRotateTest, HandlesStayWhereTheyWerePlacedAndTheCentreBoxIsCyan) {
    select_with_rotate_tool();
    RecordingDevice device;
    tool->set_view(&camera, &viewport);
    tool->draw_handles(device);
    ASSERT_EQ(device.matrices.size(), 7u);
    EXPECT_EQ(device.matrices[6], tool->handle_matrix(KTool::kCentre));
    EXPECT_EQ(device.colours.back(), kHandleCyan);
}

}  // namespace
}  // namespace engine
