#pragma once
// Everything the render thread keeps between rays and pixels, gathered in one record so that
// nothing hides in file-level statics.

#include <chrono>
#include <cstdint>

#include "tracer/math/colour.h"
#include "tracer/objects/object.h"
#include "tracer/shading/shading_state.h"

namespace tracer {

struct RenderHost;
struct OutputImage;
struct PriorityQueue;
struct NoiseTables;
struct MeshHashTables;

// The character picture the preview passes paint on the status stream.
struct TextDisplay {
    double column_scale = 0.0;
    double row_scale = 0.0;
    int column = 0;
    int row = 0;
    bool open = false;
};

struct RenderThreadState {
    RenderHost* host = nullptr;

    // Intersection stack pool.
    IntersectionStack* istack_pool = nullptr;
    long istack_overflows = 0;

    // The tracer's random generator; 1 at program start, set from fixed seeds by the noise
    // initialisation at the start of every render.
    std::uint32_t random_seed = 1;

    // Hash, gradient and wave tables of the noise, built at render start.
    NoiseTables* noise_tables = nullptr;

    int trace_level = 0;
    int highest_trace_level = 0;
    bool in_reflection = false;  // set while a reflected ray is traced

    // Containing interiors of the camera, found once per render.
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
    int supersample_count = 0;       // in the current line
    long supersampled_pixels = 0;    // in the whole render
    double jitter_range = 0.0;
    int jitter_counter = 10;  // process-wide, never reset

    OutputImage* output = nullptr;
    PriorityQueue* priority_queue = nullptr;  // nearest-first walks through mesh trees
    MeshHashTables* mesh_tables = nullptr;    // deduplication while meshes are filled
    bool display_open = false;
    TextDisplay text_display;
    bool pretrace_done = false;
    bool terminated = true;
    unsigned experimental_features = 0;
    std::chrono::steady_clock::time_point phase_start{};

    ShadingState shading;
    long shadow_tests = 0;  // point shadow tests run in this render
    long camera_rays = 0;   // primary rays traced in this render, supersamples included
};

extern RenderThreadState g_state;

// The tracer's random generator: 0..32767.
int tracer_rand();
void tracer_srand(std::uint32_t seed);
std::uint32_t tracer_get_seed();

}  // namespace tracer
