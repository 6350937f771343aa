#pragma once
// What lies inside a closed object: refraction, dispersion, fake caustics, fading, media.

#include <cstdint>

#include "tracer/math/transform.h"

namespace tracer {

struct Media;
struct SceneObject;

struct Interior {
    std::int32_t references = 1;
    std::int32_t hollow = 0;
    std::int32_t dispersion_samples = 7;
    float ior = 0.0f;  // 0 = not set
    float dispersion = 1.0f;
    float caustics = 0.0f;
    float refraction_scale = 1.0f;
    float fade_distance = 0.0f;
    float fade_power = 0.0f;
    float fade_colour[3] = {0.0f, 0.0f, 0.0f};
    Media* media = nullptr;
};

Interior* create_interior();
Interior* copy_interior(const Interior* interior);      // field copy; null gives null
Interior* reference_interior(Interior* interior);       // one more reference; accepts null
void release_interior(Interior* interior);              // frees at zero; accepts null
void transform_interior(Interior* interior, const Transform& transform);

// Fade factors per channel for light that travelled depth inside the interior, multiplied by
// scale: exponential for a fade power of 1000 or more, else the power falloff.
void interior_fade(const Interior& interior, double depth, double scale, double out[3]);

// Completes an object's interior before rendering: hollow flag, finish overrides and the
// atmosphere's IOR for interiors that set none.
void post_process_interior(SceneObject* object);

}  // namespace tracer
