#pragma once
// Panels of a surface's lighting and of what lies inside and around objects: finish,
// interior, media and rainbow options.

#include <cstdint>

#include "materials/material_panel.h"

namespace materials {

// Dialog 224 " Finish Parameters ".
class CFinishDlg : public PanelOf<CFinishDlg, 224> {
public:
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    float ambient = 0.1f;
    float iridescence_amount = 0.5f;
    float brilliance = 5.7f;
    float crand = 0.4f;
    float diffuse = 0.6f;
    std::int32_t reflection_enabled = 0;
    float metallic_influence = 0.0f;
    std::int32_t iridescence_enabled = 0;
    std::int32_t metallic_enabled = 0;
    float phong = 1.0f;
    float phong_size = 25.0f;
    float reflection = 0.5f;
    float roughness = 0.0f;
    float specular = 0.4f;
    float iridescence_thickness = 1.5f;
    float iridescence_turbulence[3] = {0.1f, 0.1f, 0.1f};
};

// Dialog 142 " Interior Parameters ".
class CInteriorDlg : public PanelOf<CInteriorDlg, 142> {
public:
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    float caustics_power = 1.0f;
    float fade_power = 2.0f;
    std::int32_t fade_enabled = 0;
    std::int32_t caustics_enabled = 0;
    float ior = 1.0f;
    float fade_distance = 10.0f;
    std::int32_t dispersion_samples = 2;
    float dispersion = 7.0f;
};

// Scattering type combo entries, in index order (the media record's type is index + 1).
inline constexpr const char* kScatteringTypeNames[] = {"Isotropic", "mie hazy", "mie murky", "rayleigh",
                                                        "henyey greenstein"};

// Dialog 143 "Media".
class CMediaDlg : public PanelOf<CMediaDlg, 143> {
public:
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    std::int32_t intervals = 10;
    std::int32_t samples_min = 1;
    std::int32_t samples_max = 1;
    float confidence = 0.9f;
    float variance = 0.007f;
    float ratio = 0.9f;
    float eccentricity = 0.0f;
    float extinction = 1.0f;
    std::int32_t extinction_enabled = 0;
    std::int32_t scattering_enabled = 0;
    std::int32_t scattering_type = 0;
};

// Dialog 149 "Rainbow Options". The stored order (falloff angle, arc angle, direction,
// distance, falloff width, jitter, right, up, width, angle) is not the member order.
class CRainbowOptions : public PanelOf<CRainbowOptions, 149> {
public:
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    float falloff_angle = 42.5f;
    float arc_angle = 42.5f;
    float distance = 10000000.0f;
    float falloff_width = 0.0f;
    float jitter = 0.01f;
    float right[3] = {1.0f, 0.0f, 0.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float width = 5.0f;
    float angle = 42.5f;
    float direction[3] = {-0.2f, -0.2f, 1.0f};
};

}  // namespace materials
