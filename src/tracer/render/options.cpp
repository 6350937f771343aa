/*
 * Holds the global scene and render options, resets them to defaults, and derives values other
 * code reads: the render window bounds and power-of-two preview sizes; settle_render_options runs
 * after the options are set.
 */
#include "tracer/render/options.h"

#include <algorithm>
#include <thread>

#include "tracer/core/messages.h"
#include "tracer/render/render_host.h"

namespace tracer {

TracerScene g_scene;
RenderOptions g_options;

// hardware_concurrency may report 0, so the clamp keeps the count between 1 and kMaxRenderThreads.
int available_cores() { return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxRenderThreads); }

void reset_render_options() {
    g_options = RenderOptions{};
    g_options.threads = available_cores();
    g_scene = TracerScene{};
    g_options.stage = kStageInit;
    stop_requested = 0;
}

namespace {

// Largest power of two not above n; any n below 2 gives 1, and 12 gives 8.
int round_down_to_power_of_two(int n) {
    int p = 1;
    while (p * 2 <= n) p *= 2;
    return p;
}

}  // namespace

void settle_render_options() {
    RenderOptions& o = g_options;
    o.first_column = 0;
    o.last_column = g_scene.width;
    o.first_row = 0;
    o.last_row = g_scene.height;
    // A window outside the frame or empty on either axis is fatal, not clipped.
    if (o.use_region) {
        const RenderRegion& r = o.region;
        if (r.x0 < 0 || r.y0 < 0 || r.x1 > g_scene.width || r.y1 > g_scene.height || r.x0 >= r.x1 || r.y0 >= r.y1)
            fatal_error("The render region %d,%d,%d,%d is not inside the %d x %d picture.", r.x0, r.y0, r.x1, r.y1,
                        g_scene.width, g_scene.height);
        o.first_column = r.x0;
        o.last_column = r.x1;
        o.first_row = r.y0;
        o.last_row = r.y1;
    }

    if (o.preview_start_size < 1) o.preview_start_size = 1;
    if (o.preview_end_size < 1) o.preview_end_size = 1;
    int size = round_down_to_power_of_two(o.preview_start_size);
    if (size != o.preview_start_size) {
        o.preview_start_size = size;
        warning(0, "Preview_Start_Size must be a power of 2. Changing to %d.", size);
    }
    size = round_down_to_power_of_two(o.preview_end_size);
    if (size != o.preview_end_size) {
        o.preview_end_size = size;
        warning(0, "Preview_End_Size must be a power of 2. Changing to %d.", size);
    }
    // The end size never exceeds the start: start 8 and end 16 become 8 and 8.
    if (o.preview_end_size > o.preview_start_size) o.preview_end_size = o.preview_start_size;
    // A start of 1 leaves nothing to preview; otherwise the end is raised to at least 2, so start
    // 8 and end 1 become 8 and 2.
    if (o.preview_start_size < 2) {
        o.mosaic_preview = false;
    } else {
        if (o.preview_end_size <= 2) o.preview_end_size = 2;
        o.mosaic_preview = true;
    }
}

}  // namespace tracer
