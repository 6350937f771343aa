/*
 * Renders the fixture's pane into a RecordingDevice and checks the logged calls, lines, lights and
 * matrices of each frame. A frame sizes the pane from its relative rectangle, sets the camera
 * aspect, clears and lights the scene, and draws the grid in axes chosen by the camera name. It
 * then draws entities and selection brackets, the tool handles without depth, and last the axis
 * triad in a 50 × 50 corner. One test renders through a second camera and drags a handle there, so
 * handle size and hit testing follow the pane's camera.
 */
#include "engine/view/viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/render_target.h"
#include "recording_device.h"
#include "tools/tool_fixture.h"

namespace engine {
namespace {

class KViewportTest : public ToolTest {
protected:
    // Points the pane at the fixture's camera, scene and selector, and turns on a grey clear and
    // the grid. It also adds one light; the device's light list shows its name, not its key.
    KViewportTest() {
        pane.camera = &camera;
        pane.scene = &scene;
        pane.selector = &selector;
        pane.clear = 1;
        pane.clear_colour = {0.5f, 0.5f, 0.5f, 1};
        pane.grid = 1;
        auto light = std::make_unique<KLight>();
        light->name = "DefaultLight";
        scene.lights().insert("light1", std::move(light));
    }
    // Draws one frame into a fresh recording device, kept for the test's lifetime.
    const RecordingDevice& render() {
        frames.push_back(std::make_unique<RecordingDevice>());
        pane.render(*frames.back());
        return *frames.back();
    }
    // Each device is held through a unique_ptr, so its address stays fixed while the vector grows.
    // References returned by earlier render() calls therefore stay valid.
    std::vector<std::unique_ptr<RecordingDevice>> frames;
    KRenderTarget target{nullptr, 400, 300};
    KViewport pane{&target, {0, 0, 1, 1}, true};
};

bool same(const KColour& a, const KColour& b) {
    return a == b;
}

TEST_F(KViewportTest, RelativeRectangleFollowsTheTargetAndSetsTheAspect) {
    KViewport half(&target, {0.5f, 0, 0.5f, 1}, true);
    // x is 0.5 × 400 = 200, width is 0.5 × 400 = 200, and height is the full 300.
    const KPixelRect rect = half.pixel_rect();
    EXPECT_EQ(rect.x, 200);
    EXPECT_EQ(rect.width, 200);
    EXPECT_EQ(rect.height, 300);
    EXPECT_EQ(half.window_height(), 300);
    // render() draws the fixture pane, not half, so the aspect comes from the full target:
    // 400/300, and after the resize 300/600 = 0.5.
    render();
    EXPECT_FLOAT_EQ(camera.aspect(), 400.0f / 300.0f);
    target.resize(300, 600);
    render();
    EXPECT_FLOAT_EQ(camera.aspect(), 0.5f);
}

TEST_F(KViewportTest, GridAxesFollowTheCameraName) {
    const struct {
        const char* name;
        KVector u, v;
    } cases[] = {{"Top", {1, 0, 0}, {0, 1, 0}},      {"Front", {1, 0, 0}, {0, 0, 1}},
                 {"Left", {0, 1, 0}, {0, 0, 1}},     {"Right", {0, 1, 0}, {0, 0, 1}},
                 {"Camera_1", {1, 0, 0}, {0, 1, 0}}, {"Prespective", {1, 0, 0}, {0, 1, 0}}};
    for (const auto& k : cases) {
        // Resetting to Front first makes each case start from the same axes, so a name that left
        // the axes unchanged cannot pass on the previous case's result.
        pane.set_grid_axes_for("Front");
        pane.set_grid_axes_for(k.name);
        EXPECT_EQ(pane.grid_axis_u, k.u) << k.name;
        EXPECT_EQ(pane.grid_axis_v, k.v) << k.name;
    }
}

TEST_F(KViewportTest, FrameStartsWithClearAndLightsUnderTheCamera) {
    const RecordingDevice& device = render();
    // The first seven calls are compared in order; the scissored viewport and the camera come
    // before the clear and the lights.
    const std::vector<std::string> start(device.calls.begin(), device.calls.begin() + 7);
    EXPECT_EQ(start, (std::vector<std::string>{"mode 3", "force", "viewport 0 0 400 300 scissor",
                                               "camera Front", "clear 0.5 0.5 0.5", "lights",
                                               "lighting off"}));
    EXPECT_EQ(device.lights, std::vector<std::string>{"DefaultLight"});
}

TEST_F(KViewportTest, GridDrawsAxesThenMajorThenMinorLines) {
    pane.set_grid_axes_for("Front");
    const RecordingDevice& device = render();
    // Two axis lines, five major steps and five minor ones of four lines each.
    ASSERT_EQ(device.lines.size(), 2u + 20u + 20u + 3u);
    EXPECT_TRUE(same(device.lines[0].colour, pane.axis_colour));
    EXPECT_TRUE(near_vector(device.lines[0].from, {-10, 0, 0}));
    EXPECT_TRUE(near_vector(device.lines[1].to, {0, 0, 10}));
    for (int i = 2; i < 22; ++i) EXPECT_TRUE(same(device.lines[i].colour, pane.major_colour)) << i;
    for (int i = 22; i < 42; ++i) EXPECT_TRUE(same(device.lines[i].colour, pane.minor_colour)) << i;
    // The first major lines lie at ±2, the first minor ones at ±1, all in the xz plane.
    EXPECT_TRUE(near_vector(device.lines[2].from, {-10, 0, 2}));
    EXPECT_TRUE(near_vector(device.lines[3].from, {2, 0, -10}));
    EXPECT_TRUE(near_vector(device.lines[5].to, {-2, 0, 10}));
    EXPECT_TRUE(near_vector(device.lines[22].from, {-10, 0, 1}));
    for (const RecordedLine& line : device.lines) EXPECT_EQ(line.from.y, 0.0f);
}

// The sphere is drawn without a mode change in every pane mode. The light gets mode 2 only when
// the pane is in mode 3, so its limit is 2 and the lesser of the two wins.
TEST_F(KViewportTest, EntitiesAreDrawnInTheLesserOfTheirLimitAndThePaneMode) {
    add<KMeshSphere>();
    add<KMeshLight>({0, 0, 2});
    const struct {
        int pane_mode;
        std::vector<std::string> drawing;
    } cases[] = {
        {3,
         {"push", "multiply", "material Sphere_Material1", "draw 420", "pop", "push", "multiply",
          "mode 2", "material Light_Material1", "draw 24", "pop"}},
        {2,
         {"push", "multiply", "material Sphere_Material1", "draw 420", "pop", "push", "multiply",
          "material Light_Material1", "draw 24", "pop"}},
        {1,
         {"push", "multiply", "material Sphere_Material1", "draw 420", "pop", "push", "multiply",
          "material Light_Material1", "draw 24", "pop"}},
    };
    for (const auto& k : cases) {
        pane.display_mode = k.pane_mode;
        const RecordingDevice& device = render();
        std::vector<std::string> drawing = device.from("push");
        // Only the leading entries are compared, cut to the case's length, so the handle and triad
        // calls after the entities are ignored. A log that is too short still fails the
        // comparison.
        drawing.resize(std::min(drawing.size(), k.drawing.size()));
        EXPECT_EQ(drawing, k.drawing) << k.pane_mode;
        EXPECT_EQ(device.calls.front(), "mode " + std::to_string(k.pane_mode));
    }
}

TEST_F(KViewportTest, OnlySelectedEntitiesShowTheirBrackets) {
    auto* sphere = add<KMeshSphere>();
    const RecordingDevice& unselected = render();
    // draw 48 is the bracket box's draw call; with nothing selected it must not occur at all.
    EXPECT_EQ(std::count(unselected.calls.begin(), unselected.calls.end(), "draw 48"), 0);
    click({0, 0, 0});
    const RecordingDevice& device = render();
    const std::vector<std::string> drawing = device.from("push");
    ASSERT_GE(drawing.size(), 7u);
    // Entries 0 to 3 are push, multiply, material and draw 420 for the sphere. The bracket follows
    // inside the same push and pop.
    EXPECT_EQ(std::vector<std::string>(drawing.begin() + 4, drawing.begin() + 7),
              (std::vector<std::string>{"material Selection_Box", "draw 48", "pop"}));
    EXPECT_EQ(device.matrices.front(), sphere->world_matrix());
}

TEST_F(KViewportTest, HandlesComeAfterTheSceneWithoutDepthAndTheTriadLast) {
    add<KMeshSphere>();
    click({0, 0, 0});
    const RecordingDevice& device = render();
    const std::vector<std::string> tail = device.from("depth off");
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail[1], "mode 3");  // the handles are filled
    // The move tool's three arrow heads: cones of 16 sides, two triangles a side.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), "vertices 96"), 3);
    const std::vector<std::string> triad = device.from("viewport 0 0 50 50");
    // from() returns the calls through the end of the log, so matching exactly these five proves
    // nothing is drawn after the triad.
    EXPECT_EQ(triad, (std::vector<std::string>{"viewport 0 0 50 50", "camera unit", "line", "line",
                                               "line"}));
    const RecordedLine& z = device.lines.back();
    EXPECT_TRUE(near_vector(z.to, {0, 0, 1}));
    EXPECT_TRUE(same(z.colour, {0, 0, 1, 1}));
}

// The fixture's pane (orthographic, ±10 units) places the handles; a Top pane (±1.0723 units
// up and down, 400 × 300 pixels) must draw them, and find them under the pointer, at its own
// size: half its half-height, s = 0.5 × tan 65° × 0.5.
TEST_F(KViewportTest, EachPaneDrawsAndHitsTheHandlesWithItsOwnCamera) {
    auto* sphere = add<KMeshSphere>();
    click({0, 0, 0});
    KTool* tool = selector.active_tool();
    ASSERT_TRUE(tool->active());
    // With the fixture pane's ±10 units, the X tip stands at 5: half the half-height, the same
    // rule that s applies to the Top pane.
    EXPECT_NEAR(tool->handle_matrix(KTool::kXTip).translation_part().x, 5.0f, 1e-4f);

    KCamera top("Top");
    top.look_at({0, 0, 20}, {0, 0, 0});
    top.set_projection_kind(kOrthographic);
    top.set_projection(130, 1, 0.5f, 1000);
    pane.camera = &top;
    const double half_height = std::tan(65.0 * std::numbers::pi / 180.0) * 0.5;
    // s ≈ 0.5 × 1.0723 ≈ 0.536 units, the tip's x distance in the Top pane.
    const double s = 0.5 * half_height;

    const RecordingDevice& device = render();
    // The move tool draws three shafts, then the three tips: the last three matrices.
    ASSERT_GE(device.matrices.size(), 3u);
    const KMatrix& x_tip = device.matrices[device.matrices.size() - 3];
    EXPECT_TRUE(near_vector(x_tip.translation_part(), {float(s), 0, 0}, 1e-4f));
    // The pointer's pane gets its camera back.
    EXPECT_EQ(tool->camera(), &camera);
    EXPECT_EQ(tool->viewport(), &viewport);

    // Looking down from +z the Top pane shows x to the right and y up, ±1.0723 × 4/3 across.
    const double px = 200 + s / (half_height * 400.0 / 300.0) * 200;
    selector.set_view(&top, &pane);
    selector.press(float(px), 150);
    EXPECT_TRUE(tool->dragging());
    EXPECT_EQ(tool->axis(), KTool::kAxisX);
    selector.move(float(px + 40), 150, 1);
    selector.release(float(px + 40), 150);
    // 40 pixels of that pane along +x.
    EXPECT_NEAR(last_matrix(sphere)[12], 40 * (2 * half_height * 400.0 / 300.0) / 400, 1e-3);
    EXPECT_EQ(last_matrix(sphere)[13], 0.0f);
}

TEST_F(KViewportTest, EmptyScenesStillShowGridAndTriadAndNoCameraOnlyTheClear) {
    EXPECT_EQ(render().lines.size(), 45u);
    pane.camera = nullptr;
    const RecordingDevice& device = render();
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"viewport 0 0 400 300 scissor", "clear 0.5 0.5 0.5"}));
}

TEST_F(KViewportTest, EntitiesOutOfViewAreNotCollected) {
    add<KMeshSphere>({0, 0, 500});
    // A sphere 500 units up lies outside the view, so no entity push is logged at all.
    EXPECT_TRUE(render().from("push").empty());
}

}  // namespace
}  // namespace engine
