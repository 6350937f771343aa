// The shared render helper must not let a test pass when its checks never ran.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "test_support.h"
#include "tracer/core/messages.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"

namespace {

using tracer_test::within_render;

void failing_scene() { tracer::fatal_error("Singular matrix in MInvers."); }
void failing_camera() { tracer::g_scene.camera->type = 7; }
void nothing() {}
void body_that_fails() { ADD_FAILURE() << "the body ran"; }

TEST(WithinRender, FailsWhenTheSceneEndsTheRenderBeforeTheBody) {
    tracer_test::MessageRecorder quiet;
    EXPECT_NONFATAL_FAILURE(within_render(failing_scene, nothing), "never reached the body");
    // A body holding only a failure fails the test whether or not the render reached it.
    EXPECT_NONFATAL_FAILURE(within_render(failing_scene, body_that_fails), "never reached the body");
    EXPECT_NONFATAL_FAILURE(within_render(failing_camera, body_that_fails), "never reached the body");
}

TEST(WithinRender, RunsTheBodyOnceInsideASuccessfulRender) {
    int runs = 0;
    within_render(nothing, [&] {
        ++runs;
        EXPECT_NE(tracer::g_scene.camera, nullptr);
    });
    EXPECT_EQ(runs, 1);
}

}  // namespace
