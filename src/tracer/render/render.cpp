#include "tracer/render/render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <mutex>

#include "tracer/atmosphere/atmosphere.h"
#include "tracer/atmosphere/fog.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/core/parallel.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/lighting.h"
#include "tracer/materials/noise.h"
#include "tracer/media/media.h"
#include "tracer/media/media_sampling.h"
#include "tracer/objects/scene_hierarchy.h"
#include "tracer/output/bmp_writer.h"
#include "tracer/photons/photons.h"
#include "tracer/render/antialias.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"
#include "tracer/render/row_pipeline.h"
#include "tracer/shading/shading.h"
#include "tracer/shapes/mesh.h"

namespace tracer {

std::atomic<int> stop_requested{0};
bool g_photon_pass = false;
RenderFrame g_frame;
RenderThreadState g_state;
std::atomic<long> g_rays_so_far{0};
constinit thread_local RenderThreadState* t_thread_state = &g_state;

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
    RenderFrame& frame = g_frame;
    if (frame.output != nullptr) {
        close_output_file(frame.output);
        frame.output = nullptr;
    }
    free_block(frame.previous_line);
    free_block(frame.current_line);
    free_block(frame.spare_line);
    free_block(frame.previous_line_flags);
    free_block(frame.current_line_flags);
    release_worker_states();
    free_photons();
    free_lighting_lists();
    free_istack_pool();
    destroy_scene_hierarchy(frame.hierarchy);
    frame.hierarchy = nullptr;
    end_mesh_tables();
    free_scene();
    free_noise_tables();
}

void print_experimental_features() {
    if (g_options.radiosity) g_frame.experimental_features |= kFeatureRadiosity;
    if (g_frame.experimental_features != 0) {
        // Only radiosity can be switched on in this system; the list keeps its fixed order.
        warning(0,
                "This rendering uses the following experimental feature(s): %s.\n"
                "The design and implementation of these features is likely to change in future versions\n"
                "of Tessaro. Full backward compatibility with the current implementation is NOT guaranteed.",
                "radiosity");
    }
    g_frame.experimental_features = 0;
}

void initialize_renderer() {
    RenderFrame& state = g_frame;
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

// What the workers read while they trace: the hierarchy over the scene, the camera's
// containing interiors, and a record of their own for every worker.
void prepare_parallel_tracing() {
    if (g_frame.hierarchy == nullptr) g_frame.hierarchy = build_scene_hierarchy(g_scene.object_list);
    if (g_scene.camera != nullptr) {
        Ray ray;
        ray.origin = g_scene.camera->location;
        find_camera_interiors(&ray, true);
    }
    g_state.blocker_cache.assign(std::size_t(g_scene.light_count), nullptr);
    prepare_worker_states();
}

void show_status(const char* text) {
    RenderHost* host = g_frame.host;
    if (host != nullptr && host->status_text != nullptr) host->status_text(host, text);
}

// Writes a finished line through the output conversion, using the spare buffer.
// Only the render window's columns go to the file.
void write_line(const Colour* line) {
    if (g_frame.output == nullptr) return;
    Colour* converted = g_frame.spare_line;
    const int first = g_options.first_column;
    for (int x = first; x < g_options.last_column; ++x) converted[x - first] = output_colour(line[x]);
    write_output_line(g_frame.output, converted);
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
    g_frame = RenderFrame{};
    g_state = RenderThreadState{};
    g_rays_so_far = 0;
    g_frame.host = host;
    g_options.stage = kStageFatalInit;
    reset_message_streams();
    try {
        g_options.stage = kStageBanner;
        reset_render_options();
        g_frame.terminated = false;
        g_options.stage = kStageEnvironment;
        warning(0, "Environment variable not implemented on this platform.");
        g_options.stage = kStageIniFile;
        warning(0, "Reading 'tessaro.ini' not implemented on this platform.");
        if (host->setup_options != nullptr) host->setup_options(host);
        settle_render_options();
        const RenderHelpers helpers(std::clamp(g_options.threads, 1, kMaxRenderThreads));
        render_frame();
        terminate_render();
    } catch (const RenderAbort&) {
        terminate_render();
        if (host->on_abort != nullptr) host->on_abort(host);
    }
    g_frame.host = nullptr;
}

void render_frame() {
    RenderFrame& state = g_frame;
    state.phase_start = std::chrono::steady_clock::now();
    g_options.display = true;
    g_options.verbose = true;
    g_state.highest_trace_level = 0;
    state.highest_trace_level = 0;
    state.experimental_features = 0;

    // Builds the noise tables from fixed seeds, so every render draws the same sequence.
    initialize_noise();

    show_status("Generating Scene");
    if (state.host->build_scene != nullptr) state.host->build_scene(state.host);

    print_experimental_features();

    g_options.stage = kStageSlabBuilding;
    initialize_lighting_lists();

    if (g_options.photons) {
        // Photons find their hits through the same hierarchy as the pixels.
        g_frame.hierarchy = build_scene_hierarchy(g_scene.object_list);
        init_photons();
        build_photon_maps();
    }

    if (g_options.output_to_file) {
        g_options.stage = kStageFileInit;
        const OutputName name = build_output_name();
        state.output = open_output_image(name.path, g_options.last_column - g_options.first_column,
                                         g_options.last_row - g_options.first_row);
    }
    if (g_options.display) {
        text_display_open();
        state.display_open = true;
    }

    initialize_renderer();
    prepare_parallel_tracing();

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
        finish_output_image(state.output);
        close_output_file(state.output);
        state.output = nullptr;
    }
    if (std::max(state.highest_trace_level, g_state.highest_trace_level) >= g_options.max_trace_level)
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
    if (g_frame.terminated) return;
    g_frame.terminated = true;
    free_render_data();
    text_display_end();
    g_frame.display_open = false;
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
    if (stop_requested == 1) {
        // A worker only stops; the render thread reports the stop once every worker has.
        if (t_thread_state != &g_state) throw RenderAbort{};
        User_Abort_Command();
    }
    return true;
}

