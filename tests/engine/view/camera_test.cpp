/*
 * Checks KCamera's defaults, its view and projection matrices element by element, and its
 * box_in_view test against the view volume. Most cases use a perspective camera at (2, 2, 2)
 * looking at the origin, 2√3 units away.
 */
#include "engine/view/camera.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace engine {
namespace {

KCamera perspective_camera() {
    KCamera camera("Prespective");
    camera.look_at({2, 2, 2}, {0, 0, 0});
    camera.set_projection(45, 1, 1, 1000);
    return camera;
}

// Even with a zero direction, the default camera reports a distant box as visible.
TEST(KCamera, DefaultsLookNowhereWithZUp) {
    KCamera camera("Top");
    EXPECT_EQ(camera.name(), "Top");
    EXPECT_TRUE(near_vector(camera.position(), {0, 0, 0}));
    EXPECT_TRUE(near_vector(camera.up(), {0, 0, 1}));
    EXPECT_TRUE(near_vector(camera.direction(), {0, 0, 0}));
    EXPECT_EQ(camera.aspect(), 1.0f);
    EXPECT_EQ(camera.projection_kind(), kPerspective);
    EXPECT_TRUE(camera.box_in_view({1000, 1000, 1000}, {1001, 1001, 1001}));
}

TEST(KCamera, ViewMatrixPutsTheLookAtPointStraightAhead) {
    KCamera camera = perspective_camera();
    const KMatrix view = camera.view_matrix();
    // The eye looks down its own −z, so the look-at point lands √12 ahead on the z axis.
    EXPECT_TRUE(near_vector(transform_point(view, {0, 0, 0}), {0, 0, -std::sqrt(12.0f)}));
    EXPECT_TRUE(near_vector(transform_point(view, {2, 2, 2}), {0, 0, 0}));
    // World up (z) stays in the upper half of the picture.
    EXPECT_GT(transform_point(view, {0, 0, 1}).y, 0.0f);
}

// With a 90° field, f = 1, so p[0] = f / aspect = 0.5. With near 1 and far 11, p[10] = (11 + 1) /
// (1 − 11) = −1.2 and p[14] = 2·11·1 / (1 − 11) = −2.2. p[11] = −1 sets w to the depth.
TEST(KCamera, PerspectiveProjectionElements) {
    KCamera camera("p");
    camera.set_projection(90, 2, 1, 11);
    const KMatrix p = camera.projection_matrix();
    EXPECT_NEAR(p[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[5], 1.0f, 1e-6f);
    EXPECT_NEAR(p[10], -1.2f, 1e-6f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_NEAR(p[14], -2.2f, 1e-6f);
    EXPECT_EQ(p[15], 0.0f);
}

// The visible half height is tan(130° / 2) × near 0.5 ≈ 1.0723. With aspect 1, the half width is
// the same.
TEST(KCamera, OrthographicPanesShowAbout1Point07UnitsVertically) {
    KCamera camera("Front");
    camera.set_projection_kind(kOrthographic);
    camera.set_projection(130, 1, 0.5f, 1000);
    const KMatrix p = camera.projection_matrix();
    EXPECT_NEAR(1.0f / p[5], 1.0723f, 1e-4f);
    EXPECT_NEAR(1.0f / p[0], 1.0723f, 1e-4f);
    // p[10] = −2 / (far − near) and p[14] = −(far + near) / (far − near). w stays one.
    EXPECT_NEAR(p[10], -2.0f / 999.5f, 1e-7f);
    EXPECT_NEAR(p[14], -1000.5f / 999.5f, 1e-6f);
    EXPECT_EQ(p[15], 1.0f);
    EXPECT_EQ(p[11], 0.0f);
}

struct ViewCase {
    const char* what;
    KVector minimum, maximum;
    bool in_view;
};

// A box that crosses a side plane still counts as visible. Only boxes wholly outside a plane are
// rejected.
TEST(KCamera, BoxesOutsideTheViewVolumeAreRejected) {
    const KCamera camera = perspective_camera();
    const ViewCase cases[] = {
        {"at the look-at point", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {"behind the camera", {4, 4, 4}, {5, 5, 5}, false},
        {"far off to one side", {40, -60, 0}, {41, -59, 1}, false},
        {"beyond the far plane", {-1000, -1000, -1000}, {-999, -999, -999}, false},
        {"straddling a side plane", {-3, 0, 0}, {3, 1, 1}, true},
    };
    for (const ViewCase& c : cases) {
        EXPECT_EQ(camera.box_in_view(c.minimum, c.maximum), c.in_view) << c.what;
    }
}

TEST(KCamera, MovingTheCameraMovesItsViewVolume) {
    KCamera camera = perspective_camera();
    // From (2, 2, 2) this box lies behind the camera. After the camera moves past it and looks
    // back, the box is in front.
    EXPECT_FALSE(camera.box_in_view({9, 9, 9}, {10, 10, 10}));
    camera.look_at({20, 20, 20}, {9.5f, 9.5f, 9.5f});
    EXPECT_TRUE(camera.box_in_view({9, 9, 9}, {10, 10, 10}));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The view looks straight along the up vector, so world x and y keep to the picture's right and up
// and the matrix stays finite.
TEST(KCamera, LookingAlongTheUpVectorKeepsXToTheRight) {
    KCamera top("Top");
    top.look_at({0, 0, 20}, {0, 0, 0});
    const KMatrix view = top.view_matrix();
    EXPECT_TRUE(near_vector(transform_point(view, {1, 0, 0}), {1, 0, -20}));
    EXPECT_TRUE(near_vector(transform_point(view, {0, 1, 0}), {0, 1, -20}));
    KCamera along_y("side");
    along_y.set_up({0, 1, 0});
    along_y.look_at({0, -5, 0}, {0, 0, 0});
    for (float element : along_y.view_matrix().m) EXPECT_TRUE(std::isfinite(element));
    EXPECT_TRUE(near_vector(transform_point(along_y.view_matrix(), {0, 0, 0}), {0, 0, -5}));
}

}  // namespace
}  // namespace engine
