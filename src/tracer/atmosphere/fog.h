#pragma once
// Fog: colour blended in with distance along rays outside all objects. Fogs form a list
// linked through next.

#include <cstdint>

#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace tracer {

struct TurbulenceWarp;

inline constexpr int kConstantFog = 1;
inline constexpr int kGroundFog = 2;

struct Fog {
    std::int32_t fog_type = kConstantFog;
    double distance = 0.0;  // |distance| <= 1e-10: the fog is ignored
    double fog_alt = 0.0;
    double fog_offset = 0.0;
    Colour colour;
    Vector3 up{0.0, 1.0, 0.0};
    TurbulenceWarp* turbulence = nullptr;  // amount, octaves, lambda, omega; none for a smooth fog
    float turb_depth = 0.5f;
    Fog* next = nullptr;
};

Fog* create_fog();               // the defaults above
Fog* copy_fog(const Fog* fog);   // one record with its turbulence; next left empty; null gives null
void destroy_fog(Fog* fog);      // one record; accepts null
void destroy_fogs(Fog* list);    // the whole list; accepts null

}  // namespace tracer
