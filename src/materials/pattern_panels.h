#pragma once
// Panels that shape where a pattern is evaluated and which pattern it is: transformation,
// noise modifiers, warps, the noise and block patterns, map entry positions and bitmaps.

#include <cstdint>
#include <string>

#include "materials/material_panel.h"

namespace materials {

// Dialog 227 "Transformation".
class CTransformation : public PanelOf<CTransformation, 227> {
public:
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    float rotation[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float translation[3] = {0.0f, 0.0f, 0.0f};
};

// Wave type combo entries, in index order.
inline constexpr const char* kWaveTypeNames[] = {"ramp", "triangle", "sin", "Scallop", "cubic", "poly"};

// Dialog 226 "Noise modifiers".
class CNoiseModifier : public PanelOf<CNoiseModifier, 226> {
public:
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    std::int32_t uniform = 0;
    float uniform_turbulence = 0.0f;
    float turbulence[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t wave_type = 0;
    std::int32_t octaves = 6;
    float phase = 0.0f;
    float omega = 0.5f;
    float lambda = 2.0f;
    float frequency = 1.0f;
    float exponent = 1.0f;
};

// Dialog 229 "Warp": black hole, repeat and turbulence warps, each switched by its check box.
class CWarpDlg : public PanelOf<CWarpDlg, 229> {
public:
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    float black_hole_repeat[3] = {0.0f, 0.0f, 0.0f};
    float black_hole_turbulence[3] = {0.0f, 0.0f, 0.0f};
    float black_hole_centre[3] = {0.0f, 0.0f, 0.0f};
    float repeat_flip[3] = {0.0f, 0.0f, 0.0f};
    float repeat_offset[3] = {0.0f, 0.0f, 0.0f};
    float repeat_repeat[3] = {0.0f, 0.0f, 0.0f};
    float turbulence[3] = {0.0f, 0.0f, 0.0f};
    float black_hole_strength = 0.0f;
    std::int32_t octaves = 0;
    float omega = 0.0f;
    float black_hole_radius = 0.0f;
    float lambda = 0.0f;
    std::int32_t turbulence_warp = 0;
    std::int32_t repeat_warp = 0;
    std::int32_t black_hole_inverse = 0;
    std::int32_t black_hole_warp = 0;
    float black_hole_falloff = 0.0f;
};

// Pattern type combo entries of the noise pattern, in index order.
inline constexpr const char* kNoisePatternNames[] = {
    "agate",  "bozo",    "crackle", "gradient", "granite", "leopord", "mandel",   "marble",
    "onion",  "radial",  "spiral1", "spiral2",  "spotted", "wood",    "bump",     "ripple",
    "dents",  "waves",   "wrinkles", "quilted", "boxed",   "cylindrical", "planar", "spherical"};

// Dialog 233 " Noise Pattern ".
class CNoisePattern : public PanelOf<CNoisePattern, 233> {
public:
    static constexpr int kPatternTypeControl = 1632;
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    std::int32_t pattern_type = 6;  // "mandel"
    float bump_depth = 0.0f;
    float agate_turbulence = 0.0f;
    std::int32_t gradient[3] = {0, 0, 0};
    std::int32_t mandel_iterations = 50;
    std::int32_t number_of_arms = 1;
    float quilted_control0 = 0.0f;
    float quilted_control1 = 0.0f;
};

// Dialog 221 "blockpattern". Its values are not kept in a library: a loaded block pattern has
// the defaults.
class CBlockPattern : public PanelOf<CBlockPattern, 221> {
public:
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    std::int32_t block_type = 0;  // "checker", "hexagon", "bricks"
    float brick_size = 0.0f;
    float brick_x = 1.0f;
    float brick_y = 0.6f;
    float brick_z = 3.0f;
    float mortar = 0.06f;
};

// Dialog 228: the position of an entry in its map.
class CMapEntry : public PanelOf<CMapEntry, 228> {
public:
    static constexpr int kValueControl = 1127;
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;

    double value = 0.0;
};

// Dialog 220 "Bitmap modifiers": the BMP file of an image map, bump map or material map.
class CBitmapModifier : public PanelOf<CBitmapModifier, 220> {
public:
    static constexpr int kFileNameControl = 1142;
    static constexpr int kBrowseButton = 1727;
    static const framework::ArchiveClass& static_class();
    framework::FieldTable fields() override;
    void serialize(framework::Archive& archive) override;
    // The "..." button: an open-file choice; a confirmed path replaces the file name.
    // Answers whether the name changed.
    bool choose_file();

    std::string file_name;
    std::int32_t map_type = 0;       // "planer", "spherical", "cylindrical", "toroidal", "parametric"
    std::int32_t interpolation = 0;  // "none", "bilinear", "normalized distance"
    std::int32_t once = 0;
    std::int32_t use_index = 0;
};

}  // namespace materials
