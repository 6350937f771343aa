#pragma once
// Finishes: the lighting coefficients of a texture layer. Each is owned by one layer.

#include <cstdint>

namespace tracer {

struct Finish {
    float diffuse = 0.6f;
    float brilliance = 1.0f;
    float specular = 0.0f;
    float roughness_exponent = 20.0f;
    float phong = 0.0f;
    float phong_size = 40.0f;
    float irid = 0.0f;
    float irid_film_thickness = 0.0f;
    float irid_turbulence = 0.0f;
    float caustics_override = -1.0f;
    float ior_override = -1.0f;
    float dispersion_override = 1.0f;
    float refraction_override = 1.0f;
    float reflection_exponent = 1.0f;
    float crand = 0.0f;
    float metallic = 0.0f;
    float ambient[3] = {0.1f, 0.1f, 0.1f};
    float reflection_max[3] = {0.0f, 0.0f, 0.0f};
    float reflection_min[3] = {0.0f, 0.0f, 0.0f};
    float reflection_falloff = 1.0f;
    std::int32_t reflection_type = 0;
    float reflect_metallic = 0.0f;
    std::int32_t conserve_energy = 0;
};

Finish* create_finish();                    // the defaults above
Finish* copy_finish(const Finish* finish);  // null gives null
void destroy_finish(Finish* finish);        // accepts null

}  // namespace tracer
