#pragma once
// Material records: the pattern header shared by textures, pigments, normal records and
// densities; pigments; textures (layers of pigment, normal and finish, or combinations of
// other textures); finishes. All are reference counted.

#include <cstdint>

#include "tracer/math/colour.h"
#include "tracer/math/transform.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Warp;
struct BlendMap;
struct TNormal;
struct Intersection;

// Special pattern kinds; 5 and up are the pattern kinds of the pattern functions.
inline constexpr int kNoPattern = 0;
inline constexpr int kPlainPattern = 1;
inline constexpr int kAveragePattern = 2;
inline constexpr int kUVMapPattern = 3;
inline constexpr int kBitmapPattern = 4;

// PatternHeader flags.
inline constexpr std::uint16_t kHasFilterFlag = 0x01;
inline constexpr std::uint16_t kPostDoneFlag = 0x04;
inline constexpr std::uint16_t kDontScaleBumpsFlag = 0x08;

// Per-kind pattern parameters.
struct PatternData {
    Vector3 vector;
};

struct PatternHeader {
    std::uint16_t type = 0;
    std::uint16_t wave_type = 0;
    std::uint16_t flags = 0;
    std::int32_t references = 1;
    float frequency = 1.0f;
    float phase = 0.0f;
    float exponent = 1.0f;
    Warp* warps = nullptr;
    BlendMap* blend_map = nullptr;
    PatternData vals;
};

struct Pigment : PatternHeader {
    Pigment* next = nullptr;
    Colour colour;
};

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

struct Texture : PatternHeader {
    Texture* next = nullptr;           // next layer
    Texture* next_material = nullptr;  // next texture of a material list
    Pigment* pigment = nullptr;
    TNormal* normal = nullptr;
    Finish* finish = nullptr;
    Texture* materials = nullptr;
    int material_count = 0;
};

Texture* create_texture();  // kind plain, no links
Texture* copy_texture(const Texture* texture);  // deep; null gives null
void destroy_texture(Texture* texture);         // drops a reference; accepts null

Pigment* create_pigment();  // kind none, colour black
Pigment* copy_pigment(const Pigment* pigment);
void destroy_pigment(Pigment* pigment);

Finish* create_finish();  // the defaults above
Finish* copy_finish(const Finish* finish);

// The completion pass run over every texture before a render.
bool post_pigment(Pigment* pigment);
void post_textures(Texture* texture);
bool texture_is_opaque(const Texture* texture);

// The texture of objects given no material: black pigment of kind none, default finish.
Texture* create_default_texture();

}  // namespace tracer
