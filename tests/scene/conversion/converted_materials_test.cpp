// An item finds the material the material system converted under its name, as a render
// from the modeller does.

#include "scene/conversion/converted_materials.h"

#include <gtest/gtest.h>

#include "conversion/conversion_fixture.h"
#include "conversion_support.h"
#include "materials/texture_tree_parser.h"
#include "scene/items/geometry_items.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/texture.h"

namespace scene {
namespace {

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
    EXPECT_FLOAT_EQ(object->texture->pigment->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(object->texture->pigment->colour[1], 0.2f);
    EXPECT_FLOAT_EQ(object->texture->pigment->colour[2], 0.0f);
    EXPECT_EQ(converted.GetTexture("Elsewhere"), nullptr);
    tracer::destroy_object(object);
    parser.ClearCaches();
}

}  // namespace
}  // namespace scene
