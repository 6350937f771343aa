// Light items become tracer lights: colour times power, position from the entity (a spot
// light's from its glyph's two boxes), shadow, photon and area-light settings.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "conversion/conversion_fixture.h"
#include "engine/scene/entity.h"
#include "scene/items/light_items.h"
#include "tracer/lights/light_source.h"

namespace scene {
namespace {

// Every converted light is kept in owned and destroyed by the fixture's destructor. Tests can
// therefore hold raw pointers until the test ends.
class LightConversionTest : public ConversionFixture {
protected:
    // Builds and finishes the light; the test owns it afterwards.
    tracer::LightSource* convert(EngGenItem& item) {
        item.BuildTracerObject();
        // The cast relies on light items handing over a LightSource.
        auto* light = static_cast<tracer::LightSource*>(item.FinishTracerObject(no_materials));
        owned.push_back(light);
        return light;
    }
    ~LightConversionTest() override {
        for (auto* light : owned) tracer::destroy_object(light);
    }
    std::vector<tracer::LightSource*> owned;
};

TEST_F(LightConversionTest, ColourIsTheBytesOver255TimesPower) {
    struct Case {
        std::uint32_t red, green, blue;
        float power;
    };
    // In the second case, red is 255/255 × 2 = 2.0, so channels above 1 are expected unclamped.
    // Blue is 51/255 × 2 = 0.4.
    for (const Case c : {Case{100, 100, 100, 1.0f}, Case{255, 0, 51, 2.0f}, Case{10, 20, 30, 0.5f}}) {
        auto& item = create<EngGenPointLight>(ItemType::point_light);
        item.light.colour = pack_rgb(c.red, c.green, c.blue);
        item.light.power = c.power;
        const tracer::LightSource* light = convert(item);
        EXPECT_FLOAT_EQ(light->colour.red, float(c.red) / 255.0f * c.power);
        EXPECT_FLOAT_EQ(light->colour.green, float(c.green) / 255.0f * c.power);
        EXPECT_FLOAT_EQ(light->colour.blue, float(c.blue) / 255.0f * c.power);
        // The filter and transmit channels are zero for every colour.
        EXPECT_EQ(light->colour.filter, 0.0f);
        EXPECT_EQ(light->colour.transmit, 0.0f);
    }
}

TEST_F(LightConversionTest, DefaultPointLightIsGrey100Over255AtItsTranslation) {
    auto& item = create<EngGenPointLight>(ItemType::point_light);
    item.entity()->transforms().push(engine::KMatrix::translation(4, 5, 6));
    const tracer::LightSource* light = convert(item);
    EXPECT_FLOAT_EQ(light->colour.red, 100.0f / 255.0f);
    EXPECT_FLOAT_EQ(light->colour.blue, 100.0f / 255.0f);
    // The centre is the entity's translation.
    EXPECT_EQ(light->centre, (tracer::Vector3{4, 5, 6}));
    EXPECT_EQ(light->light_type, tracer::kPointLight);
    // The default light interacts with media and is not attenuated.
    EXPECT_EQ(light->media_interaction, 1);
    EXPECT_EQ(light->media_attenuation, 0);
    // Direction: points-at keeps the record's (0, 0, 1); from (4, 5, 6) that is (-4, -5, -5).
    const double n = std::sqrt(16.0 + 25.0 + 25.0);
    EXPECT_NEAR(light->direction.x, -4.0 / n, 1e-12);
    EXPECT_NEAR(light->direction.y, -5.0 / n, 1e-12);
    EXPECT_NEAR(light->direction.z, -5.0 / n, 1e-12);
}

TEST_F(LightConversionTest, NoShadowGivesType3ForPointAndSpotLights) {
    struct Case {
        ItemType type;
        int casts_shadow;
        int light_type;
    };
    // With casts_shadow 0, both point and spot lights take the shadowless type. Creating items
    // through document.create_item lets one loop cover both item types.
    const Case cases[] = {
        {ItemType::point_light, 1, tracer::kPointLight},
        {ItemType::point_light, 0, tracer::kShadowlessLight},
        {ItemType::spot_light, 1, tracer::kSpotLight},
        {ItemType::spot_light, 0, tracer::kShadowlessLight},
    };
    for (const Case& c : cases) {
        EngGenItem* item = document.create_item(c.type);
        item->casts_shadow = c.casts_shadow;
        EXPECT_EQ(convert(*item)->light_type, c.light_type) << int(c.type) << " " << c.casts_shadow;
    }
}

TEST_F(LightConversionTest, SpotLightReadsItsBoxesAndAngles) {
    auto& item = create<EngGenSpotLight>(ItemType::spot_light);
    // The first two numbers are angles in degrees, which become the cosines radius and falloff.
    // The third is tightness, taken as it is.
    item.spot = {30.0f, 45.0f, 7.0f};
    // The glyph's boxes start at z = 0.5 (source, scaled 0.1) and z = -0.5 (target, scaled
    // 0.2); each moves alone. A matrix pushed last acts first, inside the box's scale.
    item.glyph().source_box().transforms().push(engine::KMatrix::translation(0, 0, 2));
    item.glyph().target_box().transforms().push(engine::KMatrix::translation(3, 0, 0));
    const tracer::LightSource* light = convert(item);
    EXPECT_NEAR(light->centre.x, 0.0, 1e-6);
    // The z translation of 2 is scaled by 0.1, which gives 0.5 + 0.2 = 0.7.
    EXPECT_NEAR(light->centre.z, 0.5 + 0.1 * 2.0, 1e-6);
    // The x translation of 3 is scaled by 0.2, which gives 0.6. z stays at the box's -0.5.
    EXPECT_NEAR(light->points_at.x, 0.2 * 3.0, 1e-6);
    EXPECT_NEAR(light->points_at.z, -0.5, 1e-6);
    // direction is the unit vector from centre to points_at. Only its x and z components are
    // checked.
    const tracer::Vector3 d = light->points_at - light->centre;
    EXPECT_NEAR(light->direction.x, d.x / tracer::length(d), 1e-9);
    EXPECT_NEAR(light->direction.z, d.z / tracer::length(d), 1e-9);
    // cos 30° ≈ 0.866 and cos 45° ≈ 0.707.
    EXPECT_NEAR(light->radius, std::cos(30.0 * std::numbers::pi / 180.0), 1e-12);
    EXPECT_NEAR(light->falloff, std::cos(45.0 * std::numbers::pi / 180.0), 1e-12);
    EXPECT_DOUBLE_EQ(light->tightness, 7.0);
}

TEST_F(LightConversionTest, PhotonFlagsAlwaysSayOneOfEachPair) {
    using namespace tracer;
    struct Case {
        int refraction, reflection;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, kPhotonRefractionOffFlag | kPhotonReflectionOffFlag},
        {1, 0, kPhotonRefractionOnFlag | kPhotonReflectionOffFlag},
        {0, 1, kPhotonRefractionOffFlag | kPhotonReflectionOnFlag},
        {1, 1, kPhotonRefractionOnFlag | kPhotonReflectionOnFlag},
    };
    // The mask restricts the comparison to the two on/off pairs, so other flag bits do not matter.
    // For lights, each pair carries exactly one flag in every combination.
    const std::uint32_t all =
        kPhotonRefractionOnFlag | kPhotonRefractionOffFlag | kPhotonReflectionOnFlag | kPhotonReflectionOffFlag;
    for (const Case& c : cases) {
        auto& item = create<EngGenPointLight>(ItemType::point_light);
        item.photon_refraction = c.refraction;
        item.photon_reflection = c.reflection;
        EXPECT_EQ(convert(item)->flags & all, c.expected);
    }
}

TEST_F(LightConversionTest, AreaLightTakesAxesAndAGridOfSamples) {
    auto& item = create<EngGenPointLight>(ItemType::point_light);
    item.area.enabled = 1;
    item.area.samples_1 = 3;
    item.area.samples_2 = 5;
    item.area.axis_1 = {2, 0, 0};
    item.area.axis_2 = {0, 0, 0.5f};
    const tracer::LightSource* light = convert(item);
    // The axes are copied as given, the sample counts 3 and 5 become the grid sizes, and a grid is
    // allocated.
    EXPECT_EQ(light->area_light, 1);
    EXPECT_EQ(light->area_size1, 3);
    EXPECT_EQ(light->area_size2, 5);
    EXPECT_EQ(light->axis1, (tracer::Vector3{2, 0, 0}));
    EXPECT_EQ(light->axis2, (tracer::Vector3{0, 0, 0.5}));
    ASSERT_NE(light->light_grid, nullptr);
}

TEST_F(LightConversionTest, LightWithoutAreaHasNoGrid) {
    auto& item = create<EngGenPointLight>(ItemType::point_light);
    const tracer::LightSource* light = convert(item);
    // Without the area flag, no grid is allocated.
    EXPECT_EQ(light->area_light, 0);
    EXPECT_EQ(light->light_grid, nullptr);
}

}  // namespace
}  // namespace scene
