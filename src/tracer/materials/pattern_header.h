#pragma once
// The head shared by textures, pigments, normal records and densities: which pattern the record
// follows, how its value is shaped into a wave, the warps applied to the point first, the blend
// map the value selects from, and the per-kind pattern parameters.

#include <cstdint>

#include "tracer/math/transform.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Warp;
struct BlendMap;
struct Pigment;
struct SceneObject;
struct Image;

// Special kinds; 5 and up are the pattern kinds evaluated by Evaluate_TPat.
inline constexpr int kNoPattern = 0;
inline constexpr int kPlainPattern = 1;
inline constexpr int kAveragePattern = 2;
inline constexpr int kUVMapPattern = 3;
inline constexpr int kBitmapPattern = 4;  // image map, material map or bump map

// Pattern kinds, listed once.
inline constexpr int kWavesPattern = 5;
inline constexpr int kRipplesPattern = 6;
inline constexpr int kWrinklesPattern = 7;
inline constexpr int kBumpsPattern = 8;
inline constexpr int kQuiltedPattern = 9;
inline constexpr int kFacetsPattern = 10;  // a normal form only, no pattern value
inline constexpr int kDentsPattern = 11;
inline constexpr int kCheckerPattern = 12;
inline constexpr int kObjectPattern = 13;
inline constexpr int kBrickPattern = 14;
inline constexpr int kHexagonPattern = 15;
inline constexpr int kBozoPattern = 16;
inline constexpr int kCellsPattern = 17;
inline constexpr int kMarblePattern = 18;
inline constexpr int kWoodPattern = 19;
inline constexpr int kSpottedPattern = 20;
inline constexpr int kAgatePattern = 21;
inline constexpr int kGranitePattern = 22;
inline constexpr int kGradientPattern = 23;
inline constexpr int kOnionPattern = 24;
inline constexpr int kLeopardPattern = 25;
inline constexpr int kJuliaPattern = 26;
inline constexpr int kJulia3Pattern = 27;
inline constexpr int kJulia4Pattern = 28;
inline constexpr int kJuliaXPattern = 29;
inline constexpr int kMandelPattern = 30;
inline constexpr int kMandel3Pattern = 31;
inline constexpr int kMandel4Pattern = 32;
inline constexpr int kMandelXPattern = 33;
inline constexpr int kMagnet1MPattern = 34;
inline constexpr int kMagnet1JPattern = 35;
inline constexpr int kMagnet2MPattern = 36;
inline constexpr int kMagnet2JPattern = 37;
inline constexpr int kRadialPattern = 38;
inline constexpr int kCracklePattern = 39;
inline constexpr int kSpiral1Pattern = 40;
inline constexpr int kSpiral2Pattern = 41;
inline constexpr int kPlanarPattern = 42;
inline constexpr int kSphericalPattern = 43;
inline constexpr int kBoxedPattern = 44;
inline constexpr int kCylindricalPattern = 45;
inline constexpr int kSlopePattern = 47;
inline constexpr int kPigmentPattern = 48;
inline constexpr int kImagePattern = 49;

// Wave types.
inline constexpr int kRampWave = 0;
inline constexpr int kSineWave = 1;
inline constexpr int kTriangleWave = 2;
inline constexpr int kScallopWave = 3;
inline constexpr int kCubicWave = 4;
inline constexpr int kPolyWave = 5;

// PatternHeader flags.
inline constexpr std::uint16_t kHasFilterFlag = 0x01;
inline constexpr std::uint16_t kPostDoneFlag = 0x04;
inline constexpr std::uint16_t kDontScaleBumpsFlag = 0x08;  // keep the normal length through warps
// Noise generator (1 to 3) in bits 0x10 and 0x20; 0 means the default generator 2.
inline constexpr std::uint16_t kNoiseGeneratorMask = 0x30;
inline constexpr int kNoiseGeneratorShift = 4;

struct BrickData {
    Vector3 size;  // (x, y, z) of one brick with its joint
    double mortar = 0.0;
};

struct FractalData {
    double julia[2] = {0.0, 0.0};  // the fixed parameter of the julia and magnet-julia kinds
    std::uint16_t max_iterations = 0;
    std::uint16_t interior_type = 0;
    std::uint16_t exterior_type = 0;
    double exterior_factor = 0.0;
    double interior_factor = 0.0;
    std::int32_t exponent = 0;  // general-exponent variants
};

inline constexpr int kCrackleCacheSize = 125;              // the 5 × 5 × 5 cells around the point
inline constexpr std::int32_t kNoCrackleCell = 0x8000000;  // no cell hashes to this

struct CrackleData {
    Vector3 form;  // weights of the nearest, second and third distances
    double metric = 0.0;
    double offset = 0.0;
    std::uint16_t solid = 0;
    // Feature points of the cells around the last cell evaluated ("crackle cache", 125 points);
    // refilled when a point falls into another cell. Owned by the record.
    Vector3* cache = nullptr;
    mutable std::int32_t cached_hash = kNoCrackleCell;
    mutable long long cached_cell[3] = {0, 0, 0};
};

struct SlopeData {
    Vector3 direction;           // zero: the normal's y component is the slope
    Vector3 altitude_direction;  // height measured along it
    double altitude_low = 0.0;
    double altitude_high = 0.0;
    double altitude_weight = 0.0;  // 0 slope only, 1 altitude only
};

// Per-kind pattern parameters. Every kind reads only its own fields; pointers are owned by the
// record and released with it.
struct PatternData {
    Vector3 gradient;
    float agate_turbulence = 0.0f;
    float control0 = 0.0f;
    float control1 = 0.0f;
    std::int16_t arms = 0;
    BrickData brick;
    FractalData fractal;
    CrackleData crackle;
    SlopeData slope;
    Image* image = nullptr;         // kind 4 and the image pattern
    Pigment* pigment = nullptr;     // pigment pattern
    SceneObject* object = nullptr;  // object pattern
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

// Copies every header field of source into copy, giving the copy its own warps, crackle cache,
// image reference, sub-pigment and object, and one more reference to the blend map. The
// reference count of copy is left as it was.
void copy_tpattern(PatternHeader& copy, const PatternHeader& source);
// Releases what the header owns (warps, blend map, pattern parameters); the record itself stays.
void destroy_tpattern(PatternHeader& header);

// Composes the transform into the transform warp at the head of the warp list, putting a new
// one there when the list is empty or starts with another warp.
void transform_tpattern(PatternHeader* header, const Transform& transform);

// Makes the header a crackle pattern with the standard form (−1, 1, 0), metric 2, offset 0,
// not solid, and its own empty cache.
void make_crackle_pattern(PatternHeader* header);

// The noise generator a record asks for: 1 to 3.
inline int noise_generator(const PatternHeader* header) {
    const int g =
        header != nullptr ? (header->flags & kNoiseGeneratorMask) >> kNoiseGeneratorShift : 0;
    return g == 0 ? 2 : g;
}

}  // namespace tracer
