/*
 * Tests material_changes, which returns a bitmask of the render states that must be set again when
 * moving from one material to the next. Forcing asks for every state.
 */
#include "engine/render/material_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace engine {
namespace {

// A default material against itself gives kStateAll when forced and 0 otherwise, so forcing wins
// over equality.
TEST(MaterialChanges, ForcedSetsEverythingAndTheSameMaterialNothing) {
    const KMaterial material;
    EXPECT_EQ(material_changes(material, material, true), std::uint32_t(kStateAll));
    EXPECT_EQ(material_changes(material, material, false), 0u);
}

// Each row changes one field from the defaults and names the only bit expected. Ambient and
// shininess both map to kStateColours, and a new name alone gives 0, so the name plays no part in
// the comparison.
TEST(MaterialChanges, EachDifferingFieldSetsOnlyItsState) {
    const struct {
        const char* what;
        std::function<void(KMaterial&)> change;
        std::uint32_t state;
    } cases[] = {
        {"ambient",
         [](KMaterial& m) {
             m.ambient = {1, 1, 0, 1};
         },
         kStateColours},
        {"shininess", [](KMaterial& m) { m.shininess = 20; }, kStateColours},
        {"blend destination", [](KMaterial& m) { m.blend_destination = kBlendOneMinusSourceAlpha; },
         kStateBlend},
        {"depth function", [](KMaterial& m) { m.depth_function = kCompareLess; },
         kStateDepthFunction},
        {"depth test", [](KMaterial& m) { m.depth_test = 0; }, kStateDepthTest},
        {"depth write", [](KMaterial& m) { m.depth_write = 0; }, kStateDepthWrite},
        {"polygon offset", [](KMaterial& m) { m.polygon_offset_units = 2; }, kStatePolygonOffset},
        {"culling", [](KMaterial& m) { m.face_culling = kCullClockwise; }, kStateCulling},
        {"lighting", [](KMaterial& m) { m.lighting = 0; }, kStateLighting},
        {"shading", [](KMaterial& m) { m.shading = 0; }, kStateShading},
        {"texture filter", [](KMaterial& m) { m.texture_filter = 0; }, kStateTextureFilter},
        {"anisotropy", [](KMaterial& m) { m.anisotropy = 4; }, kStateAnisotropy},
        {"name alone", [](KMaterial& m) { m.name = "Other"; }, 0},
    };
    // last keeps the defaults and next is rebuilt for every row, so exactly one field differs at a
    // time.
    const KMaterial last;
    for (const auto& k : cases) {
        KMaterial next;
        k.change(next);
        EXPECT_EQ(material_changes(last, next, false), k.state) << k.what;
    }
}

}  // namespace
}  // namespace engine
