#include "tracer/render/render.h"

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <mutex>

#include "tracer/atmosphere/fog.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/bounding/priority_queue.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/interior/interior.h"
#include "tracer/materials/noise.h"
#include "tracer/media/media.h"
#include "tracer/output/bmp_writer.h"
#include "tracer/render/antialias.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"
#include "tracer/shading/shading.h"
#include "tracer/shapes/mesh.h"

namespace tracer {

std::atomic<int> stop_requested{0};
bool g_photon_pass = false;
RenderThreadState g_state;

namespace {

constexpr unsigned kFeatureRadiosity = 0x2;

std::mutex g_pause_mutex;
std::condition_variable g_pause_changed;
// Written by the application thread and read by the render thread once per pixel without the
// lock, so it is atomic; the lock orders it with the wait.
std::atomic<bool> g_paused{false};

// Waits while the application holds the render paused; a stop request releases it.
void wait_while_paused() {
    std::unique_lock lock(g_pause_mutex);
    g_pause_changed.wait(lock, [] { return !g_paused || stop_requested != 0; });
}

Colour* allocate_line(int width, const char* description) {
    return static_cast<Colour*>(tracer_calloc(std::size_t(width) + 1, sizeof(Colour), description));
}

void free_block(void*& block) {
    if (block != nullptr) tracer_free(block);
    block = nullptr;
}

template <class T>
void free_block(T*& block) {
    void* p = block;
    free_block(p);
    block = nullptr;
}

void free_scene() {
    TracerScene& scene = g_scene;
    destroy_camera(scene.camera);
    scene.camera = nullptr;
    destroy_object_chain(scene.object_list);
    scene.object_list = nullptr;
    scene.light_list = nullptr;  // the lights were members of the object list
    scene.light_count = 0;
    destroy_media(scene.atmospheric_media);
    scene.atmospheric_media = nullptr;
    destroy_fogs(scene.fog_list);
    scene.fog_list = nullptr;
    destroy_rainbows(scene.rainbow_list);
    scene.rainbow_list = nullptr;
    destroy_sky_sphere(scene.sky_sphere);
    scene.sky_sphere = nullptr;
}

// Everything a render allocated; safe to run more than once.
void free_render_data() {
    RenderThreadState& state = g_state;
    if (state.output != nullptr) {
        close_output_file(state.output);
        state.output = nullptr;
    }
    free_block(state.previous_line);
    free_block(state.current_line);
    free_block(state.spare_line);
    free_block(state.previous_line_flags);
    free_block(state.current_line_flags);
    free_lighting_lists();
    free_istack_pool();
    destroy_queue(state.priority_queue);
    state.priority_queue = nullptr;
    end_mesh_tables();
    free_scene();
    free_noise_tables();
}

void print_experimental_features() {
    if (g_options.radiosity) g_state.experimental_features |= kFeatureRadiosity;
    if (g_state.experimental_features != 0) {
        // Only radiosity can be switched on in this system; the list keeps its fixed order.
        warning(0,
                "This rendering uses the following experimental feature(s): %s.\n"
                "The design and implementation of these features is likely to change in future versions\n"
                "of Tessaro. Full backward compatibility with the current implementation is NOT guaranteed.",
                "radiosity");
    }
    g_state.experimental_features = 0;
}

void initialize_renderer() {
    RenderThreadState& state = g_state;
    const int width = g_scene.width;
    state.channel_scale = std::pow(2.0, g_options.colour_bits) - 1.0;
    state.previous_line = allocate_line(width, "previous line buffer");
    state.current_line = allocate_line(width, "current line buffer");
    state.spare_line = allocate_line(width, "temp line buffer");
    if (g_options.antialias) {
        state.previous_line_flags = static_cast<std::uint8_t*>(
            tracer_calloc(std::size_t(width) + 1, 1, "previous line flags"));
        state.current_line_flags = static_cast<std::uint8_t*>(
            tracer_calloc(std::size_t(width) + 1, 1, "current line flags"));
    }
    state.camera_interiors_known = false;
    state.camera_warning_given = false;
    g_options.adc_bailout = 1.0 / 255.0;
}

void show_status(const char* text) {
    RenderHost* host = g_state.host;
    if (host != nullptr && host->status_text != nullptr) host->status_text(host, text);
}

// Writes a finished line through the output conversion, using the spare buffer.
void write_line(const Colour* line) {
    if (g_state.output == nullptr) return;
    Colour* converted = g_state.spare_line;
    for (int x = 0; x < g_scene.width; ++x) converted[x] = output_colour(line[x]);
    write_output_line(g_state.output, converted);
}

}  // namespace

void set_render_paused(bool paused) {
    {
        std::lock_guard lock(g_pause_mutex);
        g_paused = paused;
    }
    g_pause_changed.notify_all();
}

bool render_paused() { return g_paused; }

void request_render_stop() {
    {
        // Under the lock, so a render about to wait at the pause gate cannot miss the wake-up.
        std::lock_guard lock(g_pause_mutex);
        stop_requested = 1;
    }
    g_pause_changed.notify_all();
}

void RenderHost::run_render() { tracer::run_render(this); }

void run_render(RenderHost* host) {
    const int jitter_counter = g_state.jitter_counter;
    const std::uint32_t seed = g_state.random_seed;
    g_state = RenderThreadState{};
    g_state.jitter_counter = jitter_counter;
    g_state.random_seed = seed;
    g_state.host = host;
    g_options.stage = kStageFatalInit;
    reset_message_streams();
    try {
        g_options.stage = kStageBanner;
        reset_render_options();
        g_state.terminated = false;
        g_options.stage = kStageEnvironment;
        warning(0, "Environment variable not implemented on this platform.");
        g_options.stage = kStageIniFile;
        warning(0, "Reading 'tessaro.ini' not implemented on this platform.");
        if (host->setup_options != nullptr) host->setup_options(host);
        settle_render_options();
        render_frame();
        terminate_render();
    } catch (const RenderAbort&) {
        terminate_render();
        if (host->on_abort != nullptr) host->on_abort(host);
    }
    g_state.host = nullptr;
}

void render_frame() {
    RenderThreadState& state = g_state;
    state.phase_start = std::chrono::steady_clock::now();
    g_options.display = true;
    g_options.verbose = true;
    state.highest_trace_level = 0;
    state.experimental_features = 0;

    // Builds the noise tables from fixed seeds, so every render draws the same sequence.
    initialize_noise();
    state.priority_queue = create_queue(256);

    show_status("Generating Scene");
    if (state.host->build_scene != nullptr) state.host->build_scene(state.host);

    print_experimental_features();

    g_options.stage = kStageSlabBuilding;
    initialize_lighting_lists();

    if (g_options.output_to_file) {
        g_options.stage = kStageFileInit;
        const OutputName name = build_output_name();
        state.output = open_output_image(name.path, g_scene.width, g_scene.height);
    }
    if (g_options.display) {
        text_display_open();
        state.display_open = true;
    }

    initialize_renderer();

    show_status("Rendering");
    g_options.stage = kStageRendering;
    status_message("\nRendering...\r");
    state.phase_start = std::chrono::steady_clock::now();

    if (!g_options.radiosity || state.pretrace_done) {
        if (g_options.mosaic_preview && g_options.display)
            render_mosaic_preview(g_options.preview_start_size, g_options.preview_end_size);
    } else {
        render_pretrace(g_options.preview_start_size, g_options.preview_end_size);
    }
    render_lines_plain();

    if (state.output != nullptr) {
        close_output_file(state.output);
        state.output = nullptr;
    }
    if (state.highest_trace_level >= g_options.max_trace_level)
        possible_error(
            "Maximum trace level reached! If your scene contains black spots\n"
            "read more about the max_trace_level setting in the documentation!");

    g_options.stage = kStageShutdown;
    free_render_data();

    if (state.display_open) {
        if (state.host->on_display_close != nullptr) state.host->on_display_close(state.host);
        text_display_end();
        state.display_open = false;
    }
}

void terminate_render() {
    if (g_state.terminated) return;
    g_state.terminated = true;
    free_render_data();
    text_display_end();
    g_state.display_open = false;
}

void User_Abort_Command() {
    if (stop_requested != 0) {
        notice_message("\nAborting render...\n");
        possible_error("Fatal error in User_Abort_Command.");
    }
    throw RenderAbort{};
}

bool check_abort() {
    if (g_paused) wait_while_paused();
    if (stop_requested == 1) User_Abort_Command();
    return true;
}

void render_lines_plain() {
    const RenderOptions& o = g_options;
    RenderThreadState& state = g_state;
    state.jitter_range = o.jitter_scale / o.antialias_depth;
    const int first = o.antialias ? o.first_row - 1 : o.first_row;
    bool rendered = false;
    for (int row = first; row < o.last_row; ++row) {
        begin_line(row);
        for (int x = o.first_column; x < o.last_column; ++x) {
            if (!check_abort()) return;
            trace_pixel(x, row, state.current_line[x]);
            if (o.antialias) antialias_pixel(x, row);
            output_pixel(x, row, state.current_line[x]);
        }
        finish_line(row);
        rendered = true;
    }
    if (rendered) write_line(state.previous_line);
}

void begin_line(int row) {
    const RenderOptions& o = g_options;
    RenderThreadState& state = g_state;
    if (!o.verbose) return;
    const long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::steady_clock::now() - state.phase_start)
                                  .count());
    status_message("%3ld:%02ld:%02ld ", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    const int done = row - o.first_row + 1, total = o.last_row - o.first_row;
    RenderHost* host = state.host;
    if (host != nullptr && host->progress_text != nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "Rendering line %4d of %4d", done, total);
        host->progress_text(host, text, done, total);
    }
    if (o.antialias)
        state.supersample_count = 0;
    else
        status_message(". ");
}