namespace {

// Renders the first-stage colours of one image row: every pixel's first sample. With
// antialiasing the columns just outside the render window are traced too, as the whole frame
// traces them, because the window's edge pixels decide from them.
void trace_row(int row, Colour* colours) {
    const RenderOptions& o = g_options;
    clear_blocker_cache();
    const int first = o.antialias ? std::max(o.first_column - 1, 0) : o.first_column;
    const int last = o.antialias ? std::min(o.last_column + 1, g_scene.width) : o.last_column;
    for (int x = first; x < last; ++x) {
        check_abort();
        seed_pixel_random(x, row, 0);
        trace_pixel(x, row, colours[x]);
    }
}

}  // namespace

// Rows are traced by the workers; the render thread hands them to the host in order. With
// antialiasing a second stage supersamples each row's pixels that differ from a neighbour
// in the first-stage colours (left, right, above, below), so the decision does not depend
// on which rows were supersampled first; the row above the image takes part in the decisions
// of row 0 but is never shown. A render window traces the first stage of the row above and
// below it as well (inside the image), so its pixels are decided exactly as in the whole frame.
void render_lines_plain() {
    const RenderOptions& o = g_options;
    RenderFrame& frame = g_frame;
    frame.jitter_range = o.jitter_scale / o.antialias_depth;
    const int first = o.antialias ? o.first_row - 1 : o.first_row;
    const int end = o.antialias ? std::min(o.last_row + 1, g_scene.height) : o.last_row;
    RowPass pass;
    pass.rows = end - first;
    pass.width = g_scene.width + 1;
    pass.second_stage = o.antialias;
    pass.trace = [first](int r, Colour* colours) { trace_row(first + r, colours); };
    pass.finish = [first](int r, const Colour* above, const Colour* own, const Colour* below, Colour* final_colours,
                          std::uint8_t* changed) {
        antialias_row(first + r, above, own, below, final_colours, changed);
    };
    pass.step = [first, &pass](int k) {
        const int row = first + k;
        // The row below the window is only looked at.
        const bool own_row = k < pass.rows && row < g_options.last_row;
        if (own_row) {
            begin_line(row);
            std::copy_n(pass_first_colours(k), pass.width, g_frame.current_line);
            // A stop request ends the hand-over at the next pixel too, as it ends tracing.
            for (int x = g_options.first_column; x < g_options.last_column; ++x) {
                check_abort();
                output_pixel(x, row, g_frame.current_line[x]);
            }
        }
        int supersampled = 0;
        if (pass.second_stage && k > 0 && row - 1 < g_options.last_row) {
            // The row above is final now: show what supersampling changed and keep it as the
            // previous line, which finish_line writes to the file.
            const Colour* final_colours = pass_final_colours(k - 1);
            const std::uint8_t* changed = pass_changed_flags(k - 1);
            std::copy_n(final_colours, pass.width, g_frame.previous_line);
            for (int x = g_options.first_column; x < g_options.last_column; ++x) {
                if (!changed[x]) continue;
                ++supersampled;
                output_pixel(x, row - 1, g_frame.previous_line[x]);
            }
            if (row - 1 >= g_options.first_row) g_frame.supersampled_pixels += supersampled;
        }
        if (own_row) {
            finish_line(row, supersampled);
        } else if (row - 1 < g_options.last_row) {
            write_line(g_frame.previous_line);
        }
    };
    run_row_pass(pass);
    if (!pass.second_stage && pass.rows > 0) write_line(frame.previous_line);
}

