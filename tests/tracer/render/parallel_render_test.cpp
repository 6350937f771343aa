// Renders with several workers: the same picture for any number of them, the host still sees
// lines in order, and stops and fatal errors end every worker.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;
using tracer_test::PlottedPixel;
using tracer_test::ScratchDirectory;
using tracer_test::TestHost;

// Setting reflection_min equal to reflection_max for every channel gives a fixed reflection; a
// nonzero crand makes shading depend on the per-pixel random state, so any mixing of that state
// between workers would change the picture.
void add_lit_sphere(const Vector3& centre, double radius, const Colour& colour, float reflection, float crand) {
    Sphere* sphere = create_sphere();
    sphere->centre = centre;
    sphere->radius = radius;
    compute_sphere_bbox(sphere);
    sphere->type |= kTypeHasMaterial;
    Texture* texture = tracer_test::plain_texture(colour);
    texture->finish->phong = 0.6f;
    texture->finish->crand = crand;  // random graininess: a per-pixel random draw
    for (int k = 0; k < 3; ++k) texture->finish->reflection_max[k] = texture->finish->reflection_min[k] = reflection;
    add_texture_layer(sphere->texture, texture);
    post_process_object(sphere);
    link_object_to_scene(sphere);
}

// An area_size of 1 leaves a point light; a larger size builds an area_size × area_size grid of
// samples spread along the x and z axes.
void add_light(const Vector3& centre, int area_size) {
    LightSource* light = create_light_source();
    light->centre = centre;
    if (area_size > 1) {
        light->area_light = 1;
        light->axis1 = {1.0, 0.0, 0.0};
        light->axis2 = {0.0, 0.0, 1.0};
        light->area_size1 = light->area_size2 = area_size;
        light->light_grid = create_light_grid(area_size, area_size);
    }
    post_process_object(light);
    link_object_to_scene(light);
}

// Reflective, grainy spheres over a floor under a point light and an area light: shadows,
// reflections, blocker caches, area samples and random draws all take part.
void busy_scene() {
    // Floor, lights and spheres are linked into the global scene, which the host's render then
    // traces.
    g_scene.background = {0.2f, 0.3f, 0.5f, 0.0f, 0.0f};
    add_light({-4, 6, -3}, 1);
    add_light({3, 5, -2}, 3);
    Plane* floor = create_plane();
    floor->distance = 1.0;  // y = −1
    floor->type |= kTypeHasMaterial;
    add_texture_layer(floor->texture, tracer_test::plain_texture({0.8f, 0.8f, 0.7f, 0.0f, 0.0f}));
    post_process_object(floor);
    link_object_to_scene(floor);
    // i / 6 splits the twelve spheres into two rows of six, i % 4 staggers their depth from 4.0 to
    // 6.1, every third sphere reflects 0.4 and every second one is grainy.
    for (int i = 0; i < 12; ++i)
        add_lit_sphere({-2.5 + 0.9 * (i % 6), -0.6 + 0.5 * (i / 6), 4.0 + 0.7 * (i % 4)}, 0.45,
                       {0.9f - 0.05f * i, 0.3f + 0.04f * i, 0.5f, 0.0f, 0.0f}, i % 3 == 0 ? 0.4f : 0.0f,
                       i % 2 == 0 ? 0.3f : 0.0f);
}

// Collects what one render produced, so renders with different worker counts can be compared pixel
// by pixel and byte by byte.
struct Picture {
    std::map<std::pair<int, int>, PlottedPixel> last;  // the last value plotted at each pixel
    std::vector<unsigned char> file;
    std::vector<std::string> progress;
    // Cleared by the plot callback when a new row arrives below one already shown, or a replot
    // lands below every row shown so far.
    bool rows_in_order = true;
    int aborts = 0;
};

Picture render_busy(int threads, bool antialias, int width = 40, int height = 30) {
    ScratchDirectory dir;
    TestHost host;
    host.width = width;
    host.height = height;
    host.options = [=] {
        g_options.threads = threads;
        g_options.antialias = antialias;
        g_options.antialias_depth = 3;
        g_options.jitter = true;
    };
    host.scene = [] {
        busy_scene();
        g_scene.antialias_threshold = 0.1;
    };
    Picture picture;
    int highest_new_row = -1;
    std::map<std::pair<int, int>, int> seen;
    // For example, after rows 0 to 6 have appeared, a supersampled replot of row 3 is allowed, but
    // the first plot of a pixel in row 5 breaks the order.
    host.on_plot = [&](const PlottedPixel& p) {
        // A pixel's first plot comes in row order; later plots only revisit rows shown before.
        if (seen[{p.x, p.y}]++ == 0) {
            if (p.y < highest_new_row) picture.rows_in_order = false;
            highest_new_row = std::max(highest_new_row, p.y);
        } else if (p.y > highest_new_row) {
            picture.rows_in_order = false;
        }
        picture.last[{p.x, p.y}] = p;
    };
    host.run_render();
    picture.file = tracer_test::read_file(dir.output_file());
    picture.aborts = host.aborts;
    return picture;
}

