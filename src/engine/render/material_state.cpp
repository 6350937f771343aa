/*
 * Compares the last applied material with the next one field by field and answers a bit set of the
 * render states that must be set again, so the device touches only what changed.
 */
#include "engine/render/material_state.h"

namespace engine {

std::uint32_t material_changes(const KMaterial& last, const KMaterial& next, bool forced) {
    // kStateAll holds the eleven low bits, one per state, so a forced call answers every state
    // whatever the two materials hold.
    if (forced) return kStateAll;
    std::uint32_t changes = 0;
    // Any difference among the five colour fields sets the one colours bit; for example, shininess
    // 10 against 20 with equal colours answers kStateColours alone.
    if (!(last.ambient == next.ambient) || !(last.diffuse == next.diffuse) ||
        !(last.specular == next.specular) || !(last.emission == next.emission) ||
        last.shininess != next.shininess) {
        changes |= kStateColours;
    }
    if (last.blend_source != next.blend_source || last.blend_destination != next.blend_destination)
        changes |= kStateBlend;
    if (last.depth_function != next.depth_function) changes |= kStateDepthFunction;
    if (last.depth_test != next.depth_test) changes |= kStateDepthTest;
    if (last.depth_write != next.depth_write) changes |= kStateDepthWrite;
    if (last.polygon_offset_units != next.polygon_offset_units) changes |= kStatePolygonOffset;
    if (last.face_culling != next.face_culling) changes |= kStateCulling;
    if (last.lighting != next.lighting) changes |= kStateLighting;
    if (last.shading != next.shading) changes |= kStateShading;
    if (last.texture_filter != next.texture_filter) changes |= kStateTextureFilter;
    if (last.anisotropy != next.anisotropy) changes |= kStateAnisotropy;
    return changes;
}

}  // namespace engine
