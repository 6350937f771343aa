/*
 * Drives whole renders through a test host that takes the image size, an options callback, a scene
 * callback and a per-plot hook, then checks what comes out: the plotted pixels, the BMP file, the
 * recorded messages, the abort and display-close counts, and that the allocation counters and
 * global scene return to where they started. The tests cover stopping, and pausing from another
 * thread, ray counting, fatal errors at each stage, trace bailouts, gamma and alpha conversion of
 * output colours, settling of render options and the seeded random sequence. Several tests leave
 * the globals as they found them (stop request, pause, options), because later tests share them.
 */
#include "tracer/render/render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_support.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/core/memory.h"
#include "tracer/materials/pigment.h"
#include "tracer/output/bmp_writer.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/shapes/sphere.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;
using tracer_test::PlottedPixel;
using tracer_test::ScratchDirectory;
using tracer_test::TestHost;

// An evenly red sphere of radius 1 straight ahead at distance 4, filling the middle of the picture.
void red_sphere_scene() {
    // A glowing sphere shows its colour flat, so the centre pixel is pure red (255) and the
    // corners see the blue background (255).
    tracer_test::add_glowing_sphere({0, 0, 4}, 1.0, {1, 0, 0, 0, 0});
    g_scene.background = {0, 0, 1, 0, 0};
}

// Each test gets a fresh fixture, and the allocation snapshot is taken when it is built, so
// anything the render leaks shows up against it.
class Render : public ::testing::Test {
protected:
    ScratchDirectory dir;
    MessageRecorder recorder;
    AllocationStats before = allocation_stats();

    // A finished or aborted render must give back every block and byte and clear the global object
    // list and camera; a leftover scene would leak into the next test.
    void expect_everything_freed() {
        EXPECT_EQ(allocation_stats().blocks, before.blocks);
        EXPECT_EQ(allocation_stats().bytes, before.bytes);
        EXPECT_EQ(g_scene.object_list, nullptr);
        EXPECT_EQ(g_scene.camera, nullptr);
    }
};

// With 9 × 7 pixels, plot i is pixel (i % 9, i / 9); the centre (4, 3) is plot 3 × 9 + 4 = 31.
TEST_F(Render, EveryPixelIsPlottedInRowAndColumnOrderAndWritten) {
    TestHost host;
    host.width = 9;
    host.height = 7;
    host.scene = red_sphere_scene;
    host.run_render();

    EXPECT_EQ(host.aborts, 0);
    EXPECT_EQ(host.display_closes, 1);
    ASSERT_EQ(host.plotted.size(), 63u);
    for (int i = 0; i < 63; ++i) {
        EXPECT_EQ(host.plotted[i].x, i % 9);
        EXPECT_EQ(host.plotted[i].y, i / 9);
    }
    const PlottedPixel& centre = host.plotted[3 * 9 + 4];
    EXPECT_EQ(centre.red, 255);
    EXPECT_EQ(centre.blue, 0);
    const PlottedPixel& corner = host.plotted[0];
    EXPECT_EQ(corner.red, 0);
    EXPECT_EQ(corner.blue, 255);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Generating Scene", "Rendering"}));

    // The file holds the same picture, bottom row first.
    const auto d = tracer_test::read_file(dir.output_file());
    const int stride = bmp_row_stride(9);
    // The file size is a 54-byte header plus 7 rows, each padded to the stride that bmp_row_stride
    // gives for 9 pixels.
    ASSERT_EQ(d.size(), std::size_t(54 + stride * 7));
    for (const PlottedPixel& p : host.plotted) {
        // Image row y is file row 6 − y, and each pixel's bytes run blue, green, red; for example
        // pixel (4, 3) starts at 54 + 3 × stride + 12.
        const std::size_t at = 54 + std::size_t(6 - p.y) * stride + 3 * p.x;
        EXPECT_EQ(d[at], p.blue) << p.x << "," << p.y;
        EXPECT_EQ(d[at + 1], p.green);
        EXPECT_EQ(d[at + 2], p.red);
    }
    EXPECT_TRUE(recorder.contains("\nRendering...\r"));
    EXPECT_TRUE(recorder.contains("Warning: Environment variable not implemented on this platform."));
    EXPECT_TRUE(recorder.contains("Warning: Reading 'tessaro.ini' not implemented on this platform."));
    expect_everything_freed();
}

