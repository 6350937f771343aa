#include "tracer/render/antialias.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/sphere.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;
using tracer_test::PlottedPixel;
using tracer_test::TestHost;
using tracer_test::within_render;

using RayCounter = tracer_test::RayProbe;
RayCounter* add_counter() { return tracer_test::add_ray_probe(); }

TEST(Supersampling, DepthSetsTheNumberOfExtraSamples) {
    struct Case {
        int depth;
        long extra;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 4}, {3, 8}, {4, 16}, {5, 24}};
    for (const Case& c : cases) {
        long traced = -1;
        within_render(
            [] {},
            [&] {
                RayCounter* counter = add_counter();
                g_options.antialias_depth = c.depth;
                const long before = counter->rays;
                Colour pixel{0.5f, 0.5f, 0.5f, 0, 0};
                supersample_pixel(0, 0, pixel);
                traced = counter->rays - before;
                // Every sample sees the same white background: the average is unchanged
                // only when no sample was added.
                if (c.extra == 0) EXPECT_EQ(pixel.red, 0.5f);
            });
        EXPECT_EQ(traced, c.extra) << "depth " << c.depth;
    }
}

// A red sphere on a blue background, lit by ambient light alone, so its edge differs sharply.
void edge_scene() {
    tracer_test::add_glowing_sphere({0, 0, 3}, 1.0, {1, 0, 0, 0, 0});
    g_scene.background = {0, 0, 1, 0, 0};
}

TEST(Antialiasing, EdgesAreSupersampledOnceAndTheRowAboveIsNeverShown) {
    tracer_test::ScratchDirectory dir;
    TestHost host;
    host.width = 12;
    host.height = 10;
    host.options = [] {
        g_options.antialias = true;
        g_options.antialias_depth = 3;
    };
    host.scene = [] {
        edge_scene();
        g_scene.antialias_threshold = 0.3;
    };
    host.run_render();
    std::map<std::pair<int, int>, int> plots;
    for (const PlottedPixel& p : host.plotted) {
        EXPECT_GE(p.y, 0);
        ++plots[{p.x, p.y}];
    }
    EXPECT_EQ(plots.size(), 120u);
    int replotted = 0;
    for (const auto& [pixel, count] : plots) {
        EXPECT_LE(count, 2) << pixel.first << "," << pixel.second;
        if (count == 2) ++replotted;
    }
    EXPECT_GT(replotted, 0);
    // The edge pixels now mix red and blue.
    bool mixed = false;
    for (const PlottedPixel& p : host.plotted) mixed = mixed || (p.red > 20 && p.blue > 20);
    EXPECT_TRUE(mixed);
    const auto file = tracer_test::read_file(dir.output_file());
    EXPECT_EQ(file.size(), std::size_t(54 + 36 * 10));
}

TEST(Antialiasing, StatusLinesCountSupersamples) {
    MessageRecorder recorder;
    TestHost host;
    host.width = 8;
    host.height = 8;
    host.options = [] {
        g_options.antialias = true;
        g_options.output_to_file = false;
    };
    host.scene = edge_scene;
    host.run_render();
    EXPECT_TRUE(recorder.contains(" supersampled ")) << recorder.all();
    EXPECT_TRUE(recorder.contains(" times.")) << recorder.all();
}

TEST(MosaicPreview, PassesSampleEachBlockOnce) {
    long traced = 0;
    RayCounter* counter = nullptr;
    TestHost host;
    host.width = 16;
    host.height = 16;
    host.options = [] {
        g_options.output_to_file = false;
        g_options.preview_start_size = 8;
        g_options.preview_end_size = 2;
        // One worker, so no row of the final pass is traced before the first is shown.
        g_options.threads = 1;
    };
    host.scene = [&] { counter = add_counter(); };
    bool first = true;
    host.on_plot = [&](const PlottedPixel&) {
        // Everything before the first final row is shown: the final pass hands over whole rows.
        if (first) traced = counter->rays - 16;
        first = false;
    };
    host.run_render();
    // Passes of 8, 4 and 2: 4 blocks, then 16 − 4, then 64 − 16.
    EXPECT_EQ(traced, 4 + 12 + 48);
    EXPECT_EQ(host.plotted.size(), 256u);  // the preview paints only the character picture
}