void finish_line(int row) {
    const RenderOptions& o = g_options;
    RenderThreadState& state = g_state;
    if (row > o.first_row) write_line(state.previous_line);
    if (o.verbose) {
        if (o.antialias) {
            if (o.radiosity)
                status_message(" supersampled %d, %ld radiosity.", state.supersample_count, 0L);
            else
                status_message(" supersampled %d times.", state.supersample_count);
        } else if (o.radiosity) {
            status_message("  %ld radiosity samples.", 0L);
        }
        status_message("       \r");
    }
    std::swap(state.previous_line, state.current_line);
    std::swap(state.previous_line_flags, state.current_line_flags);
}

void trace_pixel(double x, double y, Colour& colour) {
    RenderThreadState& state = g_state;
    state.trace_level = 1;
    state.in_reflection = false;
    Ray ray;
    if (create_ray(&ray, x, y)) {
        ++state.camera_rays;
        trace_ray(&ray, colour, 1.0);
    } else
        colour = Colour{0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    colour = clip_colour(colour);
    if (g_options.gamma_correction) {
        const float g = g_options.gamma_factor;
        colour.red = std::pow(colour.red, g);
        colour.green = std::pow(colour.green, g);
        colour.blue = std::pow(colour.blue, g);
        colour.transmit = 1.0f - std::pow(1.0f - colour.transmit, g);
    }
}

Colour output_colour(const Colour& colour) {
    Colour c = colour;
    if (!g_options.output_alpha) return c;
    float alpha = clip_channel(1.0f - c.transmit);
    const float m = std::max(c.red, std::max(c.green, c.blue));
    if (m > alpha) {
        c.transmit = 1.0f - m;
        alpha = m;
    }
    if (alpha != 0.0f) {
        c.red /= alpha;
        c.green /= alpha;
        c.blue /= alpha;
    }
    return c;
}

void colour_to_bytes(const Colour& colour, int& red, int& green, int& blue, int& alpha) {
    const double scale = g_state.channel_scale;
    red = int(colour.red * scale);
    green = int(colour.green * scale);
    blue = int(colour.blue * scale);
    alpha = int(colour.transmit * scale);
}

void output_pixel(int x, int y, const Colour& colour) {
    const RenderThreadState& state = g_state;
    if (!state.display_open || y == g_options.first_row - 1) return;
    RenderHost* host = state.host;
    if (host == nullptr || host->plot_pixel == nullptr) return;
    int r, g, b, a;
    colour_to_bytes(output_colour(colour), r, g, b, a);
    host->plot_pixel(host, x, y, r, g, b, a);
}

double trace_ray(Ray* ray, Colour& colour, double weight) {
    RenderThreadState& state = g_state;
    if (!g_photon_pass) colour = Colour{};
    if (state.trace_level > g_options.max_trace_level || weight < g_options.adc_bailout) return kNotTracedDepth;
    if (state.trace_level > state.highest_trace_level) state.highest_trace_level = state.trace_level;

    Intersection best;
    best.depth = kBoundHuge;
    bool found = false;
    Intersection hit;
    for (SceneObject* object = g_scene.object_list; object != nullptr; object = object->next) {
        if (g_photon_pass) {
            if (object->flags & kNoShadowFlag) continue;
        } else if (state.in_reflection) {
            if (object->flags & kNoReflectionFlag) continue;
        } else if (object->flags & kNoImageFlag) {
            continue;
        }
        if (nearest_intersection(hit, object, ray) && hit.depth < best.depth) {
            best = hit;
            found = true;
        }
    }

    double depth;
    if (found) {
        depth = best.depth;
        shade_hit(&best, colour, ray, weight);
    } else {
        depth = kMaxDistance;
        background_colour(ray, colour);
    }

    bool all_hollow = true;
    for (int i = 0; i <= ray->index; ++i)
        if (ray->interiors[i] != nullptr && !ray->interiors[i]->hollow) all_hollow = false;
    if (all_hollow && (g_options.quality_flags & kQualityAtmosphere))
        do_atmosphere(ray, found ? &best : nullptr, colour, depth);
    return depth;
}

RayCounts ray_counts() {
    const RenderThreadState& state = g_state;
    RayCounts counts;
    counts.camera = state.camera_rays;
    counts.shadow = state.shadow_tests;
    counts.reflected = state.shading.reflected_rays;
    counts.refracted = state.shading.refracted_rays;
    return counts;
}

int tracer_rand() {
    g_state.random_seed = g_state.random_seed * 1812433253u + 12345u;
    return int((g_state.random_seed >> 16) & 0x7FFF);
}

void tracer_srand(std::uint32_t seed) { g_state.random_seed = seed; }
std::uint32_t tracer_get_seed() { return g_state.random_seed; }

}  // namespace tracer
