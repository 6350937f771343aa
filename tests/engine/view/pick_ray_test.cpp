/*
 * Checks that pick_ray turns a window position in a viewport into a world-space ray. An
 * orthographic camera gives parallel rays that start on its near plane. A perspective camera gives
 * unit rays that start one near distance from the eye and spread out with the pointer.
 */
#include "engine/view/pick_ray.h"

#include <gtest/gtest.h>

#include <numbers>

#include "engine/render/render_target.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "engine_fixture.h"

namespace engine {
namespace {

TEST(PickRay, OrthographicRaysRunAlongTheViewFromTheNearPlane) {
    KCamera front("Front");
    front.look_at({0, 2, 0}, {0, 0, 0});
    front.set_projection_kind(kOrthographic);
    front.set_projection(130, 2, 0.5f, 1000);
    KRenderTarget target(nullptr, 400, 200);
    const KViewport viewport(&target, {0, 0, 1, 1}, true);
    // Half the view's height is 0.5 × tan 65° ≈ 1.07. The 400 × 200 target gives aspect 2, so the
    // half-width is 2e. The eye at y = 2 with near distance 0.5 puts every origin at y = 1.5.
    const float e = std::tan(65.0f * std::numbers::pi_v<float> / 180.0f) * 0.5f;
    const struct {
        const char* what;
        float x, y;
        KVector origin;
    } cases[] = {
        {"centre", 200, 100, {0, 1.5f, 0}},
        // The front camera sees x growing to the left and z upwards; window y runs down.
        {"right edge", 400, 100, {-2 * e, 1.5f, 0}},
        {"top edge", 200, 0, {0, 1.5f, e}},
        {"lower left quarter", 100, 150, {e, 1.5f, -e / 2}},
    };
    // For the quarter case, x = 100 is halfway to the left edge, which is +e along x. y = 150 is
    // halfway down the lower half, which is −e/2 in z.
    for (const auto& k : cases) {
        const KRay ray = pick_ray(front, viewport, k.x, k.y);
        EXPECT_TRUE(near_vector(ray.origin, k.origin, 1e-3f)) << k.what;
        EXPECT_TRUE(near_vector(ray.direction, {0, -1, 0}, 1e-4f)) << k.what;
    }
}

TEST(PickRay, PerspectiveRaysFanOutFromTheEye) {
    KCamera camera("Prespective");
    camera.look_at({2, 2, 2}, {0, 0, 0});
    camera.set_projection(45, 1, 1, 1000);
    const KViewport viewport(nullptr, {0, 0, 300, 300}, false);
    const KRay centre = pick_ray(camera, viewport, 150, 150);
    EXPECT_TRUE(near_vector(centre.direction, normalise({-1, -1, -1}), 1e-4f));
    // Near distance 1 places the centre ray's origin one unit from the eye, along the view
    // direction.
    EXPECT_NEAR(length(centre.origin - KVector{2, 2, 2}), 1.0f, 1e-3f);
    // Higher in the window is higher in the world.
    const KRay upper = pick_ray(camera, viewport, 150, 20);
    EXPECT_GT(upper.direction.z, centre.direction.z);
    EXPECT_NEAR(length(upper.direction), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace engine
