#pragma once
// The two process-wide records of a render: what is drawn (TracerScene) and how (RenderOptions).

#include <cstdint>
#include <string>

#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Camera;
struct LightSource;
struct SceneObject;
struct Media;
struct Fog;
struct Rainbow;
struct SkySphere;

struct TracerScene {
    Camera* camera = nullptr;
    int height = 200;
    int width = 200;
    int light_count = 0;
    LightSource* light_list = nullptr;
    SceneObject* object_list = nullptr;  // tested in list order: the last linked first
    double atmosphere_ior = 1.0;
    double atmosphere_dispersion = 1.0;
    double antialias_threshold = 0.3;
    Colour background{1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    Colour ambient_light{1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    Colour iridescence_wavelengths{0.25f, 0.18f, 0.14f, 0.0f, 0.0f};
    Media* atmospheric_media = nullptr;
    Fog* fog_list = nullptr;
    Rainbow* rainbow_list = nullptr;
    SkySphere* sky_sphere = nullptr;
};

inline constexpr int kMaxRenderThreads = 256;

// Quality flag bits.
inline constexpr std::uint32_t kQualityAtmosphere = 0x80;

// A window of the picture, in pixels of the whole frame: columns x0 ≤ x < x1, rows y0 ≤ y < y1.
struct RenderRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RenderOptions {
    int first_column = 0, last_column = 0;  // exclusive ends
    int first_row = 0, last_row = 0;
    // Renders only this window of the frame when set; the picture written is the window's size
    // and its pixels are those of the whole frame's render, antialiasing included.
    bool use_region = false;
    RenderRegion region;
    bool display = true;
    bool verbose = true;
    bool output_to_file = true;
    // Full path of the output picture chosen by the application; empty: the name rule's own.
    std::string output_file_name;
    bool antialias = false;
    int antialias_method = 1;
    double antialias_threshold = 0.3;
    int antialias_depth = 3;
    bool jitter = true;
    double jitter_scale = 1.0;
    bool mosaic_preview = false;
    int preview_start_size = 1;
    int preview_end_size = 1;
    bool output_alpha = false;
    bool gamma_correction = false;
    float display_gamma = 2.2f;
    float gamma_factor = 1.0f / 2.2f;
    std::uint8_t colour_bits = 8;
    int quality = 9;
    std::uint32_t quality_flags = 0xFC;
    int compatibility_version = 350;
    int warning_level = 10;
    int max_trace_level = 5;
    double adc_bailout = 1.0 / 255.0;
    int max_intersections = 64;
    int Number_Of_Waves = 10;  // wave sources of the waves and ripples patterns
    bool radiosity = false;
    // Block sizes of the radiosity pretrace as fractions of the larger image side.
    double radiosity_pretrace_start = 0.08;
    double radiosity_pretrace_end = 0.04;
    bool photons = false;
    // Workers that trace pixels; reset to the number of cores. 1 renders on the render thread
    // alone. The picture does not depend on it.
    int threads = 1;
    int stage = 0;  // the phase fatal errors are reported in
};

extern TracerScene g_scene;
extern RenderOptions g_options;

// Cores of this machine (at least 1).
int available_cores();
// Every option back to its default (threads: every core); clears the stop request.
void reset_render_options();
// Derived values: the render window and the preview sizes.
void settle_render_options();

}  // namespace tracer