TEST_F(Render, StopRequestEndsAtTheNextPixelAndLeavesMarkerRows) {
    TestHost host;
    host.width = 10;
    host.height = 10;
    host.scene = red_sphere_scene;
    // Ask to stop from another thread once row 3 has started and wait until the tracer sees it.
    std::atomic<bool> asked{false};
    host.on_plot = [&](const PlottedPixel& p) {
        if (p.y == 3 && p.x == 0 && !asked) {
            asked = true;
            // The joined thread has set the flag before the callback returns, so the tracer sees
            // the request at the next pixel check.
            std::thread([] { stop_requested = 1; }).join();
        }
    };
    host.run_render();

    EXPECT_EQ(host.aborts, 1);
    EXPECT_EQ(host.display_closes, 0);
    // 31 is three full rows of 10 plus pixel (0, 3), after which the stop takes effect.
    EXPECT_EQ(host.plotted.size(), 31u);  // rows 0..2 and the first pixel of row 3
    EXPECT_TRUE(recorder.contains("\nAborting render...\n"));
    EXPECT_TRUE(recorder.contains("Possible Rendering Error: Fatal error in User_Abort_Command."));

    // Rows 0 and 1 were written when the following rows finished; the rest keep the marker.
    const auto d = tracer_test::read_file(dir.output_file());
    const int stride = bmp_row_stride(10);
    for (int y = 0; y < 10; ++y) {
        const std::size_t at = 54 + std::size_t(9 - y) * stride;
        const bool written = y < 2;
        // Only the first three bytes of each row are checked: rows 0 and 1 must differ from the
        // marker, and every later row must still hold it.
        EXPECT_EQ(d[at] == 21 && d[at + 1] == 5 && d[at + 2] == 117, !written) << "row " << y;
    }
    expect_everything_freed();
    // The stop flag is global and would abort every later render if left set.
    stop_requested = 0;
}

// The application pauses and resumes from its own thread while the render runs on another.
// Each case holds the render at pixel 5 (the render thread waits in the plot callback until the
// application thread has set the pause) and then resumes it or stops it.
TEST_F(Render, PauseHoldsTheRenderUntilResumedOrStopped) {
    // The same gate is run twice: once it is released by resuming, once by a stop request.
    for (const bool stop : {false, true}) {
        TestHost host;
        host.width = 4;
        host.height = 3;
        host.options = [] { g_options.output_to_file = false; };
        host.scene = red_sphere_scene;
        std::atomic<int> plotted{0};
        std::atomic<bool> at_pixel_five{false}, pause_set{false};
        host.on_plot = [&](const PlottedPixel&) {
            // The sixth plot is pixel 5; spinning here until the pause is set guarantees the
            // render thread cannot plot pixel 6 before the pause exists.
            if (++plotted == 6) {
                at_pixel_five = true;
                while (!pause_set) std::this_thread::yield();
            }
        };
        std::thread render([&] { host.run_render(); });
        while (!at_pixel_five) std::this_thread::yield();
        set_render_paused(true);
        EXPECT_TRUE(render_paused());
        pause_set = true;
        // Whatever the render thread does meanwhile, it cannot pass the gate.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // After 20 ms, a paused render must still be at six plots.
        EXPECT_EQ(plotted, 6);
        if (stop)
            request_render_stop();
        else
            set_render_paused(false);
        render.join();
        // In the stop case the pause is still on after the join; it is cleared so the next case
        // and later tests start unpaused.
        set_render_paused(false);
        EXPECT_FALSE(render_paused());
        EXPECT_EQ(host.aborts, stop ? 1 : 0);
        // Resuming finishes all 4 × 3 = 12 pixels; stopping leaves the six already plotted.
        EXPECT_EQ(plotted, stop ? 6 : 12);
        reset_render_options();  // clears the stop request
    }
    expect_everything_freed();
}

