#pragma once
// Which render states a material application has to set: only those that differ from the last
// applied material, or all of them when forced (at the start of every viewport, since another
// window's context may have changed them meanwhile).

#include <cstdint>

#include "engine/scene/material.h"

namespace engine {

enum KMaterialState : std::uint32_t {
    kStateColours = 1u << 0,  // ambient, diffuse, specular, emission, shininess
    kStateBlend = 1u << 1,
    kStateDepthFunction = 1u << 2,
    kStateDepthTest = 1u << 3,
    kStateDepthWrite = 1u << 4,
    kStatePolygonOffset = 1u << 5,
    kStateCulling = 1u << 6,
    kStateLighting = 1u << 7,
    kStateShading = 1u << 8,
    kStateTextureFilter = 1u << 9,
    kStateAnisotropy = 1u << 10,
    kStateAll = (1u << 11) - 1,
};

std::uint32_t material_changes(const KMaterial& last, const KMaterial& next, bool forced);

}  // namespace engine
