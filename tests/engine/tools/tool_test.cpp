#include "engine/tools/tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/tools/tool_move.h"
#include "framework/messages.h"
#include "recording_device.h"
#include "tools/tool_fixture.h"

namespace engine {
namespace {

using KToolHandlesTest = ToolTest;

TEST_F(KToolHandlesTest, HandlesSitAtTheCentreSizedByTheCameraDepth) {
    const KVector c{1, 2, 3};
    KCamera perspective("Prespective");
    perspective.look_at({0, -20, 0}, {0, 0, 0});
    perspective.set_projection(45, 1, 1, 1000);
    const struct {
        const char* what;
        const KCamera* camera;
        float scale;
    } cases[] = {
        {"no camera", nullptr, 1.5f},
        {"camera 22 units in front of the centre", &perspective, 0.1f * 22 + 0.5f},
    };
    for (const auto& k : cases) {
        const KTool::HandleMatrices m = KTool::handle_matrices(c, k.camera);
        const float s = k.scale;
        EXPECT_TRUE(near_vector(m[KTool::kXTip].translation_part(), c + KVector{s, 0, 0}, 1e-4f))
            << k.what;
        EXPECT_TRUE(near_vector(m[KTool::kYTip].translation_part(), c + KVector{0, s, 0}, 1e-4f))
            << k.what;
        EXPECT_TRUE(near_vector(m[KTool::kZTip].translation_part(), c + KVector{0, 0, s}, 1e-4f))
            << k.what;
        EXPECT_TRUE(near_vector(m[KTool::kCentre].translation_part(), c)) << k.what;
        // Shafts are the unit segment along each axis; tips and centre cubes of edge 0.2·s.
        EXPECT_TRUE(
            near_vector(transform_point(m[KTool::kZShaft], {1, 0, 0}), c + KVector{0, 0, s}, 1e-4f))
            << k.what;
        EXPECT_TRUE(near_vector(transform_point(m[KTool::kYTip], {0.5f, 0.5f, 0.5f}) -
                                    transform_point(m[KTool::kYTip], {-0.5f, -0.5f, -0.5f}),
                                {-0.2f * s, 0.2f * s, 0.2f * s}, 1e-4f))
            << k.what;
    }
}

// Each pane sizes the handles with its own camera. The orthographic panes (field 130, near
// 0.5) show ±tan 65° × 0.5 = ±1.0723 units up and down at any distance, so their handles are
// half of that (or of the half-width, in a pane narrower than tall), wherever the camera stands;
// perspective cameras keep 0.1 × depth + 0.5.
TEST_F(KToolHandlesTest, HandleScaleFollowsThePanesOwnCamera) {
    const double half_height = std::tan(65.0 * std::numbers::pi / 180.0) * 0.5;
    auto orthographic = [](const char* name, const KVector& eye) {
        auto camera = std::make_unique<KCamera>(name);
        camera->look_at(eye, {0, 0, 0});
        camera->set_projection_kind(kOrthographic);
        camera->set_projection(130, 1, 0.5f, 1000);
        return camera;
    };
    const auto top = orthographic("Top", {0, 0, 20});
    const auto far_top = orthographic("Top", {0, 0, 400});
    const auto front = orthographic("Front", {0, 2, 0});
    KCamera perspective("Prespective");
    perspective.look_at({2, 2, 2}, {0, 0, 0});
    perspective.set_projection(45, 1, 1, 1000);
    KViewport wide(nullptr, {0, 0, 400, 300}, false);
    KViewport narrow(nullptr, {0, 0, 150, 300}, false);
    const struct {
        const char* what;
        const KCamera* camera;
        const KViewport* pane;
        KVector centre;
        double scale;
    } cases[] = {
        {"top, 20 units away", top.get(), &wide, {0, 0, 0}, 0.5 * half_height},
        {"top, 400 units away", far_top.get(), &wide, {0, 0, 0}, 0.5 * half_height},
        {"top, centre off the axis", top.get(), &wide, {0.7f, -0.3f, 1}, 0.5 * half_height},
        {"front", front.get(), &wide, {0, 0, 0}, 0.5 * half_height},
        {"top in a pane half as wide as tall",
         top.get(),
         &narrow,
         {0, 0, 0},
         0.5 * half_height * 0.5},
        {"perspective, 2√3 away", &perspective, &wide, {0, 0, 0}, 0.1 * std::sqrt(12.0) + 0.5},
        {"perspective, 4√3 away", &perspective, &wide, {-2, -2, -2}, 0.1 * std::sqrt(48.0) + 0.5},
        {"no camera", nullptr, &wide, {0, 0, 0}, 1.5},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(KTool::handle_scale(c.centre, c.camera, c.pane), c.scale, 1e-5) << c.what;
        const KTool::HandleMatrices m = KTool::handle_matrices(c.centre, c.camera, c.pane);
        EXPECT_TRUE(near_vector(m[KTool::kXTip].translation_part(),
                                c.centre + KVector{float(c.scale), 0, 0}, 1e-4f))
            << c.what;
    }
    // In the orthographic panes a tip (at s, 0.1·s across) stays inside the picture.
    const float s = KTool::handle_scale({0, 0, 0}, top.get(), &narrow);
    EXPECT_LT(1.1 * s, half_height * 0.5);
}

TEST_F(KToolHandlesTest, HitTestFindsTheTipsThenTheCentre) {
    // Without a camera the handles have s = 1.5: tips of edge 0.3 at 1.5 from the centre.
    const struct {
        const char* what;
        KRay ray;
        bool hit;
        int axis;
    } cases[] = {
        {"x tip", {{1.5f, -10, 0.05f}, {0, 1, 0}}, true, KTool::kAxisX},
        {"z tip", {{0.05f, -10, 1.45f}, {0, 1, 0}}, true, KTool::kAxisZ},
        {"y tip lies behind the centre", {{0.1f, -10, 0.1f}, {0, 1, 0}}, true, KTool::kAxisY},
        {"z tip over the centre, from above", {{0.1f, 0.1f, 10}, {0, 0, -1}}, true, KTool::kAxisZ},
        {"x tip beyond the centre, from the side",
         {{-10, 0.12f, 0.12f}, {1, 0, 0}},
         true,
         KTool::kAxisX},
        {"beside every handle", {{0.75f, -10, 0.75f}, {0, 1, 0}}, false, KTool::kAxisNone},
    };
    for (const auto& k : cases) {
        KToolMove fresh(&selector);
        fresh.place({0, 0, 0});
        EXPECT_EQ(fresh.hit_test(k.ray), k.hit) << k.what;
        EXPECT_EQ(fresh.dragging(), k.hit) << k.what;
        EXPECT_EQ(fresh.axis(), k.axis) << k.what;
    }
    // Along the diagonal the ray meets the centre box and no tip.
    KToolMove tool(&selector);
    tool.place({0, 0, 0});
    EXPECT_TRUE(tool.active());
    EXPECT_TRUE(tool.hit_test({{-5, -5, -5}, normalise({1, 1, 1})}));
    EXPECT_EQ(tool.axis(), KTool::kAxisCentre);
}

TEST_F(KToolHandlesTest, ToolsWithoutTheirSelectorOrCameraSayWhatIsMissing) {
    framework::ScopedMessageCapture messages;
    for (int kind : {kToolMove, kToolRotate, kToolScale}) {
        std::unique_ptr<KTool> orphan = make_tool(kind, nullptr);
        orphan->place({0, 0, 0});
        ASSERT_TRUE(orphan->hit_test({{1.5f, -10, 0}, {0, 1, 0}}));
        orphan->press(100, 100, KPointerEvent{0, 1});
    }
    EXPECT_EQ(messages.messages(),
              (std::vector<std::string>{"Error m_SceneSelector is NULL", "Camera IS NULL",
                                        "Error m_SceneSelector is NULL", "Camera IS NULL",
                                        "Error m_SceneSelector is NULL", "Camera IS NULL"}));
}

TEST_F(KToolHandlesTest, MakeToolBuildsTheRequestedKind) {
    const struct {
        int kind;
        int made;
        const char* name;
    } cases[] = {{kToolMove, kToolMove, "KToolMove"},
                 {kToolRotate, kToolRotate, "KToolRotate"},
                 {kToolScale, kToolScale, "KToolScale"},
                 {9, kToolMove, "KToolMove"}};
    for (const auto& k : cases) {
        const std::unique_ptr<KTool> tool = make_tool(k.kind, &selector);
        EXPECT_EQ(tool->kind(), k.made);
        EXPECT_EQ(tool->name(), k.name);
        EXPECT_FALSE(tool->active());
        EXPECT_EQ(tool->selector(), &selector);
    }
}

TEST_F(KToolHandlesTest, HandlesAreDrawnInTheirColoursOnlyWhileActive) {
    add<KMeshSphere>();
    RecordingDevice device;
    selector.active_tool()->draw_handles(device);
    EXPECT_TRUE(device.calls.empty());
    click({0, 0, 0});
    for (int kind : {kToolMove, kToolRotate, kToolScale}) {
        selector.set_requested_tool(kind);
        selector.apply_requested_tool();
        RecordingDevice d;
        selector.active_tool()->set_view(&camera, &viewport);
        selector.active_tool()->draw_handles(d);
        EXPECT_EQ(d.calls.front(), "mode 3") << kind;
        std::vector<std::uint32_t> expected{kHandleRed, kHandleGreen, kHandleBlue,
                                            kHandleRed, kHandleGreen, kHandleBlue};
        if (kind != kToolMove) expected.push_back(kHandleCyan);
        EXPECT_EQ(d.colours, expected) << kind;
    }
}

}  // namespace
}  // namespace engine
