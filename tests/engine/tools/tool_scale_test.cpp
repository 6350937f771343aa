/*
 * Checks that the scale tool turns a pointer drag on a handle into scale factors and bakes them
 * into the selected entity's matrix on release. Each case adds a sphere, selects it with the scale
 * tool, then presses, moves and releases the pointer. The checks read the tool's live factors
 * during the drag and the entity's last matrix and world extent after it.
 */
#include "engine/tools/tool_scale.h"

#include <gtest/gtest.h>

#include "tools/tool_fixture.h"

namespace engine {
namespace {

class KToolScaleTest : public ToolTest {
protected:
    // Adds a fresh sphere and selects it by clicking the origin with the scale tool requested.
    // tool stays null if the active tool is not a KToolScale.
    KMeshSphere* select_with_scale_tool() {
        auto* sphere = add<KMeshSphere>();
        selector.set_requested_tool(kToolScale);
        click({0, 0, 0});
        tool = dynamic_cast<KToolScale*>(selector.active_tool());
        return sphere;
    }
    KToolScale* tool = nullptr;
};

// The x factor is units × 0.1 + 1. For example, −15 gives −0.5 (mirrored, half extent 0.25), and
// 2.5 gives 1.25.
TEST_F(KToolScaleTest, DragAlongXScalesByTenthOfTheDistancePlusOne) {
    const struct {
        const char* what;
        float units;  // along +x
        float factor;
    } cases[] = {
        {"ten units double the size", 10, 2},
        {"ten units back collapse it", -10, 0},
        {"further back mirrors it", -15, -0.5f},
        {"a short drag", 2.5f, 1.25f},
    };
    for (const auto& k : cases) {
        auto* sphere = select_with_scale_tool();
        ASSERT_NE(tool, nullptr);
        const auto tip = handle(KTool::kXTip);
        press(tip);
        // The intermediate move and the vertical offsets show that only the last pointer position
        // counts, and only its x part.
        move(offset(tip, k.units * 5, 7));
        move(offset(tip, k.units * 10, -3));
        EXPECT_TRUE(near_vector(tool->factors(), {k.factor, 1, 1}, 1e-4f)) << k.what;
        release(offset(tip, k.units * 10, -3));
        // Once released, the live factors go back to one, because the scale now lives in the
        // matrix.
        EXPECT_TRUE(near_vector(tool->factors(), {1, 1, 1})) << k.what;
        const KMatrix& m = last_matrix(sphere);
        // m[0], m[5] and m[10] are the diagonal, so only x changes and y and z stay exactly one.
        EXPECT_NEAR(m[0], k.factor, 1e-4f) << k.what;
        EXPECT_EQ(m[5], 1.0f) << k.what;
        EXPECT_EQ(m[10], 1.0f) << k.what;
        EXPECT_TRUE(near_vector(m.translation_part(), {0, 0, 0})) << k.what;
        EXPECT_NEAR(sphere->transforms().world_half_extent().x, 0.5f * std::fabs(k.factor), 1e-4f)
            << k.what;
        // Clears the selection and removes the sphere so the next case starts with one entity and
        // no press.
        selector.clear();
        selector.set_last_press(-1, -1);
        scene.remove(sphere);
    }
}

// The centre handle scales all three axes by the same factor, taken from the drag along the tool's
// reference axis.
TEST_F(KToolScaleTest, CentreHandleScalesEvenlyByTheDragAlongTheReferenceAxis) {
    look_from({12, -12, 12});
    auto* sphere = select_with_scale_tool();
    // The press lands a pixel off the handle's centre.
    const auto centre = offset(handle(KTool::kCentre), 1, 1);
    press(centre);
    EXPECT_EQ(tool->axis(), KTool::kAxisCentre);
    // The world x axis in eye coordinates.
    const KMatrix view = camera.view_matrix();
    EXPECT_TRUE(near_vector(tool->reference(), {view[0], view[1], view[2]}));
    move(offset(centre, 30, 0));
    const KVector delta = tool->current_point() - tool->press_point();
    // Only the part of the drag along the reference counts. A 30-pixel move to the right projects
    // onto world x, which is tilted from this view, so the factor is above 1.05 but smaller.
    const float factor = dot(delta, tool->reference()) * 0.1f + 1;
    EXPECT_TRUE(near_vector(tool->factors(), {factor, factor, factor}, 1e-5f));
    EXPECT_GT(factor, 1.05f);  // the reference axis is not the screen's right, so less than 1.3
    release(offset(centre, 30, 0));
    EXPECT_NEAR(last_matrix(sphere)[10], factor, 1e-5f);
}

TEST_F(KToolScaleTest, ScaleActsAlongTheEntitysOwnTurnedAxes) {
    auto* sphere = select_with_scale_tool();
    // The quarter turn is pushed after selection but before the drag, so the tool has to read the
    // entity's current axes.
    sphere->transforms().push(KMatrix::rotation_z(std::numbers::pi_v<float> / 2));
    const auto tip = handle(KTool::kXTip);
    drag(tip, {offset(tip, 100, 0)});
    // Stretched along its own x, which the earlier quarter turn laid along world y.
    EXPECT_NEAR(sphere->transforms().world_half_extent().y, 1.0f, 1e-4f);
    EXPECT_NEAR(sphere->transforms().world_half_extent().x, 0.5f, 1e-4f);
}

}  // namespace
}  // namespace engine