// The pause arrives while the render thread is busy, with nothing else ordering the two
// threads: the render reads the flag at every pixel while the application writes it. Until the
// application has paused, each plotted pixel takes a millisecond, so the render cannot finish
// first; after that it stops within a pixel and goes on once resumed.
TEST_F(Render, PauseSetWhileRenderingStopsTheRenderWithinAPixel) {
    TestHost host;
    host.width = 16;
    host.height = 16;
    host.options = [] { g_options.output_to_file = false; };
    host.scene = red_sphere_scene;
    std::atomic<int> plotted{0};
    std::atomic<bool> paused_by_application{false};
    host.on_plot = [&](const PlottedPixel&) {
        ++plotted;
        // Before the pause each plot takes a millisecond, so 256 plots cannot finish during the
        // ten-plot wait and the pause lands mid-render.
        if (!paused_by_application) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread render([&] { host.run_render(); });
    while (plotted < 10) std::this_thread::yield();
    set_render_paused(true);
    paused_by_application = true;
    const int at_pause = plotted;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int later = plotted;
    // At most one pixel already under way may be plotted after the pause is set.
    EXPECT_LE(later, at_pause + 1);
    EXPECT_LT(later, 256);
    set_render_paused(false);
    render.join();
    EXPECT_EQ(host.aborts, 0);
    EXPECT_EQ(plotted, 256);
    expect_everything_freed();
}

// The render's own bookkeeping of rays: one camera ray per pixel, one shadow test per lit hit,
// and the secondary rays the shading asked for.
TEST_F(Render, RayCountsCountEveryRayTraced) {
    // Expected totals: 9 camera rays for 3 × 3 pixels, 1 shadow ray and 1 reflected ray from the
    // one pixel that hits the ball, no refraction, so 9 + 1 + 1 + 0 = 11.
    TestHost host;
    host.width = 3;
    host.height = 3;
    host.options = [] { g_options.output_to_file = false; };
    host.scene = [] {
        g_scene.camera->right = {1, 0, 0};
        // A ball straight ahead that fills the centre pixel only, lit by one light, half mirror.
        Sphere* ball = create_sphere();
        ball->centre = {0, 0, 10};
        ball->radius = 1.0;
        compute_sphere_bbox(ball);
        Texture* texture = tracer_test::plain_texture({1, 1, 1, 0, 0});
        // The reflection of 0.5 on the ball's finish is what makes the hit ask for one reflected
        // ray.
        for (int k = 0; k < 3; ++k) texture->finish->reflection_max[k] = texture->finish->reflection_min[k] = 0.5f;
        ball->type |= kTypeHasMaterial;
        add_texture_layer(ball->texture, texture);
        post_process_object(ball);
        link_object_to_scene(ball);
        LightSource* light = create_light_source();
        light->centre = {0, 5, 0};
        post_process_object(light);
        link_object_to_scene(light);
    };
    host.run_render();
    ASSERT_EQ(host.aborts, 0);
    const RayCounts counts = ray_counts();
    EXPECT_EQ(counts.camera, 9);
    EXPECT_EQ(counts.shadow, 1);
    EXPECT_EQ(counts.reflected, 1);
    EXPECT_EQ(counts.refracted, 0);
    EXPECT_EQ(counts.total(), 11);
}

// A shape that raises a fatal error from its intersection routine on the fourth ray it meets,
// whichever worker traces it.
struct FailingShape : SceneObject {
    // The counter is atomic because the intersection routine may be called from different workers.
    std::atomic<int> rays{0};
};
bool failing_all(SceneObject* o, Ray*, IntersectionStack*) {
    // The first three calls report a miss; the fourth raises the fatal error in the middle of
    // tracing.
    if (++static_cast<FailingShape*>(o)->rays == 4) fatal_error("Bad intersection.");
    return false;
}
bool failing_inside(SceneObject*, const Vector3&) { return false; }
void failing_normal(Vector3& n, SceneObject*, Intersection*) { n = {0, 0, 1}; }
void failing_destroy(SceneObject*) {}
SceneObject* failing_copy(const SceneObject*) { return nullptr; }
void failing_move(SceneObject*, const Vector3&, Transform*) {}
void failing_transform(SceneObject*, Transform*) {}
void failing_invert(SceneObject*) {}
// Every entry other than uv_from_intersection is a stub; only the intersection routine has an
// effect on the render.
const ObjectMethods kFailingMethods = {failing_destroy, failing_copy,    failing_all,       failing_inside,
                                       failing_normal,  uv_from_intersection, failing_move, failing_move,
                                       failing_move,    failing_transform, failing_invert};

TEST_F(Render, FatalErrorInsideAnIntersectionRoutineLeavesNoBlocks) {
    TestHost host;
    host.width = 3;
    host.height = 3;
    host.scene = [] {
        red_sphere_scene();
        FailingShape* shape = allocate_object<FailingShape>(&kFailingMethods, "failing shape");
        post_process_object(shape);
        link_object_to_scene(shape);
    };
    host.run_render();
    EXPECT_EQ(host.aborts, 1);
    EXPECT_TRUE(recorder.contains("Rendering Error: Bad intersection.")) << recorder.all();
    // The intersection-stack pool must be released even though the error left a trace unfinished.
    EXPECT_EQ(g_state.istack_pool, nullptr);
    expect_everything_freed();
}

TEST_F(Render, FatalErrorsAtEachStageEndTheRenderCleanly) {
    struct Case {
        const char* name;
        std::function<void(TestHost&)> arrange;
        const char* expected;
    };
    // Each case makes the render fail at a different stage (options, scene, output file,
    // rendering), and each must abort once, report the stage's message and free everything.
    const Case cases[] = {
        {"options", [](TestHost& h) { h.options = [] { tracer_alloc(0, "x"); }; },
         "INI File Error: Attempt to malloc zero size block"},
        {"scene", [](TestHost& h) { h.scene = [] { red_sphere_scene(); fatal_error("Singular matrix in MInvers."); }; },
         "INI File Error: Singular matrix in MInvers."},
        {"output", [](TestHost&) { std::filesystem::create_directory(".bmp"); },
         "File Init Error: Cannot open output file."},
        {"rendering", [](TestHost& h) {
             // 7 is not a camera type that create_ray knows, so the error only comes once rays are
             // made.
             h.scene = [] { red_sphere_scene(); g_scene.camera->type = 7; };
         },
         "Rendering Error: Unknown camera type in create_ray()."},
    };
    for (const Case& c : cases) {
        ScratchDirectory inner;
        MessageRecorder messages;
        const AllocationStats start = allocation_stats();
        TestHost host;
        c.arrange(host);
        host.run_render();
        EXPECT_EQ(host.aborts, 1) << c.name;
        EXPECT_TRUE(messages.of_kind(3).find(c.expected) != std::string::npos) << c.name << ": " << messages.all();
        EXPECT_EQ(allocation_stats().blocks, start.blocks) << c.name;
        EXPECT_EQ(g_scene.object_list, nullptr);
    }
}

// The scene is empty, so a ray traced by hand in the first plot callback can only miss.
TEST_F(Render, MissReturnsBackgroundAtTheFarDepthAndOutputAlphaMakesItTransparent) {
    for (bool alpha : {false, true}) {
        ScratchDirectory inner;
        TestHost host;
        host.width = 2;
        host.height = 2;
        host.options = [alpha] { g_options.output_alpha = alpha; };
        host.scene = [] { g_scene.background = {0.2f, 0.4f, 0.6f, 0, 0}; };
        double depth = 0;
        Colour colour;
        host.on_plot = [&](const PlottedPixel&) {
            // The depth guard makes the hand-traced ray run on the first plot only.
            if (depth != 0) return;
            Ray ray;
            create_ray(&ray, 0, 0);
            // The trace level is set to 1 so the call is not skipped by the trace-level bailout.
            g_state.trace_level = 1;
            depth = trace_ray(&ray, colour, 1.0);
        };
        host.run_render();
        // A miss returns the far depth 1e7.
        EXPECT_EQ(depth, 1e7);
        // The background itself is seen through: its transmit is 1.
        if (alpha)
            EXPECT_EQ(colour, (Colour{0, 0, 0, 0, 1}));
        else
            EXPECT_EQ(colour, (Colour{0.2f, 0.4f, 0.6f, 0, 1}));
        // In both modes the plotted background pixel has alpha byte 255.
        EXPECT_EQ(host.plotted[0].alpha, 255);
    }
}

TEST_F(Render, TraceLevelAndWeightBailoutsSkipTracing) {
    TestHost host;
    host.width = 1;
    host.height = 1;
    double deep = 0, light = 0, traced = 0;
    host.on_plot = [&](const PlottedPixel&) {
        Ray ray;
        create_ray(&ray, 0, 0);
        Colour colour{1, 1, 1, 1, 1};
        // One level above the maximum makes trace_ray return 2e10 without tracing.
        g_state.trace_level = g_options.max_trace_level + 1;
        deep = trace_ray(&ray, colour, 1.0);
        g_state.trace_level = 1;
        // The weight cutoff lies between these two: 1/256 is skipped (2e10), while 1/255 is traced
        // and misses (1e7).
        light = trace_ray(&ray, colour, 1.0 / 256.0);
        traced = trace_ray(&ray, colour, 1.0 / 255.0);
    };
    host.run_render();
    EXPECT_EQ(deep, 2e10);
    EXPECT_EQ(light, 2e10);
    EXPECT_EQ(traced, 1e7);
}

TEST_F(Render, MaximumTraceLevelMessageWhenReached) {
    TestHost host;
    host.width = 1;
    host.height = 1;
    // With the maximum at 1, even this empty scene makes the message appear.
    host.options = [] { g_options.max_trace_level = 1; };
    host.run_render();
    EXPECT_TRUE(recorder.contains("Maximum trace level reached! If your scene contains black spots\n"))
        << recorder.all();
}

TEST_F(Render, GammaCorrectionAndClipping) {
    TestHost host;
    host.width = 1;
    host.height = 1;
    host.options = [] {
        g_options.gamma_correction = true;
        g_options.gamma_factor = 0.5f;
    };
    // A sky pigment that lets 0.75 through untinted scales the background by 0.75 and leaves
    // that transmit on the colour.
    host.scene = [] {
        // Divided by 0.75 in advance, the sky pigment's 0.75 scaling brings the channels to 0.25,
        // 4 and −1.
        g_scene.background = {0.25f / 0.75f, 4.0f / 0.75f, -1.0f / 0.75f, 0, 0};
        g_scene.sky_sphere = create_sky_sphere();
        Pigment* veil = create_pigment();
        veil->type = kPlainPattern;
        veil->colour = {0.0f, 0.0f, 0.0f, 0.0f, 0.75f};
        add_sky_sphere_pigment(g_scene.sky_sphere, veil);
    };
    host.run_render();
    ASSERT_EQ(host.plotted.size(), 1u);
    // Gamma 0.5 turns 0.25 into 0.5, and 0.5 × 255 truncates to 127.
    EXPECT_EQ(host.plotted[0].red, 127);   // sqrt(0.25) × 255
    EXPECT_EQ(host.plotted[0].green, 255);  // clipped to 1
    // The negative blue channel is clipped to 0.
    EXPECT_EQ(host.plotted[0].blue, 0);
    EXPECT_EQ(host.plotted[0].alpha, 127);  // 1 − sqrt(1 − 0.75)
}

TEST_F(Render, OutputAlphaUnpremultipliesColours) {
    struct Case {
        Colour in;
        Colour out;
    };
    const Case cases[] = {
        {{0.25f, 0.5f, 0.0f, 0, 0.5f}, {0.5f, 1.0f, 0.0f, 0, 0.5f}},
        {{0.8f, 0.2f, 0.0f, 0, 0.5f}, {1.0f, 0.25f, 0.0f, 0, 0.2f}},  // colour above alpha
        {{0.0f, 0.0f, 0.0f, 0, 1.0f}, {0.0f, 0.0f, 0.0f, 0, 1.0f}},   // alpha 0 left alone
    };
    // Options are reset before and after because output_colour reads the global settings.
    g_options = RenderOptions{};
    g_options.output_alpha = true;
    for (const Case& c : cases) {
        // Colours are divided by the opacity 1 − transmit: 0.25 / 0.5 = 0.5. In the second case
        // 0.8 exceeds the opacity 0.5, so the opacity rises to 0.8 (transmit 0.2) and the channels
        // become 0.8 / 0.8 = 1 and 0.2 / 0.8 = 0.25.
        const Colour out = output_colour(c.in);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6) << i;
    }
    g_options = RenderOptions{};
}

