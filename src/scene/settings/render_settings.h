#pragma once
// The values of the "Render Scene" dialog. One record lives for the whole run, so what the
// user chose stays for the next render; the render's option set-up reads it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/data_exchange.h"

namespace scene {

struct RenderSettings {
    std::int32_t mosaic_start = 64;
    std::int32_t mosaic_stop = 2;
    float antialias_threshold = 1.0f;  // 0 to 1
    float jitter = 1.0f;               // 0 to 1
    std::int32_t mosaic = 0;
    std::int32_t antialiasing = 0;
    std::int32_t sampling_method = 0;  // 0 adaptive, 1 non-adaptive supersampling
    std::int32_t radiosity = 0;
    // 9 until the dialog has been shown; the depth combo's index afterwards.
    std::int32_t antialias_depth = 9;
    std::int32_t height = 240;
    std::int32_t width = 320;
    std::string camera_text;
    std::vector<std::string> camera_names;
    std::string chosen_camera;
};

// Control ids of the dialog.
enum RenderSettingsControl : int {
    kRenderButton = 1025,
    kMosaicStartBox = 1020,
    kMosaicStopBox = 1021,
    kThresholdBox = 1584,
    kJitterBox = 1817,
    kMosaicCheck = 2118,
    kAntialiasingCheck = 1552,
    kSamplingCombo = 1820,
    kRadiosityCheck = 1555,
    kDepthCombo = 1819,
    kHeightBox = 1101,
    kWidthBox = 1813,
    kCameraCombo = 1038,
    kDisplayWhileRenderingCheck = 1828,
    kRaysCombo = 1818,
    kResolutionCombo = 1812,
};

// Largest width or height the dialog accepts.
inline constexpr std::int32_t kMaxRenderSide = 16384;

struct ResolutionPreset {
    const char* text;
    std::int32_t width;
    std::int32_t height;
};

// The "R&esolution:" entries, in combo order; the dialog opens on kDefaultResolutionPreset.
inline constexpr std::array<ResolutionPreset, 7> kResolutionPresets{{
    {"160 x 120", 160, 120},
    {"320 x 200", 320, 200},
    {"320 x240", 320, 240},
    {"512 x 384", 512, 384},
    {"640 x480", 640, 480},
    {"800 x 600", 800, 600},
    {"1024 x 768", 1024, 768},
}};
inline constexpr int kDefaultResolutionPreset = 2;

// The dialog's fields in the order its controls are read; the camera combo's text is read
// apart, as free text.
framework::FieldTable render_settings_fields(RenderSettings& settings);

// The depth combo's entries "1" to "9" and the sampling methods, in index order.
std::vector<std::string> antialias_depth_choices();
std::vector<std::string> sampling_method_choices();

}  // namespace scene
