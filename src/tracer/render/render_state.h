#pragma once
// What a render keeps beside the scene and the options, in two records so that nothing hides
// in file-level statics: the frame record of the render driver (output, line buffers, tables
// built before the pixels and only read while they are traced), and one render-thread record
// per worker with everything a ray writes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tracer/math/colour.h"
#include "tracer/media/media_scratch.h"
#include "tracer/objects/object.h"
#include "tracer/photons/photon_map.h"
#include "tracer/photons/photon_options.h"
#include "tracer/shading/shading_state.h"

namespace tracer {

struct RenderHost;
// The line size of the processors we build for: what two threads' data must not share.
inline constexpr std::size_t kCacheLineSize = 64;

struct OutputImage;
struct NoiseTables;
struct MeshHashTables;
struct SceneHierarchy;
struct RowPassRun;

// The character picture the preview passes paint on the status stream.
struct TextDisplay {
    double column_scale = 0.0;
    double row_scale = 0.0;
    int column = 0;
    int row = 0;
    bool open = false;
};

// Feature points around the last cell a crackle pattern was evaluated in.
struct CrackleCache {
    const void* owner = nullptr;  // the pattern's crackle record
    std::int32_t hash = 0;
    long long cell[3] = {0, 0, 0};
    Vector3 points[125];
};

// Scratch of one worker: written by every ray it traces, never seen by another worker. It
// starts and ends on cache lines of its own: a neighbour sharing a line (the scene record the
// other workers read all the time, the next worker's record) would bounce between the cores
// on every ray and halve what the second core adds.
struct alignas(kCacheLineSize) RenderThreadState {
    // Intersection stack pool.
    IntersectionStack* istack_pool = nullptr;
    long istack_overflows = 0;

    // The tracer's random generator. Every pixel sample reseeds it from its position and
    // sample number (seed_pixel_random), so what a pixel draws does not depend on which
    // worker traced it or on what was traced before.
    std::uint32_t random_seed = 1;

    int trace_level = 0;
    int highest_trace_level = 0;
    bool in_reflection = false;  // set while a reflected ray is traced


    // Per light (by its index in the light list): the object that last blocked it fully.
    // Cleared at the start of every line, so a line's pixels see the same cache whichever
    // worker renders it.
    std::vector<SceneObject*> blocker_cache;
    // Area-light samples of the lit point being shaded (size 1 × size 2 cells).
    std::vector<Colour> area_samples;
    CrackleCache crackle;

    ShadingState shading;
    PhotonGather photon_gather;      // this worker's nearest-photon searches
    PhotonShooting photon_shooting;  // the photon being traced (render thread only)
    MediaScratch media;
    long shadow_tests = 0;  // point shadow tests run by this worker
    long camera_rays = 0;   // primary rays it traced, supersamples included
    long rays_reported = 0;  // of the counts above, what the running total has been told
};

// The render driver's record. Its tables are built before any pixel is traced and only read
// while workers trace. Aligned like a worker's record, so the two never share a line.
struct alignas(kCacheLineSize) RenderFrame {
    RenderHost* host = nullptr;

    // Hash, gradient and wave tables of the noise, built at render start.
    NoiseTables* noise_tables = nullptr;
    // Bounding hierarchy over the scene's objects, built once the scene is complete.
    SceneHierarchy* hierarchy = nullptr;

    // Containing interiors of the camera, found once before the first pixel.
    Interior* camera_interiors[kMaxContainingInteriors] = {};
    int camera_interior_count = 0;
    bool camera_interiors_known = false;
    bool camera_warning_given = false;

    // Line buffers (width + 1 colours each), swapped at the end of every line.
    Colour* previous_line = nullptr;
    Colour* current_line = nullptr;
    Colour* spare_line = nullptr;
    std::uint8_t* previous_line_flags = nullptr;
    std::uint8_t* current_line_flags = nullptr;
    double channel_scale = 255.0;
    long supersampled_pixels = 0;  // in the whole render
    double jitter_range = 0.0;
    // Records of the workers besides the render thread, made once per render.
    std::vector<RenderThreadState*> worker_states;
    RowPassRun* running_pass = nullptr;  // the row pass in progress, if any

    // Photon maps: filled (or loaded) and balanced before the pixels, then only read.
    PhotonMap surface_photons;
    PhotonMap global_photons;  // never filled here; kept so photon files keep three sections
    PhotonMap media_photons;
    long photons_shot = 0;  // photons sent out by the lights in this render

    OutputImage* output = nullptr;
    MeshHashTables* mesh_tables = nullptr;  // deduplication while meshes are filled
    bool display_open = false;
    TextDisplay text_display;
    bool pretrace_done = false;
    bool terminated = true;
    unsigned experimental_features = 0;
    std::chrono::steady_clock::time_point phase_start{};

    // Counts of workers that have finished, for the render's totals.
    long shadow_tests_done = 0;
    long camera_rays_done = 0;
    long reflected_rays_done = 0;
    long refracted_rays_done = 0;
    int highest_trace_level = 0;
};

extern RenderFrame g_frame;

// The render-thread record of the thread that calls run_render (and of any thread that
// traces outside a render, as tests do).
extern RenderThreadState g_state;

// The record of the calling thread: its worker's while it renders, else g_state.
extern constinit thread_local RenderThreadState* t_thread_state;
inline RenderThreadState& thread_state() { return *t_thread_state; }

// Gives the calling thread its own record while it lives.
class ThreadStateScope {
public:
    explicit ThreadStateScope(RenderThreadState* state) : previous_(t_thread_state) { t_thread_state = state; }
    ~ThreadStateScope() { t_thread_state = previous_; }
    ThreadStateScope(const ThreadStateScope&) = delete;
    ThreadStateScope& operator=(const ThreadStateScope&) = delete;

private:
    RenderThreadState* previous_;
};

// The tracer's random generator: 0..32767.
int tracer_rand();
void tracer_srand(std::uint32_t seed);
std::uint32_t tracer_get_seed();
// Seeds the calling thread's generator for one sample of a pixel (sample 0 is the pixel's
// first sample; supersamples count from 1).
void seed_pixel_random(int x, int y, int sample);

}  // namespace tracer