TEST(Pretrace, PassesSampleEveryBlockAndPaintSmallBlocks) {
    tracer_test::TestHost host;
    host.width = 16;
    host.height = 16;
    host.options = [] {
        g_options.output_to_file = false;
        // One worker: the final pass's other rows would reach the counter during the pretrace.
        g_options.threads = 1;
    };
    long traced = 0;
    std::size_t painted = 0;
    host.scene = [] { add_counter(); };
    bool ran = false;
    host.on_plot = [&](const PlottedPixel&) {
        if (ran) return;
        ran = true;
        auto* counter = static_cast<RayCounter*>(g_scene.object_list);
        const long before = counter->rays;
        const std::size_t plotted_before = host.plotted.size();
        render_pretrace(4, 2);
        traced = counter->rays - before;
        painted = host.plotted.size() - plotted_before;
        EXPECT_TRUE(g_frame.pretrace_done);
    };
    host.run_render();
    EXPECT_EQ(traced, 16 + 64);  // blocks of 4, then of 2
    EXPECT_EQ(painted, 2u * 256u);  // both passes paint every pixel of their blocks
}

TEST(Jitter, OffsetTableIsFixedDistinctAndSpread) {
    const float* offsets = jitter_offsets();
    const float first[8] = {-0.5f, 0.00589f, 0.011749f, -0.490234f, 0.023468f, -0.470703f, -0.480469f, 0.017609f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(offsets[i], first[i]) << i;
    std::set<float> seen;
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(offsets[i], -0.5f);
        EXPECT_LE(offsets[i], 0.4961f);
        seen.insert(offsets[i]);
    }
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Jitter, OffsetsComeFromThePixelSampleGeneratorAndStayInRange) {
    within_render([] {}, [] {
        g_options.jitter = true;
        g_frame.jitter_range = 1.0 / 3.0;
        double jx, jy, again_x, again_y;
        seed_pixel_random(3, -1, 2);  // the row above the image is a valid position
        jitter_offset(jx, jy);
        EXPECT_LE(std::fabs(jx), 0.5 / 3.0 + 1e-9);
        EXPECT_LE(std::fabs(jy), 0.5 / 3.0 + 1e-9);
        // The same pixel and sample draw the same offsets whatever ran in between.
        seed_pixel_random(7, 7, 1);
        jitter_offset(again_x, again_y);
        seed_pixel_random(3, -1, 2);
        jitter_offset(again_x, again_y);
        EXPECT_EQ(again_x, jx);
        EXPECT_EQ(again_y, jy);
        // Other samples of the pixel draw other offsets.
        int different = 0;
        for (int sample = 1; sample <= 8; ++sample) {
            seed_pixel_random(3, -1, sample);
            jitter_offset(again_x, again_y);
            if (again_x != jx || again_y != jy) ++different;
        }
        EXPECT_GE(different, 7);
        g_options.jitter = false;
        jitter_offset(jx, jy);
        EXPECT_EQ(jx, 0.0);
        EXPECT_EQ(jy, 0.0);
    });
}

TEST(TextDisplay, BrightnessPicksTheCharacter) {
    MessageRecorder recorder;
    g_scene.width = 78;
    g_scene.height = 24;
    text_display_open();
    const int levels[6][3] = {{0, 0, 0}, {50, 50, 50}, {90, 90, 90}, {130, 130, 130}, {180, 180, 180}, {255, 255, 255}};
    for (int x = 0; x < 6; ++x) text_display_paint(x, 0, levels[x][0], levels[x][1], levels[x][2]);
    text_display_end();
    EXPECT_EQ(recorder.all(), "\n .o*@M\n");
    g_scene = TracerScene{};
}

}  // namespace
}  // namespace tracer
