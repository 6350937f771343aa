#include "engine/tools/tool.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Each tool has its own look: the move tool arrows (line shafts, cone heads), the rotate tool
// rings (those the pane does not see edge on: from −y only the ring round y) and the cyan
// centre box, the scale tool line shafts with box tips and the centre box. Lines are drawn two
// pixels wide.
TEST_F(KToolHandlesTest, EachToolDrawsItsOwnHandlesInTheirColoursOnlyWhileActive) {
    add<KMeshSphere>();
    RecordingDevice device;
    selector.active_tool()->draw_handles(device);
    EXPECT_TRUE(device.calls.empty());
    click({0, 0, 0});
    const std::string line = "vertices 2", cone = "vertices 96", ring = "vertices 65",
                      box = "vertices 36";
    const struct {
        int kind;
        std::vector<std::string> shapes;
        std::vector<std::uint32_t> colours;
    } cases[] = {
        {kToolMove,
         {line, line, line, cone, cone, cone},
         {kHandleRed, kHandleGreen, kHandleBlue, kHandleRed, kHandleGreen, kHandleBlue}},
        {kToolRotate, {ring, box}, {kHandleGreen, kHandleCyan}},
        {kToolScale,
         {line, line, line, box, box, box, box},
         {kHandleRed, kHandleGreen, kHandleBlue, kHandleRed, kHandleGreen, kHandleBlue,
          kHandleCyan}},
    };
    for (const auto& k : cases) {
        selector.set_requested_tool(k.kind);
        selector.apply_requested_tool();
        RecordingDevice d;
        selector.active_tool()->set_view(&camera, &viewport);
        selector.active_tool()->draw_handles(d);
        EXPECT_EQ(d.calls.front(), "mode 3") << k.kind;
        std::vector<std::string> shapes;
        for (const std::string& call : d.calls)
            if (call.rfind("vertices", 0) == 0) shapes.push_back(call);
        EXPECT_EQ(shapes, k.shapes) << k.kind;
        EXPECT_EQ(d.colours, k.colours) << k.kind;
        EXPECT_NE(std::find(d.calls.begin(), d.calls.end(), "line width 2"), d.calls.end()) << k.kind;
        const auto last_width = std::find_if(d.calls.rbegin(), d.calls.rend(), [](const std::string& c) {
            return c.rfind("line width", 0) == 0;
        });
        ASSERT_NE(last_width, d.calls.rend()) << k.kind;
        EXPECT_EQ(*last_width, "line width 1") << k.kind;
    }
}

// The handle under a pointer with no button down turns yellow (and its lines wider) in the
// pane the pointer is in; the other panes keep their colours, and leaving the pane, moving off
// the handle or a drag elsewhere takes the highlight away. The handle being dragged is yellow
// in every pane.
TEST_F(KToolHandlesTest, TheHandleUnderThePointerLightsUpInItsPane) {
    add<KMeshSphere>();
    click({0, 0, 0});
    KViewport other(nullptr, {0, 0, 200, 200}, false);
    other.camera = &camera;
    auto colours_in = [&](KViewport* pane) {
        RecordingDevice d;
        selector.active_tool()->set_view(&camera, pane);
        selector.active_tool()->draw_handles(d);
        return d.colours;
    };
    const std::vector<std::uint32_t> plain{kHandleRed, kHandleGreen, kHandleBlue,
                                           kHandleRed, kHandleGreen, kHandleBlue};
    const auto tip = handle(KTool::kZTip);
    selector.set_view(&camera, &viewport);
    const int before = redraws.redraws;
    EXPECT_TRUE(selector.hover(tip.first, tip.second));
    EXPECT_GT(redraws.redraws, before);
    EXPECT_EQ(selector.active_tool()->hovered_axis(), KTool::kAxisZ);
    // Resting on the same handle changes nothing and asks for no redraw.
    const int settled = redraws.redraws;
    EXPECT_FALSE(selector.hover(tip.first + 1, tip.second));
    EXPECT_EQ(redraws.redraws, settled);
    EXPECT_EQ(colours_in(&viewport),
              (std::vector<std::uint32_t>{kHandleRed, kHandleGreen, kHandleHighlight, kHandleRed,
                                          kHandleGreen, kHandleHighlight}));
    EXPECT_EQ(colours_in(&other), plain);
    RecordingDevice wide;
    selector.active_tool()->set_view(&camera, &viewport);
    selector.active_tool()->draw_handles(wide);
    EXPECT_EQ(std::count(wide.calls.begin(), wide.calls.end(), "line width 3"), 1);

    // The move tool's centre box shows only while the pointer is on it. (From the front the Y
    // tip, pointing away, covers it; from the side of all three axes it is free.)
    look_from({12, -12, 12});
    const auto centre = handle(KTool::kCentre);
    selector.set_view(&camera, &viewport);
    EXPECT_TRUE(selector.hover(centre.first + 1, centre.second - 1));
    EXPECT_EQ(colours_in(&viewport).back(), kHandleHighlight);
    EXPECT_EQ(colours_in(&viewport).size(), 7u);

    // Leaving another pane does nothing; leaving this one, or moving off, clears it.
    selector.hover_left(&other);
    EXPECT_EQ(selector.active_tool()->hovered_axis(), KTool::kAxisCentre);
    selector.hover_left(&viewport);
    EXPECT_EQ(selector.active_tool()->hovered_axis(), KTool::kAxisNone);
    EXPECT_EQ(colours_in(&viewport), plain);
    look_from({0, -20, 0});
    selector.set_view(&camera, &viewport);
    selector.hover(tip.first, tip.second);
    EXPECT_EQ(selector.active_tool()->hovered_axis(), KTool::kAxisZ);
    EXPECT_TRUE(selector.hover(tip.first + 30, tip.second + 30));
    EXPECT_EQ(colours_in(&viewport), plain);

    // While the X tip is dragged it is yellow in both panes.
    const auto x_tip = handle(KTool::kXTip);
    press(x_tip);
    move(offset(x_tip, 5, 0));
    EXPECT_EQ(colours_in(&other)[0], kHandleHighlight);
    EXPECT_EQ(colours_in(&viewport)[0], kHandleHighlight);
    // Hovering is not looked at during a drag.
    selector.set_view(&camera, &viewport);
    EXPECT_FALSE(selector.hover(tip.first, tip.second));
    release(offset(x_tip, 5, 0));
    EXPECT_EQ(colours_in(&other), plain);

    // A tool that goes inactive (a click on empty space) forgets what was under the pointer.
    const auto moved_tip = handle(KTool::kZTip);
    selector.set_view(&camera, &viewport);
    selector.hover(moved_tip.first, moved_tip.second);
    EXPECT_EQ(selector.active_tool()->hovered_axis(), KTool::kAxisZ);
    click({0, 0, 9});
    EXPECT_FALSE(selector.active_tool()->active());
    EXPECT_EQ(selector.active_tool()->hovered_axis(), KTool::kAxisNone);
    selector.set_view(&camera, &viewport);
    EXPECT_FALSE(selector.hover(moved_tip.first, moved_tip.second));
}

}  // namespace
}  // namespace engine