// Colours are compared exactly, including alpha, because every worker count must produce the same
// bits.
bool same_pixels(const Picture& a, const Picture& b) {
    if (a.last.size() != b.last.size()) return false;
    for (const auto& [at, p] : a.last) {
        const auto it = b.last.find(at);
        if (it == b.last.end()) return false;
        const PlottedPixel& q = it->second;
        if (p.red != q.red || p.green != q.green || p.blue != q.blue || p.alpha != q.alpha) return false;
    }
    return true;
}

TEST(ParallelRender, AnyNumberOfWorkersGivesTheSamePicture) {
    MessageRecorder quiet;
    for (const bool antialias : {false, true}) {
        const Picture one = render_busy(1, antialias);
        ASSERT_EQ(one.aborts, 0);
        ASSERT_EQ(one.last.size(), 40u * 30u);
        // A BMP header takes 54 bytes and each row of 40 pixels takes 120, a multiple of four, so
        // no padding is added.
        ASSERT_EQ(one.file.size(), std::size_t(54 + 120 * 30));
        EXPECT_TRUE(one.rows_in_order);
        for (const int threads : {2, 3, 8}) {
            const Picture many = render_busy(threads, antialias);
            EXPECT_TRUE(many.rows_in_order) << threads << " threads";
            EXPECT_TRUE(same_pixels(one, many)) << threads << " threads, antialias " << antialias;
            EXPECT_EQ(one.file, many.file) << threads << " threads, antialias " << antialias;
        }
        // And again in the same process: nothing carries over from one render to the next.
        const Picture again = render_busy(3, antialias);
        EXPECT_TRUE(same_pixels(one, again));
        EXPECT_EQ(one.file, again.file);
    }
}

// With four workers finishing rows in any order, the host still receives twelve progress calls
// whose done counts run 1, 2, … 12.
TEST(ParallelRender, ProgressLinesStayInOrder) {
    MessageRecorder quiet;
    TestHost host;
    host.width = 16;
    host.height = 12;
    host.options = [] {
        g_options.threads = 4;
        g_options.output_to_file = false;
    };
    host.scene = busy_scene;
    std::vector<int> done;
    host.host_context = &done;
    host.progress_text = [](RenderHost* h, const char*, int d, int) {
        static_cast<std::vector<int>*>(h->host_context)->push_back(d);
    };
    host.run_render();
    ASSERT_EQ(done.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(done[std::size_t(i)], i + 1);
}

// The running total of rays, read while the render runs, only grows and ends at the sum of the
// final counts of every kind.
TEST(ParallelRender, RaysSoFarGrowToTheFinalCounts) {
    MessageRecorder quiet;
    TestHost host;
    host.width = 24;
    host.height = 18;
    host.options = [] {
        g_options.threads = 3;
        g_options.output_to_file = false;
        g_options.antialias = true;
    };
    host.scene = [] {
        busy_scene();
        g_scene.antialias_threshold = 0.1;
    };
    std::vector<long> seen;
    host.host_context = &seen;
    // Records the running ray total at each progress call while the workers are still tracing.
    host.progress_text = [](RenderHost* h, const char*, int, int) {
        static_cast<std::vector<long>*>(h->host_context)->push_back(rays_so_far());
    };
    host.run_render();
    ASSERT_EQ(host.aborts, 0);
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]) << i;
    const RayCounts counts = ray_counts();
    EXPECT_GT(counts.reflected, 0);
    EXPECT_EQ(rays_so_far(), counts.camera + counts.shadow + counts.reflected + counts.refracted);
    // The first reading comes before the last rows are traced, so it must be below the final
    // total.
    EXPECT_LT(seen.front(), rays_so_far());
}

