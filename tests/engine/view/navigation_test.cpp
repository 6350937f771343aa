// Zooming, panning, orbiting and framing a view camera, checked by projecting world points
// through the camera as drawing does.

#include "engine/view/navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "engine_fixture.h"

namespace engine {
namespace {

class NavigationTest : public ::testing::Test {
protected:
    // 300 × 200 pixels, as a pane of that size.
    KViewport viewport{nullptr, {0, 0, 300, 200}, false};

    static KCamera front_camera() {
        KCamera camera("Front");
        camera.look_at({0, 2, 0}, {0, 0, 0});
        camera.set_projection_kind(kOrthographic);
        camera.set_projection(130, 1.5f, 0.5f, 1000);
        return camera;
    }
    static KCamera perspective_camera() {
        KCamera camera("Prespective");
        camera.look_at({6, 6, 6}, {0, 0, 0});
        camera.set_projection_kind(kPerspective);
        camera.set_projection(45, 1.5f, 1, 1000);
        return camera;
    }
    // Window pixels (y down) of a world point, and its depth sign (w).
    std::pair<double, double> pixel_of(const KCamera& camera, const KVector& p) const {
        const KMatrix c = camera.projection_matrix() * camera.view_matrix();
        const double x = c[0] * p.x + c[4] * p.y + c[8] * p.z + c[12];
        const double y = c[1] * p.x + c[5] * p.y + c[9] * p.z + c[13];
        const double w = c[3] * p.x + c[7] * p.y + c[11] * p.z + c[15];
        return {(x / w + 1) * 150, 200 - (y / w + 1) * 100};
    }
    // The world point under a pixel in the plane y = 0 for the front camera.
    static KVector front_world(const KCamera& camera, double px, double py) {
        const double h = std::tan(camera.field_of_view() * std::numbers::pi / 360.0) *
                         camera.near_distance();
        const double upp = 2 * h / 200;
        // From +y the picture's right is −x and its up is +z.
        return {float(camera.position().x - (px - 150) * upp), 0,
                float(camera.position().z + (100 - py) * upp)};
    }
};

TEST_F(NavigationTest, OrthographicZoomKeepsThePointUnderThePointer) {
    KCamera camera = front_camera();
    const float h = view_half_height(camera);
    EXPECT_NEAR(h, std::tan(65.0 * std::numbers::pi / 180.0) * 0.5, 1e-5);
    const struct {
        double x, y;
        float factor;
    } cases[] = {{150, 100, 0.5f}, {40, 170, 0.8f}, {290, 10, 1.25f}, {75, 60, 2.0f}};
    for (const auto& k : cases) {
        KCamera c = front_camera();
        const KVector under = front_world(c, k.x, k.y);
        zoom_at(c, viewport, float(k.x), float(k.y), k.factor);
        EXPECT_NEAR(view_half_height(c), h * k.factor, 1e-4 * h);
        const auto after = pixel_of(c, under);
        EXPECT_NEAR(after.first, k.x, 0.01) << k.factor;
        EXPECT_NEAR(after.second, k.y, 0.01) << k.factor;
        // The depth of the view never changes: it looks from y = 2 still.
        EXPECT_FLOAT_EQ(c.position().y, 2.0f);
        EXPECT_TRUE(near_vector(normalise(c.direction()), {0, -1, 0}));
    }
}

TEST_F(NavigationTest, PerspectiveZoomDolliesAlongThePointersRay) {
    KCamera camera = perspective_camera();
    const float focus = length(camera.direction());
    // The world origin shows at the centre; a point off centre keeps its pixel as the camera
    // moves along the ray through it.
    const KVector off = KVector{0.8f, -0.5f, 0.3f};
    const auto before = pixel_of(camera, off);
    zoom_at(camera, viewport, float(before.first), float(before.second), 0.5f);
    const auto after = pixel_of(camera, off);
    EXPECT_NEAR(after.first, before.first, 0.05);
    EXPECT_NEAR(after.second, before.second, 0.05);
    EXPECT_LT(length(camera.position()), 6.0f * std::sqrt(3.0f));
    EXPECT_LT(length(camera.direction()), focus);
    // At the centre, half the focus distance nearer.
    KCamera centred = perspective_camera();
    zoom_at(centred, viewport, 150, 100, 0.5f);
    EXPECT_TRUE(near_vector(centred.position(), {3, 3, 3}, 1e-3f));
    EXPECT_TRUE(near_vector(centred.position() + centred.direction(), {0, 0, 0}, 1e-3f));
}

TEST_F(NavigationTest, PanMovesThePictureWithThePointer) {
    for (KCamera camera : {front_camera(), perspective_camera()}) {
        // A point at the focus follows the pointer exactly.
        const KVector at_focus = camera.position() + camera.direction();
        const auto before = pixel_of(camera, at_focus);
        pan(camera, viewport, 30, -12);
        const auto after = pixel_of(camera, at_focus);
        EXPECT_NEAR(after.first, before.first + 30, 0.01) << camera.name();
        EXPECT_NEAR(after.second, before.second - 12, 0.01) << camera.name();
    }
}

TEST_F(NavigationTest, OrbitTurnsRoundThePivotAndKeepsLookingAtIt) {
    KCamera camera = perspective_camera();
    const KVector pivot{1, 0, 0};
    camera.look_at({7, 6, 6}, pivot);
    const float distance = length(camera.position() - pivot);
    orbit(camera, pivot, float(std::numbers::pi / 2), 0);
    // A quarter turn about z round the pivot: (6, 6, 6) from it becomes (−6, 6, 6).
    EXPECT_TRUE(near_vector(camera.position(), {-5, 6, 6}, 1e-4f));
    EXPECT_TRUE(near_vector(camera.position() + camera.direction(), pivot, 1e-4f));
    orbit(camera, pivot, 0, 0.3f);
    EXPECT_NEAR(length(camera.position() - pivot), distance, 1e-4);
    EXPECT_TRUE(near_vector(camera.position() + camera.direction(), pivot, 1e-4f));
    // Positive pitch lifts the camera.
    EXPECT_GT(camera.position().z, 6.0f);
    // It stops short of the pole, however far the pointer goes.
    orbit(camera, pivot, 0, 10.0f);
    const KVector unit = normalise(camera.direction());
    EXPECT_GT(unit.z, -1.0f);
    EXPECT_NEAR(std::asin(-unit.z) * 180 / std::numbers::pi, 89.0, 1e-2);
    EXPECT_NEAR(length(camera.position() - pivot), distance, 1e-3);
}

TEST_F(NavigationTest, FramingPutsTheBoxInsideThePictureWithAMargin) {
    const KVector low{3, -1, 2}, high{5, 1, 2.5f};
    const KVector centre = (low + high) * 0.5f;
    for (KCamera camera : {front_camera(), perspective_camera()}) {
        frame_box(camera, viewport, low, high, 0.1f);
        const auto middle = pixel_of(camera, centre);
        EXPECT_NEAR(middle.first, 150, 0.05) << camera.name();
        EXPECT_NEAR(middle.second, 100, 0.05) << camera.name();
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (int corner = 0; corner < 8; ++corner) {
            const KVector p{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                            corner & 4 ? high.z : low.z};
            const auto q = pixel_of(camera, p);
            left = std::min(left, q.first);
            right = std::max(right, q.first);
            top = std::min(top, q.second);
            bottom = std::max(bottom, q.second);
            // In front of the near plane.
            const float depth = dot(p - camera.position(), normalise(camera.direction()));
            EXPECT_GT(depth, camera.near_distance()) << camera.name();
        }
        EXPECT_GT(left, 0) << camera.name();
        EXPECT_LT(right, 300) << camera.name();
        EXPECT_GT(top, 0) << camera.name();
        EXPECT_LT(bottom, 200) << camera.name();
        // Not lost in the middle either: the box fills a fair part of the smaller side.
        EXPECT_GT(std::max(right - left, bottom - top), 200 * 0.3) << camera.name();
        // The direction it looks in stays.
        EXPECT_TRUE(near_vector(centre - camera.direction(), camera.position(), 1e-3f));
    }
}

}  // namespace
}  // namespace engine
