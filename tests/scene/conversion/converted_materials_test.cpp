// An item finds the material the material system converted under its name, as a render
// from the modeller does.

#include "scene/conversion/converted_materials.h"

#include <gtest/gtest.h>

#include <functional>

#include "conversion/conversion_fixture.h"
#include "conversion_support.h"
#include "materials/texture_tree_parser.h"
#include "scene/items/geometry_items.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/texture.h"

namespace scene {
namespace {

// Converts a solid "Red" of (255, 51, 0) with the shared parser, then builds a sphere naming it
// and checks it picks up that pigment through `ConvertedMaterials`, calling `BuildTracerObject`
// and then `FinishTracerObject`.
TEST_F(ConversionFixture, ItemsTakeTheMaterialTheParserConverted) {
    materials::MaterialTree tree;
    materials_test::add_solid_material(tree, "Red", 255, 51, 0, false);
    materials::TextureTreeParser& parser = materials::TextureTreeParser::instance();
    parser.ConvertAll(tree);

    auto& sphere = create<EngGenSphere>(ItemType::sphere);
    sphere.material_name = "Red";
    const ConvertedMaterials converted;
    sphere.BuildTracerObject();
    tracer::SceneObject* object = sphere.FinishTracerObject(converted);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->texture, nullptr);
    ASSERT_NE(object->texture->pigment, nullptr);
    // Channels are scaled to 0–1: 255/255 gives 1 and 51/255 gives 0.2.
    EXPECT_FLOAT_EQ(object->texture->pigment->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(object->texture->pigment->colour[1], 0.2f);
    EXPECT_FLOAT_EQ(object->texture->pigment->colour[2], 0.0f);
    // A name the parser never converted yields no texture.
    EXPECT_EQ(converted.GetTexture("Elsewhere"), nullptr);
    // The finished object belongs to the test, so it is destroyed here.
    tracer::destroy_object(object);
    // The parser is a process-wide instance, so its conversions are cleared to keep them out of
    // later tests.
    parser.ClearCaches();
}

}  // namespace
}  // namespace scene

namespace scene {
namespace {

using materials::MaterialTree;
using materials::MaterialTreeItem;

// The top centre of the perspective view looks just above the horizon, into the sky; what the
// scene settings and the materials "SS" and "R" put there shows in that pixel.
TEST_F(ConversionFixture, SkyRainbowMediaAndFogReachTheModellersRender) {
    // Each case names the situation, fills in the tree and the settings, and gives the expected
    // top-centre pixel as `0xRRGGBB`.
    struct Case {
        const char* name;
        std::function<void(MaterialTree&, SceneSettings&)> setup;
        std::uint32_t sky_pixel;
    };
    const Case cases[] = {
        {"nothing: the black background", [](MaterialTree&, SceneSettings&) {}, 0x000000u},
        {"the sky sphere \"SS\"",
         [](MaterialTree& tree, SceneSettings&) {
             MaterialTreeItem* sky = tree.add_material(materials::kSkySphereNode, "SS");
             // A solid blue child makes the sky sphere "SS" paint the sky blue.
             materials_test::add_solid(tree, materials_test::add(tree, sky, 25301), 0, 0, 255);
         },
         0x0000FFu},
        {"the rainbow \"R\" spanning the upper half of all directions",
         [](MaterialTree& tree, SceneSettings&) {
             MaterialTreeItem* bow = materials_test::add(tree, tree.add_material(materials::kRainbowMaterialNode, "R"), 148);
             auto* options = bow->node->panel<materials::CRainbowOptions>();
             options->direction[0] = 0.0f;
             options->direction[1] = 0.0f;
             options->direction[2] = 1.0f;  // straight up in the modeller's world
             options->up[0] = 1.0f;
             options->up[1] = 0.0f;
             options->up[2] = 0.0f;
             options->width = 180.0f;
             options->angle = 90.0f;  // the bow starts at its centre
             options->arc_angle = options->falloff_angle = 360.0f;
             options->jitter = 0.0f;
             options->distance = 0.001f;  // nothing shows through it
             // A single red peg, so the colour the bow returns is red.
             bow->node->panel<materials::CSelectColor>()->ramp.pegs = {materials::CPeg(materials::pack_rgb(255, 0, 0), 0.5f)};
         },
         0xFF0000u},
        {"the sky sphere the settings choose, over \"SS\"",
         [](MaterialTree& tree, SceneSettings& settings) {
             MaterialTreeItem* standard = tree.add_material(materials::kSkySphereNode, "SS");
             materials_test::add_solid(tree, materials_test::add(tree, standard, 25301), 0, 0, 255);
             MaterialTreeItem* chosen = tree.add_material(materials::kSkySphereNode, "Dome");
             materials_test::add_solid(tree, materials_test::add(tree, chosen, 25301), 0, 255, 0);
             // The settings pick "Dome" (green), and the expected pixel shows it wins over the
             // blue "SS".
             settings.environment.sky_sphere = "Dome";
         },
         0x00FF00u},
        {"a chosen sky sphere that names nothing: no sky, \"SS\" or not",
         [](MaterialTree& tree, SceneSettings& settings) {
             MaterialTreeItem* standard = tree.add_material(materials::kSkySphereNode, "SS");
             materials_test::add_solid(tree, materials_test::add(tree, standard, 25301), 0, 0, 255);
             // Naming a sky sphere that does not exist leaves the sky black even though "SS" is
             // present.
             settings.environment.sky_sphere = "Nowhere";
         },
         0x000000u},
        {"atmospheric media named in the settings",
         [](MaterialTree& tree, SceneSettings& settings) {
             MaterialTreeItem* interior = materials_test::add(tree, tree.add_material(materials::kMaterialNode, "Air"), 25685);
             MaterialTreeItem* media = materials_test::add(tree, interior, 25690);
             media->node->name = "glow";
             media->node->panel<materials::CSelectColor>(materials::kEmissionColourKey)->colour =
                 materials::pack_rgb(0, 255, 0);
             // The media is found through its node name "glow" and emits green.
             settings.media.media_name = "glow";
         },
         0x00FF00u},
        {"a constant fog",
         [](MaterialTree&, SceneSettings& settings) {
             FogEntry fog;
             fog.type = 0;
             fog.distance = 10.0f;
             fog.colour = 0x0000FFu;  // red in the low byte
             settings.fog.push_back(fog);
         },
         0xFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialTree tree;
        // The document outlives the loop, so fog, media and environment are reset each pass;
        // otherwise an earlier case's setup would colour later pixels.
        document.settings.fog.clear();
        document.settings.media.media_name.clear();
        document.settings.environment = {};
        c.setup(tree, document.settings);
        materials::TextureTreeParser& parser = materials::TextureTreeParser::instance();
        parser.ConvertAll(tree);
        const ConvertedMaterials converted;
        // `converted` dies at the end of each pass, so `materials` is put back before then to
        // avoid pointing at a destroyed source.
        materials = &converted;
        const RenderResult result = render("Prespective", 40, 30);
        materials = &no_materials;
        ASSERT_FALSE(result.aborted);
        // Within a step or two of rounding through the colour ramp and the gamma.
        const std::uint32_t got = result.at(20, 0);
        for (const int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.sky_pixel >> shift) & 0xFF), 3) << std::hex << got;
        // Clears the shared parser so this case's materials do not reach the next one.
        parser.ClearCaches();
    }
}

}  // namespace
}  // namespace scene