void begin_line(int row) {
    const RenderOptions& o = g_options;
    RenderFrame& state = g_frame;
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
    if (!o.antialias) status_message(". ");
}

void finish_line(int row, int supersampled) {
    const RenderOptions& o = g_options;
    RenderFrame& state = g_frame;
    // With antialiasing the previous line holds the row above, final now; without it the
    // previous line is the row before this one.
    if (o.antialias) {
        if (row > o.first_row) write_line(state.previous_line);
    } else {
        if (row > o.first_row) write_line(state.previous_line);
    }
    if (o.verbose) {
        if (o.antialias) {
            if (o.radiosity)
                status_message(" supersampled %d, %ld radiosity.", supersampled, 0L);
            else
                status_message(" supersampled %d times.", supersampled);
        } else if (o.radiosity) {
            status_message("  %ld radiosity samples.", 0L);
        }
        status_message("       \r");
    }
    if (!o.antialias) std::swap(state.previous_line, state.current_line);
}

void trace_pixel(double x, double y, Colour& colour) {
    RenderThreadState& state = thread_state();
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
    const double scale = g_frame.channel_scale;
    red = int(colour.red * scale);
    green = int(colour.green * scale);
    blue = int(colour.blue * scale);
    alpha = int(colour.transmit * scale);
}

void output_pixel(int x, int y, const Colour& colour) {
    const RenderFrame& state = g_frame;
    if (!state.display_open || y == g_options.first_row - 1) return;
    RenderHost* host = state.host;
    if (host == nullptr || host->plot_pixel == nullptr) return;
    int r, g, b, a;
    colour_to_bytes(output_colour(colour), r, g, b, a);
    host->plot_pixel(host, x, y, r, g, b, a);
}

namespace {

// A photon meeting its nearest hit: on its first leg only the target being shot at counts;
// then the surface takes it (stores it, sends it on), with the distance it has come grown by
// this leg for the rest of its path.
double trace_photon(Ray* ray, Intersection* hit, Colour& colour, double weight) {
    RenderThreadState& state = thread_state();
    PhotonShooting& shooting = state.photon_shooting;
    const double depth = hit != nullptr ? hit->depth : kMaxDistance;
    if (hit == nullptr) return depth;
    if (state.trace_level == 1 && hit->object != shooting.target) return depth;
    shooting.target_hit = true;
    // Media photons are stored by the media along the leg when they are asked for; the photon
    // reaches the surface dimmed by what the media took from it on the way.
    if (g_options.photon.media_steps > 0) {
        bool all_hollow = true;
        for (int i = 0; i <= ray->index; ++i)
            if (ray->interiors[i] != nullptr && !ray->interiors[i]->hollow) all_hollow = false;
        if (all_hollow && (g_options.quality_flags & kQualityAtmosphere)) {
            Colour crossing = colour;
            if (inside_hollow_interiors(*ray)) simulate_containing_media(*ray, depth, crossing, kMediaSurfaceMode);
            if (g_scene.atmospheric_media != nullptr) {
                const Media* lists[2] = {g_scene.atmospheric_media, nullptr};
                simulate_media(lists, *ray, depth, crossing, kMediaSurfaceMode);
            }
            for (int k = 0; k < 3; ++k) colour[k] = crossing[k];
        }
    }
    const double travelled = shooting.travelled;
    shooting.travelled = travelled + depth;
    shade_hit(hit, colour, ray, weight);
    shooting.travelled = travelled;
    return depth;
}

}  // namespace

