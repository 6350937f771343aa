#include "engine/tools/tool.h"

#include <gtest/gtest.h>

#include "engine/tools/tool_move.h"
#include "framework/messages.h"
#include "recording_device.h"
#include "tools/tool_fixture.h"

namespace engine {
namespace {

using KToolHandlesTest = ToolTest;

TEST_F(KToolHandlesTest, HandlesSitAtTheCentreSizedByTheCameraDepth) {
    const KVector c{1, 2, 3};
    const struct {
        const char* what;
        const KCamera* camera;
        float scale;
    } cases[] = {
        {"no camera", nullptr, 1.5f},
        {"camera 22 units in front of the centre", &camera, 0.1f * 22 + 0.5f},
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
