#pragma once
// The values of the scene settings dialog's five panels, with their defaults. The document
// keeps one record for its whole life (only the fog list goes with a contents reset), and the
// scene conversion reads it when a render builds its scene.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/data_exchange.h"

namespace scene {

// "Global Settings".
struct GlobalSettings {
    std::int32_t heightfield_16bit = 0;  // does not reach the render
    float adc_bailout = 0.00392f;        // 0 to 1
    float assumed_gamma = 1.9f;
    std::int32_t max_intersections = 64;
    std::int32_t max_trace_level = 10;
    std::int32_t wave_sources = 10;
    // Packed red-green-blue, red in the low byte.
    std::uint32_t ambient_light = 0xFFFFFF;
    std::uint32_t iridescence_wavelengths = 63u | (45u << 8) | (35u << 16);
    std::uint32_t background = 0;

    bool operator==(const GlobalSettings&) const = default;
};

// One entry of "Fog Options"; the up vector is kept in the order the panel stores it.
struct FogEntry {
    float up_z = 0.0f;  // control 1683
    std::int32_t octaves = 6;
    float up_y = 0.0f;  // control 1682
    float up_x = 0.0f;  // control 1679
    float turbulence_z = 0.0f;
    float turbulence_y = 0.0f;
    float turbulence_x = 0.0f;
    float turbulence_depth = 0.0f;
    float altitude = 5.0f;
    float distance = 10.0f;
    float lambda = 2.0f;
    float offset = 0.0f;
    float omega = 0.5f;
    std::int32_t type = 0;      // 0 "Constant Fog", 1 "Ground Fog"
    std::int32_t transmit = 0;  // 0 to 10000
    std::int32_t filter = 0;    // 0 to 10000
    std::uint32_t colour = 153u | (153u << 8) | (153u << 16);

    bool operator==(const FogEntry&) const = default;
};

// "Radiosity Options"; used only when the render settings ask for radiosity.
struct RadiositySettings {
    float brightness = 3.3f;
    std::int32_t count = 100;
    float distance_maximum = 0.0f;
    float error_bound = 0.4f;
    float gray_threshold = 0.5f;
    float low_error_factor = 0.8f;
    float minimum_reuse = 0.015f;
    std::int32_t nearest_count = 6;
    std::int32_t recursion_limit = 1;

    bool operator==(const RadiositySettings&) const = default;
};

// "Photon Mapping".
struct PhotonSettings {
    float spacing = 0.02f;
    std::int32_t use_photon_mapping = 1;
    float adc_bailout = -1.0f;
    std::string file_name;
    float jitter = 0.4f;
    float max_trace_level = -1.0f;
    std::int32_t count = 0;
    std::int32_t save_load = 0;
    std::int32_t use_files = 0;
    std::int32_t use_spacing = 1;
    std::int32_t media_interaction = 0;

    bool operator==(const PhotonSettings&) const = default;
};

// "Atmospheric Media".
struct AtmosphericMediaSettings {
    std::int32_t enabled = 0;
    std::string media_name;  // a named media of the material system; empty for none

    bool operator==(const AtmosphericMediaSettings&) const = default;
};

// The rainbow and sky sphere materials a render shows, chosen by name in the texture editor.
// Empty: none chosen; a render then shows the materials named "R" and "SS", as scenes made
// before the choice existed always did.
struct EnvironmentChoice {
    std::string rainbow;
    std::string sky_sphere;

    bool operator==(const EnvironmentChoice&) const = default;
};
inline constexpr char kDefaultRainbowName[] = "R";
inline constexpr char kDefaultSkySphereName[] = "SS";

struct SceneSettings {
    GlobalSettings global;
    std::vector<FogEntry> fog;
    RadiositySettings radiosity;
    PhotonSettings photons;
    AtmosphericMediaSettings media;
    EnvironmentChoice environment;

    bool operator==(const SceneSettings&) const = default;
};

// The panels' field tables, in storage order, with the controls and ranges of their pages.
framework::FieldTable global_settings_fields(GlobalSettings& settings);
framework::FieldTable fog_entry_fields(FogEntry& entry);
framework::FieldTable radiosity_settings_fields(RadiositySettings& settings);
framework::FieldTable photon_settings_fields(PhotonSettings& settings);
framework::FieldTable atmospheric_media_fields(AtmosphericMediaSettings& settings);

// The fog types of the combo, in index order.
std::vector<std::string> fog_type_choices();

}  // namespace scene
