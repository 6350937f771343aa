/*
 * Tests the spot-light and camera glyphs. Each is a two-vertex line segment joining two small
 * inner boxes: a source box at z = 0.5 and a target box at z = -0.5. Picking, scene picking,
 * collection and drawing all run against the fixture camera at (0, -20, 0), which looks along +y,
 * so side_ray meets the glyph from the side at a chosen height. RecordingDevice logs each device
 * call as a string, and the drawing tests compare that log in order.
 */
#include "engine/meshes/glyphs.h"

#include <gtest/gtest.h>

#include "engine/render/render_device.h"
#include "engine/scene/material.h"
#include "engine/scene/scene.h"
#include "engine/view/viewport.h"
#include "engine_fixture.h"
#include "recording_device.h"

namespace engine {
namespace {

class GlyphTest : public EngineTest {
protected:
    GlyphTest() {
        // The eye is 20 units out on -y, and the near and far planes are 1 and 1000, so the glyph
        // sits well inside the view volume.
        camera.look_at({0, -20, 0}, {0, 0, 0});  // looking along +y at the glyph's side
        camera.set_projection(45, 1, 1, 1000);
    }
    KCamera camera{"Front"};
};

// A ray down the y axis through the glyph at height z.
KRay side_ray(float z) {
    // Starts at the camera's eye lifted to height z and runs along +y.
    return {{0, -20, z}, {0, 1, 0}};
}

TEST_F(GlyphTest, InnerBoxesAreSmallAndSitAtTheEndsOfTheGlyph) {
    KMeshSpotLight glyph;
    EXPECT_EQ(glyph.name(), "SpotLight_1");
    // The glyph draws through its own path and has neither a material nor a selection box of its
    // own.
    EXPECT_TRUE(glyph.draws_itself());
    EXPECT_EQ(glyph.material(), nullptr);
    EXPECT_EQ(glyph.selection_box(), nullptr);
    EXPECT_EQ(glyph.vertex_buffer()->primitive, kPrimitiveLines);
    EXPECT_EQ(glyph.vertex_buffer()->vertex_count, 2);
    EXPECT_TRUE(near_vector(vertex_at(glyph.vertex_buffer()->vertices, 0), {0, 0, -0.5f}));
    KTransformStack& source = glyph.source_box().transforms();
    KTransformStack& target = glyph.target_box().transforms();
    // The source box is half the size of the target box: half extents 0.05 against 0.1. The source
    // box therefore spans z 0.45 to 0.55, and the target box spans z -0.6 to -0.4.
    EXPECT_TRUE(near_vector(source.world_centre(), {0, 0, 0.5f}));
    EXPECT_TRUE(near_vector(source.world_half_extent(), {0.05f, 0.05f, 0.05f}));
    EXPECT_TRUE(near_vector(target.world_centre(), {0, 0, -0.5f}));
    EXPECT_TRUE(near_vector(target.world_half_extent(), {0.1f, 0.1f, 0.1f}));
    EXPECT_TRUE(near_vector(source.local().translation_part(), {0, 0, 0.5f}));
    EXPECT_TRUE(near_vector(glyph.transforms().local_max(), {1, 1, 1}));
}

// Picking reports the inner boxes and never the glyph itself. A ray at z = 0 crosses only the
// segment, so its expected list is empty. The ray from z = 20 down the axis meets the source box
// before the target box, which gives the expected order.
TEST_F(GlyphTest, PickingFindsTheInnerBoxesNotTheSegment) {
    KMeshSpotLight glyph;
    const struct {
        const char* what;
        KRay ray;
        KEntityList expected;
    } cases[] = {
        {"through the source box", side_ray(0.5f), {&glyph.source_box()}},
        {"through the target box", side_ray(-0.45f), {&glyph.target_box()}},
        {"through the middle of the segment", side_ray(0.0f), {}},
        {"down the axis through both",
         {{0, 0, 20}, {0, 0, -1}},
         {&glyph.source_box(), &glyph.target_box()}},
    };
    for (const auto& c : cases) {
        KEntityList picked;
        glyph.pick(camera, c.ray, picked);
        EXPECT_EQ(picked, c.expected) << c.what;
    }
}

// The away camera looks from the same eye towards -y. The glyph is behind it, so nothing is picked
// even by a ray that crosses the source box.
TEST_F(GlyphTest, GlyphOutOfViewPicksNothing) {
    KMeshSpotLight glyph;
    KCamera away("away");
    away.look_at({0, -20, 0}, {0, -40, 0});
    away.set_projection(45, 1, 1, 1000);
    KEntityList picked;
    glyph.pick(away, side_ray(0.5f), picked);
    EXPECT_TRUE(picked.empty());
}

TEST_F(GlyphTest, MovedSourceBoxIsPickedWhereItWent) {
    KMeshSpotLight glyph;
    // The newest matrix acts in the box's own (scaled) space: 2 units move it by 0.2.
    glyph.source_box().transforms().push(KMatrix::translation(0, 0, 2));
    KEntityList picked;
    glyph.pick(camera, side_ray(0.5f), picked);
    EXPECT_TRUE(picked.empty());
    // picked is not cleared between the two calls, so the single entry also shows that the first
    // pick added nothing.
    glyph.pick(camera, side_ray(0.7f), picked);
    EXPECT_EQ(picked, KEntityList{&glyph.source_box()});
}

TEST_F(GlyphTest, SceneHandsOutTheBoxesOfAGlyph) {
    KScene scene;
    // The scene takes the raw pointer on add and is left to free it.
    auto* glyph = new KMeshCamera();
    scene.add(glyph);
    KEntityList picked;
    // z = -0.5 is the target box's centre. The scene's pick reaches into the glyph and returns
    // that box, not the glyph.
    scene.pick(camera, side_ray(-0.5f), picked);
    EXPECT_EQ(picked, KEntityList{&glyph->target_box()});
}

TEST_F(GlyphTest, CameraGlyphCarriesACameraNamedAfterItAndHidesFromIt) {
    // The glyph and the camera it carries share the name Camera_1.
    KMeshCamera glyph;
    EXPECT_EQ(glyph.name(), "Camera_1");
    EXPECT_EQ(glyph.camera().name(), "Camera_1");
    KEntityList opaque, transparent;
    // Collected through its own camera, the glyph lists nothing. Through any other camera it goes
    // into the opaque list.
    glyph.collect(glyph.camera(), opaque, transparent);
    EXPECT_TRUE(opaque.empty());
    glyph.collect(camera, opaque, transparent);
    EXPECT_EQ(opaque, KEntityList{&glyph});
    KMeshSpotLight spot;
    // opaque already holds the camera glyph, so the spot glyph is checked at the back. It is
    // listed although it was moved 500 units away.
    spot.transforms().push(KMatrix::translation(0, 0, 500));  // collected even far out of view
    spot.collect(camera, opaque, transparent);
    EXPECT_EQ(opaque.back(), &spot);
}

TEST_F(GlyphTest, DrawingShowsBothBoxesAndJoinsTheirCentresInBlack) {
    KMeshSpotLight glyph;
    // One unit in the box's scaled space moves its centre by 0.1 in x. That is why the segment's
    // first vertex is expected at (0.1, 0, 0.5).
    glyph.source_box().transforms().push(KMatrix::translation(1, 0, 0));
    RecordingDevice device;
    glyph.draw_custom(device, nullptr);
    // The material is set once. Each box is then drawn with 36 vertices inside its own push,
    // multiply and pop. Finally the glyph's own matrix is multiplied without a push, and the
    // two-vertex segment is drawn.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"material Glyph_Material", "push", "multiply",
                                                      "draw 36", "pop", "push", "multiply",
                                                      "draw 36", "pop", "multiply", "vertices 2"}));
    EXPECT_EQ(device.matrices[0], glyph.source_box().world_matrix());
    EXPECT_EQ(device.matrices[1], glyph.target_box().world_matrix());
    EXPECT_EQ(device.matrices[2], glyph.world_matrix());
    EXPECT_TRUE(near_vector(vertex_at(device.last_vertices, 0), {0.1f, 0, 0.5f}));
    EXPECT_TRUE(near_vector(vertex_at(device.last_vertices, 1), {0, 0, -0.5f}));
    // A colour of 0 is what the test expects for the black segment.
    EXPECT_EQ(device.last_colour, 0u);
}

