/*
 * Tests how create_ray turns pixel coordinates into primary rays from a camera whose right, up and
 * direction vectors are the x, y and z axes. They cover the mapping onto the image plane,
 * including the half-pixel shift that compatibility 349 lacks, and the fatal error for a camera
 * type create_ray rejects. They also cover how the objects containing the camera are collected
 * into every primary ray, with one warning for a solid container. The fixture resets the scene,
 * the options and the two per-render camera flags in g_frame before each test, and frees the
 * camera and any objects afterwards.
 */
#include "tracer/render/camera.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tracer/interior/interior.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/sphere.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;

class CameraRays : public ::testing::Test {
protected:
    // g_frame is not replaced here, so its two camera flags are cleared by hand; otherwise
    // interiors cached or a warning given in an earlier test would carry over.
    void SetUp() override {
        g_scene = TracerScene{};
        g_options = RenderOptions{};
        g_frame.camera_interiors_known = false;
        g_frame.camera_warning_given = false;
        g_scene.width = 200;
        g_scene.height = 100;
        g_scene.camera = create_camera();
        g_scene.camera->right = {1.0, 0.0, 0.0};
        g_scene.camera->up = {0.0, 1.0, 0.0};
        g_scene.camera->direction = {0.0, 0.0, 1.0};
    }
    void TearDown() override {
        destroy_camera(g_scene.camera);
        destroy_object_chain(g_scene.object_list);
        g_scene = TracerScene{};
    }
};

TEST_F(CameraRays, PixelCentresMapOntoTheImagePlane) {
    struct Case {
        double x, y, sx, sy;
    };
    // x follows the same rule as y: pixel 0 of width 200 gives (0 + 0.5) / 200 − 0.5 = −0.4975,
    // and pixel 199 gives +0.4975.
    const Case cases[] = {
        {0, 0, 0.5 / 200 - 0.5, 0.495},  // height 100: (99 − (−0.5)) / 100 − 0.5
        {199, 0, 0.4975, 0.495},
        {0, 99, -0.4975, -0.495},
        {0, -1, -0.4975, 0.505},  // the row above the image
    };
    for (const Case& c : cases) {
        Ray ray;
        ASSERT_TRUE(create_ray(&ray, c.x, c.y));
        const Vector3 expected = normalize(Vector3{c.sx, c.sy, 1.0});
        EXPECT_NEAR(ray.direction.x, expected.x, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(ray.direction.y, expected.y, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(length(ray.direction), 1.0, 1e-12);
        EXPECT_EQ(ray.origin, g_scene.camera->location);
    }
}

// Dividing by z undoes the normalisation; with height 200, row 0 gives (199 + 0.5) / 200 − 0.5 =
// 0.4975 and row −1 gives 0.5025.
TEST_F(CameraRays, SquareImageOfWidth200MatchesTheQuotedValues) {
    g_scene.height = 200;
    Ray ray;
    create_ray(&ray, 0, 0);
    EXPECT_NEAR(ray.direction.x / ray.direction.z, -0.4975, 1e-12);
    EXPECT_NEAR(ray.direction.y / ray.direction.z, 0.4975, 1e-12);
    create_ray(&ray, 0, -1);
    EXPECT_NEAR(ray.direction.y / ray.direction.z, 0.5025, 1e-12);
}

// Without the shift, pixel 0 maps to the plane's left edge, 0 / 200 − 0.5 = −0.5.
TEST_F(CameraRays, OlderCompatibilityHasNoHalfPixelShift) {
    g_options.compatibility_version = 349;
    Ray ray;
    create_ray(&ray, 0, 0);
    EXPECT_NEAR(ray.direction.x / ray.direction.z, -0.5, 1e-12);
}

// Type 2 is rejected: create_ray reports the message and throws RenderAbort instead of returning
// false.
TEST_F(CameraRays, UnknownCameraTypeIsFatal) {
    g_scene.camera->type = 2;
    MessageRecorder recorder;
    Ray ray;
    EXPECT_THROW(create_ray(&ray, 0, 0), RenderAbort);
    EXPECT_TRUE(recorder.contains("Unknown camera type in create_ray().")) << recorder.all();
}

// The radius-5 sphere holds the camera's location; hollow sets kHollowFlag, which decides whether
// create_ray warns.
Sphere* sphere_around_camera(bool hollow) {
    Sphere* sphere = create_sphere();
    sphere->radius = 5.0;
    compute_sphere_bbox(sphere);
    if (hollow) sphere->flags |= kHollowFlag;
    post_process_object(sphere);
    link_object_to_scene(sphere);
    return sphere;
}

// The flags are reset in each pass because create_ray works out the containing objects once per
// render and warns at most once.
TEST_F(CameraRays, InsideASolidObjectWarnsOncePerRender) {
    for (bool hollow : {true, false}) {
        destroy_object_chain(g_scene.object_list);
        g_scene.object_list = nullptr;
        g_frame.camera_interiors_known = false;
        g_frame.camera_warning_given = false;
        Sphere* sphere = sphere_around_camera(hollow);
        MessageRecorder recorder;
        Ray first, second;
        create_ray(&first, 0, 0);
        create_ray(&second, 5, 5);
        EXPECT_EQ(recorder.count("Camera is inside a non-hollow object."), hollow ? 0 : 1);
        // Every primary ray carries the same containing list.
        ASSERT_EQ(first.index, 0);
        EXPECT_EQ(first.interiors[0], sphere->interior);
        EXPECT_EQ(second.index, 0);
        EXPECT_EQ(second.interiors[0], sphere->interior);
    }
}

// One hundred spheres all holding the camera overflow the interiors list that create_ray fills,
// which is fatal.
TEST_F(CameraRays, TooManyNestedObjectsIsFatal) {
    for (int i = 0; i < 100; ++i) sphere_around_camera(true);
    MessageRecorder recorder;
    Ray ray;
    EXPECT_THROW(create_ray(&ray, 0, 0), RenderAbort);
    EXPECT_TRUE(recorder.contains("Too many nested objects")) << recorder.all();
}

}  // namespace
}  // namespace tracer
