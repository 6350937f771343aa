#pragma once
// Display materials: named, shared through the engine's material registry by every entity that
// uses the name, so the state applier can skip state that did not change between entities.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/colour.h"
#include "engine/math/matrix.h"

namespace engine {

// Blend factor codes; any other code means one.
enum KBlendFactor : int {
    kBlendOne = 0,
    kBlendZero = 1,
    kBlendDestinationColour = 2,
    kBlendSourceColour = 3,
    kBlendOneMinusDestinationColour = 4,
    kBlendOneMinusSourceColour = 5,
    kBlendDestinationAlpha = 6,
    kBlendSourceAlpha = 7,
    kBlendOneMinusDestinationAlpha = 8,
    kBlendOneMinusSourceAlpha = 9,
};

// Compare codes; any other code (1 among them) means always.
enum KCompare : int {
    kCompareNever = 0,
    kCompareLess = 2,
    kCompareLessEqual = 3,
    kCompareEqual = 4,
    kCompareNotEqual = 5,
    kCompareGreaterEqual = 6,
    kCompareGreater = 7,
};

// Face culling: 1 off, 2 cull back faces with counter-clockwise front, 3 with clockwise front.
enum KCullMode : int { kCullOff = 1, kCullCounterClockwise = 2, kCullClockwise = 3 };

// One texture unit's state. No built-in material has layers.
struct KTextureLayer {
    std::string texture_name;
    int environment_mode = 0;
    int coordinate_generation = 0;
    KMatrix matrix;
};

struct KMaterial {
    std::string name;
    KColour ambient{1, 1, 1, 1};
    KColour diffuse{1, 1, 1, 1};
    KColour specular{0, 0, 0, 1};
    KColour emission{0, 0, 0, 1};
    float shininess = 0.0f;
    int blend_source = kBlendOne;
    int blend_destination = kBlendZero;
    std::uint8_t depth_test = 1;
    std::uint8_t depth_write = 1;
    int depth_function = kCompareLessEqual;
    std::int16_t polygon_offset_units = 0;  // 0 = off
    int face_culling = kCullOff;
    std::uint8_t lighting = 1;  // 0 draws unlit
    int shading = 1;            // 0 flat, else smooth
    int texture_filter = 1;
    int anisotropy = 1;
    std::vector<KTextureLayer> texture_layers;

    // Any blend pair other than (one, zero) makes the entities that use it transparent.
    bool transparent() const {
        return blend_source != kBlendOne || blend_destination != kBlendZero;
    }
};

}  // namespace engine