TEST_F(GlyphTest, GlyphsDrawInTheirOwnMaterialAndThePanesMode) {
    KMeshSpotLight spot;
    KMeshCamera camera_glyph;
    // One material for both, unlit white, whatever was drawn before.
    ASSERT_NE(spot.glyph_material(), nullptr);
    EXPECT_EQ(spot.glyph_material(), camera_glyph.glyph_material());
    EXPECT_EQ(spot.glyph_material(), engine.materials().find("Glyph_Material"));
    EXPECT_EQ(spot.glyph_material()->lighting, 0);
    EXPECT_EQ(spot.glyph_material()->diffuse, (KColour{1, 1, 1, 1}));
    EXPECT_FALSE(spot.glyph_material()->transparent());
    const struct {
        int pane_mode;
        int device_mode;  // what the entity drawn before left
        std::vector<std::string> first_calls;
    } cases[] = {
        {kDisplayWireframe, kDisplayShaded, {"mode 2", "material Glyph_Material", "push"}},
        {kDisplayShaded, kDisplayWireframe, {"mode 3", "material Glyph_Material", "push"}},
        {kDisplayPoints, kDisplayPoints, {"material Glyph_Material", "push"}},
    };
    for (const auto& c : cases) {
        // Each case draws into a fresh device whose mode is preset to what the previous entity
        // left. A mode call is expected first only in the two cases where that mode and the pane's
        // mode differ. Then the glyph's material is set before the first push.
        KViewport pane(nullptr, {0, 0, 100, 100}, false);
        pane.display_mode = c.pane_mode;
        RecordingDevice device;
        device.mode = c.device_mode;
        camera_glyph.draw_custom(device, &pane);
        // Only as many leading calls as the case lists are compared. The rest of the sequence is
        // covered by the drawing test above.
        const std::vector<std::string> first(device.calls.begin(),
                                             device.calls.begin() + long(c.first_calls.size()));
        EXPECT_EQ(first, c.first_calls) << c.pane_mode;
    }
}

}  // namespace
}  // namespace engine
