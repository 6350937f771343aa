// Camera items become perspective tracer cameras looking where their view camera looks.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "conversion/conversion_fixture.h"
#include "tracer/render/camera.h"

namespace scene {
namespace {

struct OwnedCamera {
    explicit OwnedCamera(tracer::Camera* camera) : camera(camera) {}
    ~OwnedCamera() { tracer::destroy_camera(camera); }
    tracer::Camera* operator->() const { return camera; }
    tracer::Camera* camera;
};

using CameraConversionTest = ConversionFixture;

TEST_F(CameraConversionTest, PerspectiveViewRendersWithTwiceItsFieldOfView) {
    EngGenCamera* item = camera("Prespective");
    ASSERT_NE(item, nullptr);
    OwnedCamera c(item->make_camera());
    EXPECT_DOUBLE_EQ(c->angle, 90.0);
    EXPECT_EQ(c->type, tracer::kPerspectiveCamera);
    EXPECT_EQ(c->location, (tracer::Vector3{2, 2, 2}));
    // Looking at the origin from (2, 2, 2); the image plane keeps 4:3 at 90 degrees across.
    const double d = 0.5 * (4.0 / 3.0) / std::tan(std::numbers::pi / 4.0);
    const double s = 1.0 / std::sqrt(3.0);
    EXPECT_NEAR(c->direction.x, -s * d, 1e-6);
    EXPECT_NEAR(c->direction.y, -s * d, 1e-6);
    EXPECT_NEAR(c->direction.z, -s * d, 1e-6);
    EXPECT_NEAR(tracer::length(c->right), 4.0 / 3.0, 1e-9);
    EXPECT_NEAR(tracer::length(c->up), 1.0, 1e-9);
    // Up leans towards the sky; right is level.
    EXPECT_GT(c->up.z, 0.0);
    EXPECT_NEAR(c->right.z, 0.0, 1e-12);
    EXPECT_NEAR(tracer::dot(c->up, c->direction), 0.0, 1e-9);
    EXPECT_NEAR(tracer::dot(c->right, c->direction), 0.0, 1e-9);
}

TEST_F(CameraConversionTest, OrthographicViewsRenderWithFiveDegrees) {
    for (const char* name : {"Front", "Left", "Right"}) {
        EngGenCamera* item = camera(name);
        ASSERT_NE(item, nullptr) << name;
        OwnedCamera c(item->make_camera());
        EXPECT_DOUBLE_EQ(c->angle, 5.0) << name;
        const double d = 0.5 * (4.0 / 3.0) / std::tan(2.5 * std::numbers::pi / 180.0);
        EXPECT_NEAR(tracer::length(c->direction), d, 1e-9) << name;
    }
}

TEST_F(CameraConversionTest, TargetCameraOnItsOwnTargetStopsWithTheCameraMessage) {
    auto& item = create<EngGenCamera>(ItemType::target_camera);
    TracerTexts texts;
    EXPECT_THROW(item.make_camera(), tracer::RenderAbort);
    EXPECT_TRUE(texts.contains(tracer::kFatalStream, "Camera location and look_at point must be different."));
}

TEST_F(CameraConversionTest, TargetCameraOnItsOwnTargetEndsARealRender) {
    auto& item = create<EngGenCamera>(ItemType::target_camera);
    TracerTexts texts;
    const RenderResult result = render(item.camera().name(), 8, 6);
    EXPECT_TRUE(result.aborted);
    EXPECT_TRUE(texts.contains(tracer::kFatalStream, "Camera location and look_at point must be different."));
    for (std::uint32_t pixel : result.pixels) EXPECT_EQ(pixel, 0xFF000000u);
}

TEST_F(CameraConversionTest, StraightDownViewKeepsTheOldRight) {
    // Looking along the sky makes direction × sky vanish: the old right stays, and up follows
    // from it, still perpendicular to both.
    EngGenCamera* item = camera("Top");
    ASSERT_NE(item, nullptr);
    item->camera().look_at({0, 0, 20}, {0, 0, 0});
    TracerTexts texts;
    OwnedCamera c(item->make_camera());
    EXPECT_NEAR(std::fabs(c->right.x), 4.0 / 3.0, 1e-9);
    EXPECT_NEAR(std::fabs(c->up.y), 1.0, 1e-9);
    EXPECT_NEAR(c->direction.z, -tracer::length(c->direction), 1e-9);
    EXPECT_FALSE(texts.contains(tracer::kWarningStream, "Camera vectors are not perpendicular."));
}

TEST_F(CameraConversionTest, UnknownNameFindsNoCamera) {
    EXPECT_EQ(camera("Nobody"), nullptr);
    auto& item = create<EngGenCamera>(ItemType::target_camera);
    EXPECT_EQ(camera(item.entity()->name()), &item);
}

}  // namespace
}  // namespace scene
