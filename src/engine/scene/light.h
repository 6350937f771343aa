#pragma once
// A display light of a scene (set up in one of the device's eight GL light slots).

#include <string>

#include "engine/math/colour.h"
#include "engine/math/vector.h"

namespace engine {

enum KLightType : int { kLightPoint = 0, kLightDirectional = 1, kLightSpot = 2 };

struct KLight {
    std::string name;
    int type = kLightPoint;
    KVector position{0, 0, 0};
    KColour diffuse{1, 1, 1, 1};
    KColour specular{0, 0, 1, 1};
    KVector direction{0, 0, 1};
    float spot_cutoff = 40.0f;
    bool enabled = true;
};

}  // namespace engine
