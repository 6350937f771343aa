#pragma once
// Textures: layers of pigment, normal perturbation and finish, or combinations of other
// textures (averages, u/v mapping, material maps and pattern-blended texture maps). All
// material records are reference counted.

#include "tracer/materials/blend_map.h"
#include "tracer/materials/finish.h"
#include "tracer/materials/normal.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/pigment.h"
#include "tracer/math/transform.h"

namespace tracer {

struct Texture : PatternHeader {
    Texture* next = nullptr;           // next layer of a plain texture
    Texture* next_material = nullptr;  // next texture of a material list
    Pigment* pigment = nullptr;
    TNormal* normal = nullptr;
    Finish* finish = nullptr;
    Texture* materials = nullptr;  // material map: first texture of the list
    int material_count = 0;
};

Texture* create_texture();  // kind plain, no links
// Deep: every layer with its pigment chain, normal, own finish, the material list; the blend
// map is shared. Null gives null.
Texture* copy_texture(const Texture* texture);
// Drops a reference; the last one frees the layers and what they hold. Accepts null.
void destroy_texture(Texture* texture);

// The completion pass run over every texture before a render.
void post_textures(Texture* texture);
bool texture_is_opaque(const Texture* texture);

// Applies the transform to every layer's pigment and normal of a plain texture, or to the
// texture's own pattern otherwise.
void transform_texture(Texture* texture, const Transform& transform);

// The texture of objects given no material: black pigment of kind none, default finish.
Texture* create_default_texture();

}  // namespace tracer