// A render window shows only its own pixels, each as the whole frame shows it.
TEST(ParallelRender, ARegionPlotsOnlyItsPixelsWithTheWholeFramesColours) {
    MessageRecorder quiet;
    const Picture whole = render_busy(2, true);
    ScratchDirectory dir;
    TestHost host;
    host.width = 40;
    host.height = 30;
    host.options = [] {
        g_options.threads = 2;
        g_options.antialias = true;
        g_options.antialias_depth = 3;
        g_options.use_region = true;
        // The window {7, 11, 19, 30} covers columns 7 to 18 and rows 11 to 29, which gives 12 × 19
        // pixels.
        g_options.region = {7, 11, 19, 30};
    };
    host.scene = [] {
        busy_scene();
        g_scene.antialias_threshold = 0.1;
    };
    std::map<std::pair<int, int>, PlottedPixel> last;
    host.on_plot = [&](const PlottedPixel& p) { last[{p.x, p.y}] = p; };
    host.run_render();
    ASSERT_EQ(host.aborts, 0);
    EXPECT_EQ(last.size(), 12u * 19u);
    for (const auto& [at, p] : last) {
        EXPECT_TRUE(at.first >= 7 && at.first < 19 && at.second >= 11 && at.second < 30) << at.first << "," << at.second;
        // Comparing against a whole-frame render shows that neither antialiasing nor jitter
        // depends on where the window starts.
        const PlottedPixel& q = whole.last.at(at);
        EXPECT_TRUE(p.red == q.red && p.green == q.green && p.blue == q.blue) << at.first << "," << at.second;
    }
    // A 12 × 19 BMP: rows of 36 bytes.
    EXPECT_EQ(tracer_test::read_file(dir.output_file()).size(), std::size_t(54 + 36 * 19));
}

TEST(ParallelRender, StopRequestEndsEveryWorkerPromptlyAndFreesEverything) {
    ScratchDirectory dir;
    MessageRecorder recorder;
    const AllocationStats before = allocation_stats();
    TestHost host;
    host.width = 64;
    host.height = 64;
    host.options = [] { g_options.threads = 4; };
    host.scene = busy_scene;
    bool asked = false;
    host.on_plot = [&](const PlottedPixel& p) {
        // The stop is requested from another thread, and join waits until it is set before the
        // plot of row 4's first pixel returns.
        if (p.y == 4 && !asked) {
            asked = true;
            std::thread([] { request_render_stop(); }).join();
        }
    };
    host.run_render();
    EXPECT_EQ(host.aborts, 1);
    EXPECT_EQ(recorder.count("\nAborting render...\n"), 1);
    // The rows before the stop and the first pixel of row 4, nothing after.
    EXPECT_EQ(host.plotted.size(), 4u * 64u + 1u);
    // Matching allocation counts show that each worker's memory was freed on the stop path.
    EXPECT_EQ(allocation_stats().blocks, before.blocks);
    EXPECT_EQ(allocation_stats().bytes, before.bytes);
    EXPECT_TRUE(g_frame.worker_states.empty());
    // stop_requested is global, so it is cleared here or every later render would abort at once.
    stop_requested = 0;
}

// An object whose intersection fails fatally for rays through the lower half of the picture,
// which the workers trace.
bool failing_intersection(SceneObject*, Ray* ray, IntersectionStack*) {
    // Rays pointing well below the horizon fail, so the upper rows can be plotted before the
    // error.
    if (ray->direction.y < -0.2) fatal_error("Singular matrix in MInvers.");
    return false;
}
bool never_inside(SceneObject*, const Vector3&) { return false; }
void up_normal(Vector3& n, SceneObject*, Intersection*) { n = {0, 1, 0}; }
void nothing(SceneObject*) {}
SceneObject* no_copy(const SceneObject*) { return nullptr; }
void no_move(SceneObject*, const Vector3&, Transform*) {}
void no_transform(SceneObject*, Transform*) {}
// The entries are positional and must follow the order of the ObjectMethods fields; only the
// intersection entry does real work.
const ObjectMethods kFailingMethods = {nothing,  no_copy,      failing_intersection, never_inside,
                                       up_normal, uv_from_intersection, no_move, no_move,
                                       no_move,  no_transform, nothing};

TEST(ParallelRender, FatalErrorInAWorkerEndsTheRenderOnce) {
    ScratchDirectory dir;
    MessageRecorder recorder;
    const AllocationStats before = allocation_stats();
    TestHost host;
    host.width = 32;
    host.height = 32;
    host.options = [] { g_options.threads = 4; };
    host.scene = [] {
        busy_scene();
        SceneObject* failing = allocate_object<SceneObject>(&kFailingMethods, "failing");
        // The huge box makes every ray test this object rather than being culled by its bounds.
        failing->bounding_box = BoundingBox{{-1e10f, -1e10f, -1e10f}, {2e10f, 2e10f, 2e10f}};
        failing->flags |= kNoShadowFlag;
        link_object_to_scene(failing);
    };
    host.run_render();
    // Several workers may reach the failing rays, but the message is printed and the render
    // aborted just once.
    EXPECT_EQ(host.aborts, 1);
    EXPECT_EQ(recorder.count("Singular matrix in MInvers."), 1) << recorder.all();
    // The failing rows keep some pixels from ever being plotted.
    EXPECT_LT(host.plotted.size(), 32u * 32u);
    EXPECT_EQ(allocation_stats().blocks, before.blocks);
    EXPECT_EQ(allocation_stats().bytes, before.bytes);
}

}  // namespace
}  // namespace tracer
