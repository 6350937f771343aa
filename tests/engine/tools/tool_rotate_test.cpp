#include "engine/tools/tool_rotate.h"

#include <gtest/gtest.h>

#include <numbers>

#include "engine/view/pick_ray.h"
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

// Each view looks straight down one axis and shows the ring round it as a circle of the handle
// scale's radius; the pointer goes round that ring from `from` to `to`.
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
        const float ring = KTool::handle_scale({0, 0, 0}, &camera, &viewport);
        drag(pixel_of(k.from * ring), {pixel_of(k.to * ring)});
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

// From −y the pane sees the rings round x and z edge on: only the ring round y (under the Y
// shaft's matrix) and the centre box are drawn, where the tool was placed.
TEST_F(KToolRotateTest, HandlesStayWhereTheyWerePlacedAndTheCentreBoxIsCyan) {
    select_with_rotate_tool();
    RecordingDevice device;
    tool->set_view(&camera, &viewport);
    tool->draw_handles(device);
    ASSERT_EQ(device.matrices.size(), 2u);
    EXPECT_EQ(device.matrices[0], tool->handle_matrix(KTool::kYShaft));
    EXPECT_EQ(device.matrices[1], tool->handle_matrix(KTool::kCentre));
    EXPECT_EQ(device.colours, (std::vector<std::uint32_t>{kHandleGreen, kHandleCyan}));
}

// The rings are found where they are drawn: a ray passing within reach of a ring the pane
// shows takes it, the centre box is free rotation, and the space between them is no handle.
// Seen from (12, −12, 12) all three rings show; the fixture's front view (from −y) shows only
// the ring round y.
TEST_F(KToolRotateTest, RingsAreTakenWhereTheyLie) {
    const float s = 1.5f;  // the handle scale without a camera
    const float reach = 0.08f * s;
    const struct {
        const char* what;
        KRay ray;
        int axis;
    } without_camera[] = {
        {"on the ring round z, from above", {{s, 0, 10}, {0, 0, -1}}, KTool::kAxisZ},
        {"just within reach of the ring round z", {{0, s + 0.9f * reach, 10}, {0, 0, -1}}, KTool::kAxisZ},
        {"just out of reach", {{0, s + 1.2f * reach, 10}, {0, 0, -1}}, KTool::kAxisNone},
        {"on the ring round y, from the front", {{-s * 0.6f, -10, s * 0.8f}, {0, 1, 0}}, KTool::kAxisY},
        {"on the ring round x, from the side", {{10, s * 0.8f, -s * 0.6f}, {-1, 0, 0}}, KTool::kAxisX},
        {"the centre box, along the diagonal", {{-5, -5, -5}, normalise({1, 1, 1})}, KTool::kAxisCentre},
        {"inside the rings, beside the centre", {{0.7f, 0.2f, 10}, {0, 0, -1}}, KTool::kAxisNone},
    };
    for (const auto& k : without_camera) {
        KToolRotate fresh(&selector);
        fresh.place({0, 0, 0});
        EXPECT_EQ(fresh.handle_at(k.ray), k.axis) << k.what;
        EXPECT_EQ(fresh.hit_test(k.ray), k.axis != KTool::kAxisNone) << k.what;
        EXPECT_EQ(fresh.dragging(), k.axis != KTool::kAxisNone) << k.what;
    }

    // Through the front view the rings round x and z stand edge on: a click on their line is
    // no handle there, while the ring round y is.
    auto* sphere = select_with_rotate_tool();
    ASSERT_NE(tool, nullptr);
    const float ring = KTool::handle_scale({0, 0, 0}, &camera, &viewport);
    const KRay across_x_ring = pick_ray(camera, viewport, pixel_of({0, 0, 0.5f * ring}).first,
                                        pixel_of({0, 0, 0.5f * ring}).second);
    EXPECT_EQ(tool->handle_at(across_x_ring), KTool::kAxisNone);
    const auto on_y_ring = pixel_of(normalise(KVector{1, 0, 1}) * ring);
    EXPECT_EQ(tool->handle_at(pick_ray(camera, viewport, on_y_ring.first, on_y_ring.second)),
              KTool::kAxisY);
    EXPECT_TRUE(sphere->is_selected());
}

}  // namespace
}  // namespace engine