// Each case gives start and end preview sizes and what settling makes of them on a 30 × 20 image.
TEST(RenderOptionsSettle, PreviewSizes) {
    struct Case {
        int start, end;
        int settled_start, settled_end;
        bool mosaic;
        const char* warning;
    };
    // Worked cases: 6 drops to the power of two 4 and an end of 1 becomes 2; an end of 16 is
    // capped at the start 8; 3 drops to 2; equal sizes of 1 turn the mosaic off; 0 and −3 both
    // become 1.
    const Case cases[] = {
        {6, 1, 4, 2, true, "Preview_Start_Size must be a power of 2. Changing to 4."},
        {8, 16, 8, 8, true, ""},
        {8, 3, 8, 2, true, "Preview_End_Size must be a power of 2. Changing to 2."},
        {1, 1, 1, 1, false, ""},
        {0, -3, 1, 1, false, ""},
    };
    for (const Case& c : cases) {
        MessageRecorder recorder;
        reset_render_options();
        g_scene.width = 30;
        g_scene.height = 20;
        g_options.preview_start_size = c.start;
        g_options.preview_end_size = c.end;
        settle_render_options();
        EXPECT_EQ(g_options.preview_start_size, c.settled_start) << c.start << "/" << c.end;
        EXPECT_EQ(g_options.preview_end_size, c.settled_end) << c.start << "/" << c.end;
        EXPECT_EQ(g_options.mosaic_preview, c.mosaic);
        // Settling also sets the last column and row to the scene's width and height.
        EXPECT_EQ(g_options.last_column, 30);
        EXPECT_EQ(g_options.last_row, 20);
        if (*c.warning) EXPECT_TRUE(recorder.contains(c.warning)) << recorder.all();
    }
}