double trace_ray(Ray* ray, Colour& colour, double weight) {
    RenderThreadState& state = thread_state();
    if (!g_photon_pass) colour = Colour{};
    if (state.trace_level > g_options.max_trace_level || weight < g_options.adc_bailout) return kNotTracedDepth;
    if (state.trace_level > state.highest_trace_level) state.highest_trace_level = state.trace_level;

    // The in-reflection mark decides which objects a ray can see.
    std::uint32_t hidden = kNoImageFlag;
    if (g_photon_pass)
        hidden = kNoShadowFlag;
    else if (state.in_reflection)
        hidden = kNoReflectionFlag;
    PendingIntersection pending;
    Intersection& best = pending.get();
    const bool found = find_nearest_hit(g_frame.hierarchy, g_scene.object_list, ray, kBoundHuge, best,
                                        [hidden](const SceneObject* object) { return !(object->flags & hidden); });

    if (g_photon_pass) return trace_photon(ray, found ? &best : nullptr, colour, weight);

    double depth;
    if (found) {
        depth = best.depth;
        shade_hit(&best, colour, ray, weight);
    } else {
        depth = kMaxDistance;
        background_colour(*ray, colour);
    }

    bool all_hollow = true;
    for (int i = 0; i <= ray->index; ++i)
        if (ray->interiors[i] != nullptr && !ray->interiors[i]->hollow) all_hollow = false;
    if (all_hollow && (g_options.quality_flags & kQualityAtmosphere))
        apply_atmosphere(*ray, depth, colour, false);
    return depth;
}

RayCounts ray_counts() {
    // The render thread's own counts and those every other worker handed in.
    const RenderThreadState& state = g_state;
    const RenderFrame& frame = g_frame;
    RayCounts counts;
    counts.camera = state.camera_rays + frame.camera_rays_done;
    counts.shadow = state.shadow_tests + frame.shadow_tests_done;
    counts.reflected = state.shading.reflected_rays + frame.reflected_rays_done;
    counts.refracted = state.shading.refracted_rays + frame.refracted_rays_done;
    return counts;
}

long rays_so_far() { return g_rays_so_far.load(std::memory_order_relaxed); }

void report_rays_so_far() {
    RenderThreadState& state = thread_state();
    const long total = state.camera_rays + state.shadow_tests + state.shading.reflected_rays + state.shading.refracted_rays;
    g_rays_so_far.fetch_add(total - state.rays_reported, std::memory_order_relaxed);
    state.rays_reported = total;
}

int tracer_rand() {
    RenderThreadState& state = thread_state();
    state.random_seed = state.random_seed * 1812433253u + 12345u;
    return int((state.random_seed >> 16) & 0x7FFF);
}

void tracer_srand(std::uint32_t seed) { thread_state().random_seed = seed; }
std::uint32_t tracer_get_seed() { return thread_state().random_seed; }

void seed_pixel_random(int x, int y, int sample) {
    // Mixes the three numbers so that neighbouring pixels and samples start far apart.
    std::uint64_t h = std::uint64_t(std::uint32_t(x)) * 0x9E3779B97F4A7C15ull;
    h ^= std::uint64_t(std::uint32_t(y)) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    h ^= std::uint64_t(std::uint32_t(sample)) * 0x165667B19E3779F9ull + (h >> 31);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    thread_state().random_seed = std::uint32_t(h);
}

}  // namespace tracer
