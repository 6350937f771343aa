#pragma once
// A light source is a scene object that no ray ever hits; the shading reads its fields.

#include <cstdint>

#include "tracer/math/colour.h"
#include "tracer/objects/object.h"

namespace tracer {

inline constexpr int kPointLight = 1;
inline constexpr int kSpotLight = 2;
inline constexpr int kShadowlessLight = 3;

struct LightSource : SceneObject {
    Colour colour{1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    Vector3 direction{0.0, 0.0, 0.0};
    Vector3 centre{0.0, 0.0, 0.0};
    Vector3 points_at{0.0, 0.0, 1.0};
    Vector3 axis1{0.0, 0.0, 1.0};
    Vector3 axis2{0.0, 1.0, 0.0};
    double tightness = 0.0;
    double radius = 0.0;
    double falloff = 0.0;
    LightSource* next_light = nullptr;
    std::uint8_t light_type = kPointLight;
    std::uint8_t area_light = 0;
    int area_size1 = 0;
    int area_size2 = 0;
    int media_attenuation = 0;
    int media_interaction = 1;
    // Marks an area light whose grid the builder made; the samples of a lit point are kept
    // by the worker that shades it.
    Colour** light_grid = nullptr;  // area_size1 rows of area_size2 samples
    // Position in the scene's light list numbering, given by post-processing; the worker's
    // blocker cache is indexed by it (-1: not in a scene, no cache).
    int light_index = -1;
};

// A point light with the defaults above: type 0x25, kind 256, casts no shadow.
LightSource* create_light_source();
// An area light's sample grid: size1 rows of size2 cells ("area light").
Colour** create_light_grid(int size1, int size2);

}  // namespace tracer