TEST(RenderOptionsSettle, ResetRestoresDefaultsAndClearsTheStopRequest) {
    g_options.max_trace_level = 99;
    g_options.antialias = true;
    stop_requested = 1;
    // The reset restores each default checked below, including the scene width, and clears the
    // stop flag.
    reset_render_options();
    EXPECT_EQ(g_options.max_trace_level, 5);
    EXPECT_FALSE(g_options.antialias);
    EXPECT_EQ(g_options.antialias_depth, 3);
    EXPECT_EQ(g_options.quality_flags, 0xFCu);
    EXPECT_EQ(g_options.max_intersections, 64);
    EXPECT_EQ(g_options.stage, 3);
    EXPECT_EQ(stop_requested, 0);
    EXPECT_EQ(g_scene.width, 200);
}

TEST(TracerRandom, SequenceFromSeedZero) {
    tracer_srand(0);
    // seed = seed × 1812433253 + 12345; result = (seed >> 16) & 0x7FFF
    std::uint32_t seed = 0;
    for (int i = 0; i < 5; ++i) {
        seed = seed * 1812433253u + 12345u;
        EXPECT_EQ(tracer_rand(), int((seed >> 16) & 0x7FFF));
    }
    // Reseeding with 0 restarts the sequence, and its first value is 0 because 12345 has no bits
    // at or above bit 16.
    tracer_srand(0);
    EXPECT_EQ(tracer_rand(), 0);  // 12345 >> 16
}

}  // namespace
}  // namespace tracer
