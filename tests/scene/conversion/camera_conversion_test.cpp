// Camera items become perspective tracer cameras looking where their view camera looks.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "conversion/conversion_fixture.h"
#include "engine/scene/entity.h"
#include "scene/items/geometry_items.h"
#include "tracer/materials/texture.h"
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
    // Up leans towards the sky; right is level and points where the pane's right is: viewing
    // direction × world up = (-1, -1, -1) × (0, 0, 1) = (-1, 1, 0).
    EXPECT_GT(c->up.z, 0.0);
    EXPECT_NEAR(c->right.x, -(4.0 / 3.0) / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(c->right.y, (4.0 / 3.0) / std::sqrt(2.0), 1e-9);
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
    // x to the right and y upwards, as the top pane shows them.
    EXPECT_NEAR(c->right.x, 4.0 / 3.0, 1e-9);
    EXPECT_NEAR(c->up.y, 1.0, 1e-9);
    EXPECT_NEAR(c->direction.z, -tracer::length(c->direction), 1e-9);
    EXPECT_FALSE(texts.contains(tracer::kWarningStream, "Camera vectors are not perpendicular."));
}

// Every item renders in plain white, so it stands out from the black sky and the floor.
class WhiteMaterials : public MaterialSource {
public:
    tracer::Texture* GetTexture(const std::string&) const override {
        tracer::Texture* texture = tracer::create_texture();
        texture->pigment = tracer::create_pigment();
        texture->pigment->type = tracer::kPlainPattern;
        texture->pigment->colour = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
        texture->finish = tracer::create_finish();
        texture->finish->ambient[0] = texture->finish->ambient[1] = texture->finish->ambient[2] = 1.0f;
        return texture;
    }
    tracer::Interior* GetInterior(const std::string&) const override { return nullptr; }
};

// Where the pixels of the white object lie: the mean column and row, as fractions of the size.
struct Spot {
    double x = -1.0, y = -1.0;
};
Spot white_spot(const RenderResult& r) {
    double sx = 0.0, sy = 0.0;
    int n = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.at(x, y) == 0xFFFFFFu) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0) return {};
    return {sx / n / r.width, sy / n / r.height};
}

TEST_F(CameraConversionTest, PicturesShowTheSceneTheWayThePanesDo) {
    // The panes are right-handed with z up: from (2, 2, 2) the point (-1, 1, 0) lies to the
    // right; from straight above, +x lies to the right and +y at the top.
    struct Case {
        const char* camera;
        engine::KMatrix placement;
        bool right_half, top_half;
    };
    const Case cases[] = {
        {"Prespective", engine::KMatrix::translation(-1.0f, 1.0f, 0.3f), true, true},
        {"Prespective", engine::KMatrix::translation(1.0f, -1.0f, 0.3f), false, true},
        {"Top", engine::KMatrix::translation(0.5f, 0.0f, 0.0f), true, false},
        {"Top", engine::KMatrix::translation(-0.5f, 0.0f, 0.0f), false, false},
        {"Top", engine::KMatrix::translation(0.0f, 0.4f, 0.0f), false, true},
    };
    WhiteMaterials white;
    materials = &white;
    for (const Case& c : cases) {
        document.new_document();
        auto& sphere = create<EngGenSphere>(ItemType::sphere);
        sphere.entity()->transforms().push(c.placement);
        sphere.entity()->transforms().push(engine::KMatrix::scale(0.3f, 0.3f, 0.3f));
        const Spot spot = white_spot(render(c.camera, 80, 60));
        ASSERT_GE(spot.x, 0.0) << c.camera << " sees nothing";
        if (c.placement[12] != 0.0f || std::string(c.camera) == "Prespective")
            EXPECT_EQ(spot.x > 0.5, c.right_half) << c.camera << " x " << spot.x;
        if (c.placement[13] != 0.0f && std::string(c.camera) == "Top")
            EXPECT_EQ(spot.y < 0.5, c.top_half) << c.camera << " y " << spot.y;
    }
}

TEST_F(CameraConversionTest, UnknownNameFindsNoCamera) {
    EXPECT_EQ(camera("Nobody"), nullptr);
    auto& item = create<EngGenCamera>(ItemType::target_camera);
    EXPECT_EQ(camera(item.entity()->name()), &item);
}

}  // namespace
}  // namespace scene
