#pragma once
// Scratch of the surface shading, reused for the whole render so that no hit allocates.

#include <vector>

#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Texture;

inline constexpr int kMaxTextureLayers = 100;
inline constexpr int kMaxNestedTextures = 100;

struct LightCacheEntry {
    bool cached = false;
    Colour colour;
};

// One level of the weight-list stack: the textures of a hit with their weights, and the
// shadow-test results of every light for that hit.
struct WeightLevel {
    std::vector<const Texture*> textures;
    std::vector<double> weights;
    std::vector<LightCacheEntry> light_cache;
};

// Per-layer results of one shade_layers call.
struct TextureScratch {
    TextureScratch* next = nullptr;  // free list
    double weight[kMaxTextureLayers];
    Vector3 normal[kMaxTextureLayers];
    Colour reflection[kMaxTextureLayers];
    float reflection_exponent[kMaxTextureLayers];
};

struct ShadingState {
    std::vector<WeightLevel> levels;
    int level = -1;
    TextureScratch* scratch_free = nullptr;
    const Texture* nested[kMaxNestedTextures + 1] = {};
    int nested_count = 0;
    int dispersion_samples = 0;  // of the refraction being traced; 0 = none
    int dispersion_index = 0;    // sample of the running fan; 0 = no fan
    long reflected_rays = 0;
    long refracted_rays = 0;
    bool pretrace_running = false;  // dispersion fans are not traced during the pretrace
    int radiosity_depth = 0;
};

}  // namespace tracer
