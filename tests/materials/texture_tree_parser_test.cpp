// Conversion of material trees into tracer records: the records hold the panels' values as
// the conversion rules give them, and a sphere wearing a converted material renders the
// colours worked out here by hand.

#include "materials/texture_tree_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "conversion_support.h"
#include "framework/messages.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/core/memory.h"
#include "tracer/images/image.h"
#include "tracer/interior/interior.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/texture.h"
#include "tracer/materials/warps.h"
#include "tracer/media/media.h"

namespace materials {
namespace {

using namespace materials_test;
using tracer::Colour;
using tracer::Vector3;

// Every test starts and ends with the same live tracer blocks: the parser's caches and the
// records handed out are all given back.
class Conversion : public ::testing::Test {
protected:
    // The parser goes first so its caches give back their records; only then must the live block
    // count match the count taken before the parser existed.
    void TearDown() override {
        parser_.reset();
        EXPECT_EQ(tracer::allocation_stats().blocks, blocks_before_) << "tracer records left behind";
    }
    TextureTreeParser& parser() { return *parser_; }
    // Rebuilds the caches from tree_ and drops the reference GetTexture handed out straight away,
    // so tests need not release it; the cache's own reference keeps the record alive.
    tracer::Texture* convert_and_get(const std::string& name) {
        parser().ConvertAll(tree_);
        tracer::Texture* texture = parser().GetTexture(name);
        if (texture != nullptr) tracer::destroy_texture(texture);  // the cache keeps its own reference
        return texture;
    }

    // Members initialise in declaration order, so this count is taken before parser_ is built and
    // anything the parser leaves allocated shows up in TearDown.
    long blocks_before_ = tracer::allocation_stats().blocks;  // before the parser's own records
    MaterialTree tree_;
    std::unique_ptr<TextureTreeParser> parser_ = std::make_unique<TextureTreeParser>();
};

// Walks the singly linked warp list from its head, giving the types in list order.
std::vector<int> warp_types(const tracer::PatternHeader& header) {
    std::vector<int> types;
    for (const tracer::Warp* w = header.warps; w != nullptr; w = w->next) types.push_back(w->type);
    return types;
}

// Each channel must match within 1e-6; filter and transmit default to 0 for opaque colours.
void expect_colour(const Colour& c, double r, double g, double b, double f = 0.0, double t = 0.0) {
    EXPECT_NEAR(c.red, r, 1e-6);
    EXPECT_NEAR(c.green, g, 1e-6);
    EXPECT_NEAR(c.blue, b, 1e-6);
    EXPECT_NEAR(c.filter, f, 1e-6);
    EXPECT_NEAR(c.transmit, t, 1e-6);
}

// ---- Records -----------------------------------------------------------------------------------

TEST_F(Conversion, SolidColourGivesAPlainPigmentWithTheDefaultFinish) {
    // The colour panel sits three levels below the material in the tree add_solid_material builds.
    MaterialTreeItem* material = add_solid_material(tree_, "Red", 255, 51, 0, false);
    CSelectColor* colour = material->children[0]->children[0]->children[0]->node->panel<CSelectColor>();
    // Filter and transmit use a 0 to 10000 scale and bytes use 0 to 255, so 2500 gives 0.25, 5000
    // gives 0.5 and 51 gives 0.2.
    colour->filter = 2500;
    colour->transmit = 5000;
    tracer::Texture* texture = convert_and_get("Red");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->type, tracer::kPlainPattern);
    ASSERT_NE(texture->pigment, nullptr);
    EXPECT_EQ(texture->pigment->type, tracer::kPlainPattern);
    expect_colour(texture->pigment->colour, 1.0, 0.2, 0.0, 0.25, 0.5);
    EXPECT_EQ(texture->normal, nullptr);
    const tracer::Finish& f = *texture->finish;
    // With no finish node the texture carries the default finish values checked here.
    EXPECT_FLOAT_EQ(f.diffuse, 0.6f);
    EXPECT_FLOAT_EQ(f.brilliance, 1.0f);
    EXPECT_FLOAT_EQ(f.phong, 0.0f);
    EXPECT_FLOAT_EQ(f.phong_size, 40.0f);
    EXPECT_FLOAT_EQ(f.roughness_exponent, 20.0f);
    EXPECT_FLOAT_EQ(f.ambient[1], 0.1f);
    EXPECT_FLOAT_EQ(f.caustics_override, -1.0f);
    // The pigment's own turbulence comes last, after the transformation's warp.
    const std::vector<int> expected_warps = {tracer::kTransformWarp, tracer::kClassicTurbulenceWarp};
    EXPECT_EQ(warp_types(*texture->pigment), expected_warps);
    // The default classic turbulence: octaves 6, omega 0.5, lambda 2.
    const auto* turbulence = tracer::classic_turbulence(texture->pigment);
    ASSERT_NE(turbulence, nullptr);
    EXPECT_EQ(turbulence->octaves, 6);
    EXPECT_FLOAT_EQ(turbulence->omega, 0.5f);
    EXPECT_FLOAT_EQ(turbulence->lambda, 2.0f);
    // A name with no converted material gives null and hands out no reference.
    EXPECT_EQ(parser().GetTexture("Nothing"), nullptr);
}

// The cache holds one reference and each Get call adds one: two GetTexture calls give 3, one
// GetInterior gives 2. ClearCaches drops only the cache's share, and the test releases its own so
// TearDown balances.
TEST_F(Conversion, GetTextureAndGetInteriorShareTheCachedRecords) {
    MaterialTreeItem* material = add_solid_material(tree_, "Glass", 10, 20, 30, false);
    add(tree_, material, 25685);
    parser().ConvertAll(tree_);
    tracer::Texture* a = parser().GetTexture("Glass");
    tracer::Texture* b = parser().GetTexture("Glass");
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->references, 3);
    tracer::Interior* interior = parser().GetInterior("Glass");
    ASSERT_NE(interior, nullptr);
    EXPECT_EQ(interior->references, 2);
    parser().ClearCaches();
    EXPECT_EQ(a->references, 2) << "the handed-out references outlive the cache";
    EXPECT_EQ(parser().GetTexture("Glass"), nullptr);
    tracer::destroy_texture(a);
    tracer::destroy_texture(b);
    tracer::release_interior(interior);
}

TEST_F(Conversion, CheckerOfTwoPigmentsIsABlockPatternWithPigmentEntries) {
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Check");
    MaterialTreeItem* pigment = add(tree_, add(tree_, material, 25680), 25301);
    MaterialTreeItem* block = add(tree_, pigment, 32774);
    add_solid(tree_, add(tree_, block, 25631), 255, 0, 0);
    add_solid(tree_, add(tree_, block, 25631), 0, 0, 255);
    tracer::Texture* texture = convert_and_get("Check");
    ASSERT_NE(texture, nullptr);
    const tracer::Pigment& p = *texture->pigment;
    EXPECT_EQ(p.type, tracer::kCheckerPattern);
    // Entries follow the order of the block's children: the first at 0, the second at 1.
    EXPECT_EQ(p.frequency, 0.0f);
    ASSERT_NE(p.blend_map, nullptr);
    EXPECT_EQ(p.blend_map->map_type, tracer::kPigmentMap);
    ASSERT_EQ(p.blend_map->count, 2);
    EXPECT_EQ(p.blend_map->entries[0].value, 0.0f);
    EXPECT_EQ(p.blend_map->entries[1].value, 1.0f);
    expect_colour(p.blend_map->entries[0].pigment->colour, 1, 0, 0);
    expect_colour(p.blend_map->entries[1].pigment->colour, 0, 0, 1);
}

TEST_F(Conversion, MissingBlockEntriesComeFromThePatternsDefaults) {
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Half");
    MaterialTreeItem* pigment = add(tree_, add(tree_, material, 25680), 25301);
    MaterialTreeItem* colours = add(tree_, pigment, 32773);
    add_solid(tree_, colours, 0, 255, 0, 25630);
    MaterialTreeItem* hexagon_texture = add(tree_, material, 25684);
    // Block type 1 is expected to convert to the hexagon pattern, which takes three entries.
    hexagon_texture->node->panel<CBlockPattern>()->block_type = 1;
    tracer::Texture* texture = convert_and_get("Half");
    ASSERT_NE(texture, nullptr);
    // The later texture wins: the hexagon texture with three default textures.
    EXPECT_EQ(texture->type, tracer::kHexagonPattern);
    ASSERT_EQ(texture->blend_map->count, 3);
    EXPECT_EQ(texture->blend_map->map_type, tracer::kTextureMap);
    // Each missing entry is filled with a separate texture, not the parser's default_texture, with
    // no pigment pattern, at values 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
        const tracer::Texture* entry = texture->blend_map->entries[i].texture;
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry, parser().default_texture());
        EXPECT_EQ(entry->pigment->type, tracer::kNoPattern);
        EXPECT_EQ(texture->blend_map->entries[i].value, float(i));
    }
    // The checker with one colour: its second colour is the checker's default second colour.
    tree_.remove(hexagon_texture);
    texture = convert_and_get("Half");
    const tracer::BlendMap* map = texture->pigment->blend_map;
    ASSERT_EQ(map->map_type, tracer::kColourMap);
    ASSERT_EQ(map->count, 2);
    expect_colour(map->entries[0].colour, 0, 1, 0);
    // The missing second colour must equal the tracer's own default checker colour map's second
    // entry.
    const tracer::BlendMap* checker = tracer::default_colour_map(tracer::kCheckerPattern);
    EXPECT_EQ(map->entries[1].colour, checker->entries[1].colour);
}

TEST_F(Conversion, MarbleColourMapWithTurbulenceAndWarps) {
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Marble");
    MaterialTreeItem* pigment = add(tree_, add(tree_, material, 25680), 25301);
    CNoiseModifier* noise = pigment->node->panel<CNoiseModifier>();
    noise->uniform = 1;
    noise->uniform_turbulence = 0.75f;
    noise->turbulence[0] = 3.0f;
    // Octaves 20 lies outside 1 to 10 and is expected to clamp to 10; octaves 0 clamps to 1
    // further down.
    noise->octaves = 20;
    noise->omega = 0.4f;
    noise->lambda = 2.5f;
    noise->frequency = 3.0f;
    noise->phase = 0.25f;
    noise->wave_type = 5;
    noise->exponent = 2.0f;
    CWarpDlg* warp = pigment->node->panel<CWarpDlg>();
    warp->repeat_warp = 1;
    warp->repeat_repeat[1] = 2.0f;
    warp->repeat_offset[2] = 0.5f;
    warp->repeat_flip[0] = 1.0f;
    warp->turbulence_warp = 1;
    warp->turbulence[2] = 0.3f;
    warp->octaves = 4;
    warp->black_hole_warp = 1;
    warp->black_hole_radius = 0.5f;
    warp->black_hole_repeat[0] = 0.1f;
    warp->black_hole_centre[0] = 0.2f;
    warp->black_hole_turbulence[0] = 0.25f;
    warp->black_hole_strength = 1.5f;
    MaterialTreeItem* map = add(tree_, pigment, 32775);
    // The test expects index 7 to convert to the marble pattern.
    map->node->panel<CNoisePattern>()->pattern_type = 7;
    CGradient& ramp = map->node->panel<CSelectColor>()->ramp;
    // Two pegs between the fixed black start at 0 and white end at 1 make four entries at 0, 0.25,
    // 0.75 and 1; filter 5000 becomes 0.5 on the third.
    ramp.pegs = {CPeg(pack_rgb(255, 0, 0), 0.25f), CPeg(pack_rgb(0, 0, 255), 0.75f)};
    ramp.pegs[1].filter = 5000;
    tracer::Texture* texture = convert_and_get("Marble");
    ASSERT_NE(texture, nullptr);
    const tracer::Pigment& p = *texture->pigment;
    EXPECT_EQ(p.type, tracer::kMarblePattern);
    EXPECT_EQ(p.wave_type, tracer::kTriangleWave) << "marble sets its wave after the modifiers";
    EXPECT_FLOAT_EQ(p.frequency, 3.0f);
    EXPECT_FLOAT_EQ(p.phase, 0.25f);
    EXPECT_FLOAT_EQ(p.exponent, 2.0f);
    ASSERT_EQ(p.blend_map->count, 4);
    EXPECT_EQ(p.blend_map->map_type, tracer::kColourMap);
    const float values[] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p.blend_map->entries[i].value, values[i]);
    expect_colour(p.blend_map->entries[0].colour, 0, 0, 0);
    expect_colour(p.blend_map->entries[2].colour, 0, 0, 1, 0.5, 0);
    expect_colour(p.blend_map->entries[3].colour, 1, 1, 1);
    // The standard texture's own transformation comes last of all, at the head of the list.
    const std::vector<int> order = {tracer::kTransformWarp, tracer::kBlackHoleWarp, tracer::kTurbulenceWarp,
                                    tracer::kRepeatWarp,    tracer::kTransformWarp, tracer::kClassicTurbulenceWarp};
    ASSERT_EQ(warp_types(p), order);
    // p.warps is the head transform, so the black hole follows it.
    const auto* hole = static_cast<const tracer::BlackHoleWarp*>(p.warps->next);
    // Radius 0.5 gives radius squared 0.25 and inverse radius 2.
    EXPECT_DOUBLE_EQ(hole->radius_squared, 0.25);
    EXPECT_DOUBLE_EQ(hole->inverse_radius, 2.0);
    EXPECT_EQ(hole->repeat, 1);
    EXPECT_EQ(hole->jitter, 1);
    // Bounds: the centre at least the radius, the repeat at least turbulence + radius + centre.
    EXPECT_DOUBLE_EQ(hole->centre.x, 0.5);
    // Centre 0.2 is raised to the radius 0.5, and repeat 0.1 is raised to 0.25 + 0.5 + 0.5 = 1.25.
    EXPECT_DOUBLE_EQ(hole->repeat_vector.x, 0.25 + 0.5 + 0.5);
    const auto* turbulence = static_cast<const tracer::TurbulenceWarp*>(hole->next);
    EXPECT_NEAR(turbulence->turbulence.z, 0.3, 1e-7);
    EXPECT_EQ(turbulence->octaves, 4);
    const auto* repeat = static_cast<const tracer::RepeatWarp*>(turbulence->next);
    // Only repeat_repeat[1] is set, so the repeat runs along axis 1 with width 2; flip[0] = 1
    // turns the x flip component to -1.
    EXPECT_EQ(repeat->axis, 1);
    EXPECT_FLOAT_EQ(repeat->width, 2.0f);
    EXPECT_DOUBLE_EQ(repeat->offset.z, 0.5);
    EXPECT_EQ(repeat->flip, (Vector3{-1.0, 1.0, 1.0}));
    const auto* classic = tracer::classic_turbulence(&p);
    ASSERT_NE(classic, nullptr);
    // With uniform on, 0.75 fills all three axes and the per-axis turbulence[0] of 3 is not used.
    EXPECT_EQ(classic->turbulence, (Vector3{0.75, 0.75, 0.75}));
    EXPECT_EQ(classic->octaves, 10) << "octaves are clamped into 1 to 10";
    noise->octaves = 0;
    // Converting again reads the panel as it is now, so octaves 0 is clamped up to 1.
    EXPECT_EQ(tracer::classic_turbulence(convert_and_get("Marble")->pigment)->octaves, 1);
}

TEST_F(Conversion, NoisePatternTypesAndTheirSettings) {
    struct Case {
        int index;
        int type;
        int wave;
    };
    // Each case gives a panel index, the tracer pattern type and the wave type it must convert to;
    // names come from kNoisePatternNames for the failure output.
    const Case cases[] = {{0, 21, 0},  {1, 16, 0},  {2, 39, 0},  {3, 23, 0},  {4, 22, 0},  {5, 25, 0},
                          {6, 30, 0},  {7, 18, 2},  {8, 24, 0},  {9, 38, 0},  {10, 40, 2}, {11, 41, 2},
                          {12, 20, 0}, {13, 19, 2}, {14, 8, 0},  {15, 6, 0},  {16, 11, 0}, {17, 5, 0},
                          {18, 7, 0},  {19, 9, 0},  {20, 44, 0}, {21, 45, 0}, {22, 42, 0}, {23, 43, 0}};
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "P");
    MaterialTreeItem* pigment = add(tree_, add(tree_, material, 25680), 25301);
    CNoisePattern* pattern = add(tree_, pigment, 32775)->node->panel<CNoisePattern>();
    // These settings only matter to the cases that read them: gradient[1] gives the gradient
    // vector (0, 1, 0), 77 the mandel iterations and 5 the spiral arms.
    pattern->gradient[1] = 1;
    pattern->mandel_iterations = 77;
    pattern->number_of_arms = 5;
    for (const Case& c : cases) {
        pattern->pattern_type = c.index;
        // Each pass reconverts the whole tree after changing the index, so every case starts from
        // fresh records.
        const tracer::Pigment& p = *convert_and_get("P")->pigment;
        EXPECT_EQ(p.type, c.type) << kNoisePatternNames[c.index];
        EXPECT_EQ(p.wave_type, c.wave) << kNoisePatternNames[c.index];
        switch (c.type) {
            case tracer::kAgatePattern:
                EXPECT_EQ(p.vals.agate_turbulence, 1.0f);
                EXPECT_NE(tracer::classic_turbulence(&p), nullptr);
                break;
            case tracer::kCracklePattern:
                EXPECT_EQ(p.vals.crackle.form, (Vector3{-1, 1, 0}));
                EXPECT_EQ(p.vals.crackle.metric, 2.0);
                EXPECT_NE(p.vals.crackle.cache, nullptr);
                EXPECT_EQ(p.vals.crackle.cached_hash, 0x8000000);
                break;
            case tracer::kGradientPattern:
                EXPECT_EQ(p.vals.gradient, (Vector3{0, 1, 0}));
                break;
            case tracer::kMandelPattern:
                EXPECT_EQ(p.vals.fractal.max_iterations, 77);
                EXPECT_EQ(p.vals.fractal.exterior_type, 1);
                EXPECT_EQ(p.vals.fractal.exponent, 4);
                break;
            case tracer::kSpiral1Pattern:
            case tracer::kSpiral2Pattern:
                EXPECT_EQ(p.vals.arms, 5);
                break;
            case tracer::kQuiltedPattern:
                EXPECT_EQ(p.vals.control0, 1.0f);
                EXPECT_EQ(p.vals.control1, 1.0f);
                EXPECT_EQ(p.frequency, 0.0f);
                break;
            default:
                break;
        }
    }
    // Index 24 lies past the table: the pigment gets no pattern and exactly one message is posted.
    framework::ScopedMessageCapture capture;
    pattern->pattern_type = 24;
    EXPECT_EQ(convert_and_get("P")->pigment->type, tracer::kNoPattern);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "you souldn't get here?");
}

TEST_F(Conversion, FinishValuesFollowThePanel) {
    MaterialTreeItem* material = add_solid_material(tree_, "F", 1, 2, 3, false);
    MaterialTreeItem* standard = material->children[0].get();
    MaterialTreeItem* finish = add(tree_, standard, 25303);
    // The finish is copied by value so it can be reassigned from the second conversion below.
    tracer::Finish f = *convert_and_get("F")->finish;
    // Panel defaults: brilliance 5.7, phong 1, reflection 0.5 both ways, roughness 0.
    EXPECT_FLOAT_EQ(f.brilliance, 5.7f);
    EXPECT_FLOAT_EQ(f.phong, 1.0f);
    EXPECT_FLOAT_EQ(f.phong_size, 25.0f);
    EXPECT_FLOAT_EQ(f.specular, 0.4f);
    EXPECT_FLOAT_EQ(f.crand, 0.4f);
    EXPECT_FLOAT_EQ(f.irid, 0.5f);
    EXPECT_FLOAT_EQ(f.irid_film_thickness, 1.5f);
    EXPECT_FLOAT_EQ(f.irid_turbulence, 0.1f);
    EXPECT_FLOAT_EQ(f.roughness_exponent, 0.0f);
    EXPECT_FLOAT_EQ(f.reflection_max[2], 0.5f);
    EXPECT_FLOAT_EQ(f.reflection_min[0], 0.5f);
    EXPECT_EQ(f.reflection_type, 0);
    EXPECT_FLOAT_EQ(f.phong_size, 25.0f);
    CFinishDlg* panel = finish->node->panel<CFinishDlg>();
    // Reflection enabled gives reflection type 1; the expected roughness exponent is 1/roughness,
    // so 0.05 gives 20, while roughness 0 above gave 0.
    panel->reflection_enabled = 1;
    panel->roughness = 0.05f;
    panel->ambient = 0.3f;
    panel->metallic_influence = 1.5f;
    panel->iridescence_turbulence[0] = 0.7f;
    f = *convert_and_get("F")->finish;
    EXPECT_EQ(f.reflection_type, 1);
    EXPECT_FLOAT_EQ(f.reflection_max[1], 0.5f);
    EXPECT_NEAR(f.roughness_exponent, 20.0f, 1e-4);
    // The single ambient value fills every ambient channel.
    EXPECT_FLOAT_EQ(f.ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(f.metallic, 1.5f);
    EXPECT_FLOAT_EQ(f.irid_turbulence, 0.7f);
    EXPECT_FLOAT_EQ(f.ior_override, -1.0f);
    EXPECT_FLOAT_EQ(f.refraction_override, 1.0f);
}

TEST_F(Conversion, ListsKeepTheLastTextureAndLayersStackLaterOverEarlier) {
    MaterialTreeItem* material = add_solid_material(tree_, "Two", 255, 0, 0, false);
    MaterialTreeItem* second = add(tree_, material, 25680);
    add_solid(tree_, add(tree_, second, 25301), 0, 255, 0);
    add(tree_, material, 25680);  // no children: produces nothing, the green one stays
    tracer::Texture* texture = convert_and_get("Two");
    expect_colour(texture->pigment->colour, 0, 1, 0);

    // Layers stack later over earlier: the second (blue) layer heads the list and the first (red)
    // follows, and the list ends there.
    MaterialTreeItem* layered_material = tree_.add_material(kMaterialNode, "Layers");
    MaterialTreeItem* layered = add(tree_, layered_material, 25683);
    add_solid(tree_, add(tree_, add(tree_, layered, 25650), 25301), 255, 0, 0);
    add_solid(tree_, add(tree_, add(tree_, layered, 25650), 25301), 0, 0, 255);
    texture = convert_and_get("Layers");
    ASSERT_NE(texture, nullptr);
    expect_colour(texture->pigment->colour, 0, 0, 1);
    ASSERT_NE(texture->next, nullptr);
    expect_colour(texture->next->pigment->colour, 1, 0, 0);
    EXPECT_EQ(texture->next->next, nullptr);
    EXPECT_EQ(texture->type, tracer::kPlainPattern);
}

// A texture map with no entries posts one message and stops its list: the red texture before it
// stays, the green one after is skipped, and other materials still convert.
TEST_F(Conversion, TextureMapWithoutEntriesEndsItsListWithAMessage) {
    MaterialTreeItem* material = add_solid_material(tree_, "Cut", 255, 0, 0, false);
    add(tree_, material, 25681);  // texture map, no entries
    MaterialTreeItem* after = add(tree_, material, 25680);
    add_solid(tree_, add(tree_, after, 25301), 0, 255, 0);
    add_solid_material(tree_, "Next", 0, 0, 255, false);
    framework::ScopedMessageCapture capture;
    tracer::Texture* texture = convert_and_get("Cut");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "Texture Map Must Have At Least One Item Canceling Generation Of Item");
    ASSERT_NE(texture, nullptr);
    expect_colour(texture->pigment->colour, 1, 0, 0);  // the node before it; the one after is not visited
    tracer::Texture* next = parser().GetTexture("Next");
    EXPECT_NE(next, nullptr);
    // GetTexture handed out a reference, released here so TearDown balances.
    tracer::destroy_texture(next);
}

TEST_F(Conversion, TextureMapEntriesCarryTheirPositionsAndTextures) {
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Map");
    MaterialTreeItem* map = add(tree_, material, 25681);
    // The test expects index 3 to convert to a gradient; gradient[0] sets it along x.
    map->node->panel<CNoisePattern>()->pattern_type = 3;
    map->node->panel<CNoisePattern>()->gradient[0] = 1;
    // Scale x of 2 shows up as matrix[0][0] of the transform warp at the head of the texture's
    // list.
    map->node->panel<CTransformation>()->scale[0] = 2.0f;
    MaterialTreeItem* first = add(tree_, map, 25195);
    MaterialTreeItem* second = add(tree_, map, 25195);
    // The first entry keeps its default value 0.
    second->node->panel<CMapEntry>()->value = 0.5;
    add_solid(tree_, add(tree_, add(tree_, first, 25660), 25301), 255, 0, 0);
    add_solid(tree_, add(tree_, add(tree_, second, 25660), 25301), 0, 0, 255);
    tracer::Texture* texture = convert_and_get("Map");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->type, tracer::kGradientPattern);
    ASSERT_EQ(texture->blend_map->map_type, tracer::kTextureMap);
    ASSERT_EQ(texture->blend_map->count, 2);
    EXPECT_EQ(texture->blend_map->entries[1].value, 0.5f);
    expect_colour(texture->blend_map->entries[0].texture->pigment->colour, 1, 0, 0);
    expect_colour(texture->blend_map->entries[1].texture->pigment->colour, 0, 0, 1);
    ASSERT_NE(texture->warps, nullptr);
    EXPECT_EQ(texture->warps->type, tracer::kTransformWarp);
    const auto* transform = static_cast<const tracer::TransformWarp*>(texture->warps);
    EXPECT_DOUBLE_EQ(transform->transform.matrix[0][0], 2.0);
}

TEST_F(Conversion, TransformationsComposeTranslationThenRotationThenScaling) {
    MaterialTreeItem* sky = tree_.add_material(kSkySphereNode, "Sky");
    CTransformation* t = sky->node->panel<CTransformation>();
    t->translation[0] = 1.0f;
    t->rotation[2] = 90.0f;
    t->scale[1] = 3.0f;
    add_solid(tree_, add(tree_, sky, 25301), 0, 0, 255);
    add_solid(tree_, add(tree_, sky, 25301), 255, 255, 0);
    parser().ConvertAll(tree_);
    const tracer::SkySphere* sphere = parser().FindSkySphere("Sky");
    ASSERT_NE(sphere, nullptr);
    ASSERT_EQ(sphere->count, 2);
    // The first pigment has been post-processed; the second keeps its own colour.
    EXPECT_TRUE(sphere->pigments[0]->flags & tracer::kPostDoneFlag);
    expect_colour(sphere->pigments[1]->colour, 1, 1, 0);
    // The origin moves to (1, 0, 0), turns about z to (0, 1, 0), then stretches to (0, 3, 0).
    const Vector3 p = tracer::transform_point(*sphere->transform, Vector3{0, 0, 0});
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, 3.0, 1e-12);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
    // A copy owns separate pigments and is destroyed by the test; the found sky sphere stays with
    // the parser.
    tracer::SkySphere* copy = parser().CopySkySphere("Sky");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->pigments[0], sphere->pigments[0]);
    tracer::destroy_sky_sphere(copy);
    // No children: no pigments and the identity.
    MaterialTree bare;
    bare.add_material(kSkySphereNode, "Bare");
    // The same parser converts a second tree; a sky sphere with no children must still be found,
    // with no pigments.
    parser().ConvertAll(bare);
    const tracer::SkySphere* empty = parser().FindSkySphere("Bare");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(tracer::transform_point(*empty->transform, Vector3{1, 2, 3}), (Vector3{1, 2, 3}));
}

TEST_F(Conversion, NormalPatternWithASlopeMap) {
    MaterialTreeItem* material = add_solid_material(tree_, "Bumpy", 9, 9, 9, false);
    MaterialTreeItem* normal = add(tree_, material->children[0].get(), 25302);
    MaterialTreeItem* pattern = add(tree_, normal, 32777);
    // The test expects index 14 to give the bumps pattern; the bump depth becomes the normal's
    // amount.
    pattern->node->panel<CNoisePattern>()->pattern_type = 14;
    pattern->node->panel<CNoisePattern>()->bump_depth = 0.8f;
    CSlopeMap* slopes = pattern->node->panel<CSlopeMap>();
    slopes->add(0.0f, 0.0f, 1.0f);
    slopes->add(0.5f, 1.0f, 0.0f);
    slopes->add(1.0f, 0.0f, -1.0f);
    tracer::Texture* texture = convert_and_get("Bumpy");
    ASSERT_NE(texture->normal, nullptr);
    const tracer::TNormal& n = *texture->normal;
    EXPECT_EQ(n.type, tracer::kBumpsPattern);
    EXPECT_FLOAT_EQ(n.amount, 0.8f);
    EXPECT_FLOAT_EQ(n.delta, 0.02f);
    ASSERT_NE(n.blend_map, nullptr);
    EXPECT_EQ(n.blend_map->map_type, tracer::kSlopeMap);
    ASSERT_EQ(n.blend_map->count, 3);
    // Slope entries keep their order with position, height and slope as added.
    EXPECT_EQ(n.blend_map->entries[1].value, 0.5f);
    EXPECT_EQ(n.blend_map->entries[1].height, 1.0);
    EXPECT_EQ(n.blend_map->entries[2].slope, -1.0);
}

TEST_F(Conversion, GlassInteriorWithIorFadeAndCaustics) {
    MaterialTreeItem* material = add_solid_material(tree_, "Glass", 255, 255, 255, false);
    MaterialTreeItem* interior = add(tree_, material, 25685);
    CInteriorDlg* panel = interior->node->panel<CInteriorDlg>();
    panel->ior = 1.5f;
    panel->fade_enabled = 1;
    panel->fade_power = 3.0f;
    panel->fade_distance = 4.0f;
    panel->caustics_enabled = 1;
    panel->caustics_power = 0.5f;
    panel->dispersion = 1.1f;
    panel->dispersion_samples = 9;
    parser().ConvertAll(tree_);
    tracer::Interior* glass = parser().GetInterior("Glass");
    ASSERT_NE(glass, nullptr);
    EXPECT_FLOAT_EQ(glass->ior, 1.5f);
    EXPECT_FLOAT_EQ(glass->fade_power, 3.0f);
    EXPECT_FLOAT_EQ(glass->fade_distance, 4.0f);
    // Caustics power 0.5 is expected as 22.5, that is 45 times the power.
    EXPECT_FLOAT_EQ(glass->caustics, 22.5f);
    EXPECT_FLOAT_EQ(glass->dispersion, 1.1f);
    EXPECT_EQ(glass->dispersion_samples, 9);
    EXPECT_EQ(glass->media, nullptr);
    // GetInterior handed out a reference; releasing it keeps TearDown's count balanced.
    tracer::release_interior(glass);
    panel->fade_enabled = 0;
    panel->caustics_enabled = 0;
    parser().ConvertAll(tree_);
    glass = parser().GetInterior("Glass");
    // With fade and caustics disabled the panel's values are ignored and both come out 0.
    EXPECT_FLOAT_EQ(glass->fade_distance, 0.0f);
    EXPECT_FLOAT_EQ(glass->caustics, 0.0f);
    tracer::release_interior(glass);
}

TEST_F(Conversion, MediaWithColoursAndADensity) {
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Smoke");
    MaterialTreeItem* interior = add(tree_, material, 25685);
    MaterialTreeItem* media = add(tree_, interior, 25690);
    media->node->name = "fog bank";
    CMediaDlg* panel = media->node->panel<CMediaDlg>();
    panel->intervals = 20;
    panel->samples_min = 2;
    panel->samples_max = 5;
    panel->confidence = 0.8f;
    panel->scattering_enabled = 1;
    panel->scattering_type = 4;
    panel->eccentricity = 0.3f;
    // The key picks one of several colour panels on the same media node.
    media->node->panel<CSelectColor>(kEmissionColourKey)->colour = pack_rgb(255, 0, 0);
    media->node->panel<CSelectColor>(kAbsorptionColourKey)->colour = pack_rgb(0, 51, 0);
    media->node->panel<CSelectColor>(kScatteringColourKey)->colour = pack_rgb(0, 0, 102);
    media->node->panel<CSelectColor>(kScatteringColourKey)->transmit = 10000;
    MaterialTreeItem* density = add(tree_, media, 25694);
    add(tree_, density, 138)->node->panel<CNoisePattern>()->pattern_type = 8;  // onion
    MaterialTreeItem* second_media = add(tree_, interior, 25690);
    second_media->node->panel<CMediaDlg>()->scattering_type = 2;  // not enabled: stays isotropic
    parser().ConvertAll(tree_);
    tracer::Interior* converted = parser().GetInterior("Smoke");
    ASSERT_NE(converted, nullptr);
    // Each media goes to the front: the second one leads the list.
    ASSERT_NE(converted->media, nullptr);
    EXPECT_EQ(converted->media->scattering_type, 1);
    const tracer::Media* m = converted->media->next_media;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->intervals, 20);
    EXPECT_EQ(m->min_samples, 2);
    EXPECT_EQ(m->max_samples, 5);
    EXPECT_NEAR(m->confidence, 0.8, 1e-7);
    EXPECT_NEAR(m->variance, 0.007, 1e-7);
    // The enabled panel's type 4 converts to 5, while the second media, not enabled, stays at 1.
    EXPECT_EQ(m->scattering_type, 5);
    EXPECT_NEAR(m->eccentricity, 0.3, 1e-7);
    // Bytes scale by 255: 255 gives 1, 51 gives 0.2, 102 gives 0.4; transmit 10000 gives 1.
    expect_colour(m->emission, 1, 0, 0);
    expect_colour(m->absorption, 0, 0.2, 0);
    expect_colour(m->scattering, 0, 0, 0.4, 0, 1);
    ASSERT_NE(m->density, nullptr);
    EXPECT_EQ(m->density->type, tracer::kOnionPattern);
    EXPECT_TRUE(m->density->flags & tracer::kPostDoneFlag);
    EXPECT_NE(m->density->blend_map, nullptr) << "post-processing gives the onion its default map";
    // Lookup is by the node's name and returns the cached record itself, not a copy.
    EXPECT_EQ(parser().FindMedia("fog bank"), m);
    EXPECT_EQ(parser().GetTexture("Smoke"), nullptr) << "an interior alone makes no texture";
    // A copy is complete on its own, and post-processing finishes it.
    tracer::Media* copy = parser().CopyMedia("fog bank");
    tracer::post_media(copy);
    EXPECT_EQ(copy->has_emission, 1);
    EXPECT_EQ(copy->has_extinction, 1);
    EXPECT_EQ(copy->is_constant, 0);
    // Extinction comes out as absorption plus scattering: (0, 0.2, 0) + (0, 0, 0.4) with the
    // scattering's transmit 1.
    expect_colour(copy->extinction, 0, 0.2, 0.4, 0, 1);
    tracer::destroy_media(copy);
    tracer::release_interior(converted);
    // Renaming the node drops the old name at the next conversion.
    media->node->name.clear();
    parser().ConvertAll(tree_);
    EXPECT_EQ(parser().FindMedia("fog bank"), nullptr);
}

TEST_F(Conversion, RainbowFromItsOptionsAndRamp) {
    MaterialTreeItem* material = tree_.add_material(kRainbowMaterialNode, "Bow");
    MaterialTreeItem* bow = add(tree_, material, 148);
    CRainbowOptions* options = bow->node->panel<CRainbowOptions>();
    options->direction[0] = 0.0f;
    options->direction[1] = 0.0f;
    options->direction[2] = 2.0f;
    options->up[0] = 0.0f;
    options->up[1] = 1.0f;
    options->up[2] = 1.0f;
    options->angle = 40.0f;
    options->width = 4.0f;
    options->arc_angle = 100.0f;
    options->falloff_angle = 60.0f;
    options->falloff_width = 99.0f;  // not used
    options->distance = 500.0f;
    bow->node->panel<CSelectColor>()->ramp.pegs = {CPeg(pack_rgb(255, 0, 0), 0.5f)};
    parser().ConvertAll(tree_);
    const tracer::Rainbow* r = parser().FindRainbow("Bow");
    ASSERT_NE(r, nullptr);
    constexpr double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(r->distance, 500.0);
    EXPECT_NEAR(r->jitter, 0.01, 1e-8);
    // The arc and falloff angles are halved into radians (pi/360); falloff width is the arc minus
    // the falloff angle, 100 - 60 = 40, not the panel's 99.
    EXPECT_DOUBLE_EQ(r->arc_angle, 100.0 * pi / 360.0);
    EXPECT_DOUBLE_EQ(r->falloff_angle, 60.0 * pi / 360.0);
    EXPECT_DOUBLE_EQ(r->falloff_width, 40.0 * pi / 360.0);
    // Angle and width go to radians with pi/180, and the angle is lowered by half the width: 40 -
    // 4/2 = 38.
    EXPECT_DOUBLE_EQ(r->angle, 38.0 * pi / 180.0);
    EXPECT_DOUBLE_EQ(r->width, 4.0 * pi / 180.0);
    // Direction (0, 0, 2) is normalised to (0, 0, 1).
    EXPECT_EQ(r->direction, (Vector3{0, 0, 1}));
    // right = up × direction, then up = direction × right, both unit.
    EXPECT_NEAR(r->right.x, 1.0, 1e-12);
    // Up (0, 1, 1) × (0, 0, 1) = (1, 0, 0) for right; (0, 0, 1) × (1, 0, 0) = (0, 1, 0) for the
    // new up.
    EXPECT_NEAR(r->up.y, 1.0, 1e-12);
    EXPECT_NEAR(r->up.z, 0.0, 1e-12);
    ASSERT_NE(r->pigment, nullptr);
    EXPECT_EQ(r->pigment->type, tracer::kGradientPattern);
    EXPECT_EQ(r->pigment->vals.gradient, (Vector3{1, 0, 0}));
    // One peg between the ramp's fixed ends makes three entries, with the red peg in the middle.
    ASSERT_EQ(r->pigment->blend_map->count, 3);
    expect_colour(r->pigment->blend_map->entries[1].colour, 1, 0, 0);
    EXPECT_EQ(r->next, nullptr);
    tracer::Rainbow* copy = parser().CopyRainbow("Bow");
    // The copy owns its own pigment and is destroyed by the test.
    EXPECT_NE(copy->pigment, r->pigment);
    tracer::destroy_rainbow(copy);
}

TEST_F(Conversion, RainbowVectorErrorsReachTheTracerErrorReport) {
    struct Case {
        Vector3 direction, up;
        std::string message;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}, "Local_Rainbow's direction vector is zero."},
        {{0, 0, 1}, {0, 0, 0}, "Local_Rainbow's up vector is zero."},
        {{0, 2, 0}, {0, -1, 0}, "Local_Rainbow's up and direction vector are co-linear."},
    };
    // Each case builds a fresh tree holding one bad rainbow and one good material, and converts it
    // with the fixture's parser.
    for (const Case& c : cases) {
        MaterialTree tree;
        MaterialTreeItem* bow = add(tree, tree.add_material(kRainbowMaterialNode, "Bad"), 148);
        CRainbowOptions* options = bow->node->panel<CRainbowOptions>();
        for (int i = 0; i < 3; ++i) {
            options->direction[i] = float(c.direction[i]);
            options->up[i] = float(c.up[i]);
        }
        add_solid_material(tree, "Fine", 1, 1, 1, false);
        tracer_test::MessageRecorder recorder;
        parser().ConvertAll(tree);
        EXPECT_TRUE(recorder.contains(c.message)) << recorder.all();
        // The message must appear in the fatal stream, and the bad rainbow is left out of the
        // cache.
        EXPECT_EQ(recorder.of_kind(tracer::kFatalStream).find(c.message) != std::string::npos, true);
        EXPECT_EQ(parser().FindRainbow("Bad"), nullptr);
        tracer::Texture* fine = parser().GetTexture("Fine");
        EXPECT_NE(fine, nullptr) << "the other materials are converted all the same";
        tracer::destroy_texture(fine);
    }
}

TEST_F(Conversion, MissingImageGivesTheTracerMessageAndLeavesTheMaterialOut) {
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Picture");
    MaterialTreeItem* pigment = add(tree_, add(tree_, material, 25680), 25301);
    add(tree_, pigment, 25315)->node->panel<CBitmapModifier>()->file_name = "/nonexistent/picture.bmp";
    tracer_test::MessageRecorder recorder;
    parser().ConvertAll(tree_);
    EXPECT_TRUE(recorder.contains("Error opening BMP image.")) << recorder.all();
    // A material whose image fails to load is left out entirely, so no texture is found.
    EXPECT_EQ(parser().GetTexture("Picture"), nullptr);
}

// ---- Renders -----------------------------------------------------------------------------------

const Vector3 kCentre{0.0, 0.0, 4.0};
// With centre z 4 and radius 2 the sphere spans z 2 to 6 in front of the camera.
constexpr double kRadius = 2.0;

// Expected colour of every pixel: background white where the sphere is missed, else the
// function of the hit point; nullopt for pixels too close to a pattern boundary to call.
void expect_pixels(const RenderedSphere& image,
                   const std::function<std::optional<Colour>(const Vector3&)>& colour_at) {
    // Misses expect white and nullopt pixels are skipped; hits must match within 1 on each 0 to
    // 255 channel, and more than half the pixels must be checked so an all-skipping colour
    // function fails.
    int checked = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const tracer_test::PlottedPixel& p = image.at(x, y);
            ASSERT_EQ(p.x, x);
            Vector3 hit;
            Colour expected{1, 1, 1, 0, 0};
            if (pixel_hit(x, y, image.width, image.height, kCentre, kRadius, hit)) {
                std::optional<Colour> c = colour_at(hit);
                if (!c) continue;
                expected = *c;
            }
            EXPECT_NEAR(p.red, channel(expected.red), 1) << x << "," << y;
            EXPECT_NEAR(p.green, channel(expected.green), 1) << x << "," << y;
            EXPECT_NEAR(p.blue, channel(expected.blue), 1) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, image.width * image.height / 2);
}

// Within 0.01 of a whole number counts as a cell boundary, where the expected colour cannot be
// called.
bool near_integer(double v) { return std::fabs(v - std::round(v)) < 0.01; }

TEST_F(Conversion, RenderOfASolidColourShowsTheAmbientShare) {
    add_solid_material(tree_, "Red", 200, 100, 50, false);
    parser().ConvertAll(tree_);
    const RenderedSphere image = render_sphere(parser(), "Red", kCentre, kRadius);
    // No lights: only the default finish's ambient 0.1 of the pigment under white ambient light.
    expect_pixels(image, [](const Vector3&) {
        return Colour{float(0.1 * byte_colour(200)), float(0.1 * byte_colour(100)), float(0.1 * byte_colour(50)), 0, 0};
    });
}

TEST_F(Conversion, RenderOfACheckerShowsEachCellsPigment) {
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Check");
    MaterialTreeItem* standard = add(tree_, material, 25680);
    MaterialTreeItem* block = add(tree_, add(tree_, standard, 25301), 32774);
    add_solid(tree_, add(tree_, block, 25631), 255, 0, 0);
    add_solid(tree_, add(tree_, block, 25631), 0, 0, 255);
    add_glow_finish(tree_, standard);
    parser().ConvertAll(tree_);
    const RenderedSphere image = render_sphere(parser(), "Check", kCentre, kRadius, 16, 12);
    expect_pixels(image, [](const Vector3& p) -> std::optional<Colour> {
        // Floors of the shifted coordinates count cells: for a hit at (0.5, -0.3, 2.4) the sum is
        // 0 - 1 + 2 = 1, odd, so blue; an even sum gives red, the first block child.
        if (near_integer(p.x + 0.001) || near_integer(p.y + 0.001) || near_integer(p.z + 0.001)) return std::nullopt;
        const double cells = std::floor(p.x + 0.001) + std::floor(p.y + 0.001) + std::floor(p.z + 0.001);
        const bool odd = std::fmod(cells, 2.0) != 0.0;
        return odd ? Colour{0, 0, 1, 0, 0} : Colour{1, 0, 0, 0, 0};
    });
}

TEST_F(Conversion, RenderOfATextureMapPicksTheEntriesAlongTheGradient) {
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Map");
    MaterialTreeItem* map = add(tree_, material, 25681);
    map->node->panel<CNoisePattern>()->pattern_type = 3;
    map->node->panel<CNoisePattern>()->gradient[0] = 1;
    // Green up to 0.4, magenta from 0.6.
    const std::vector<std::pair<double, std::uint32_t>> entries = {
        {0.0, pack_rgb(0, 255, 0)}, {0.4, pack_rgb(0, 255, 0)}, {0.6, pack_rgb(255, 0, 255)}};
    for (const auto& [value, colour] : entries) {
        MaterialTreeItem* entry = add(tree_, map, 25195);
        entry->node->panel<CMapEntry>()->value = value;
        MaterialTreeItem* standard = add(tree_, entry, 25660);
        add_solid(tree_, add(tree_, standard, 25301), red_of(colour), green_of(colour), blue_of(colour));
        add_glow_finish(tree_, standard);
    }
    parser().ConvertAll(tree_);
    const RenderedSphere image = render_sphere(parser(), "Map", kCentre, kRadius, 16, 12);
    expect_pixels(image, [](const Vector3& p) -> std::optional<Colour> {
        // The gradient's value is x, wrapped into [0, 1) with frequency 1.
        double v = std::fmod(p.x, 1.00001);
        if (v < 0.0) v -= std::floor(v);
        if (v < 0.39) return Colour{0, 1, 0, 0, 0};
        if (v > 0.61) return Colour{1, 0, 1, 0, 0};
        return std::nullopt;
    });
}

TEST_F(Conversion, RenderOfAMaterialMapFollowsTheImage) {
    tracer_test::ScratchDirectory scratch;
    const std::filesystem::path bmp = scratch.path() / "choice.bmp";
    // Red byte 0 picks the first material, 1 the second: left half and right half of [0, 1).
    write_bmp(bmp, 2, 1, {pack_rgb(0, 0, 0), pack_rgb(1, 0, 0)});
    MaterialTreeItem* material = tree_.add_material(kMaterialNode, "Chosen");
    MaterialTreeItem* map = add(tree_, material, 25682);
    map->node->panel<CBitmapModifier>()->file_name = bmp.string();
    MaterialTreeItem* first = add(tree_, map, 25620);
    add_solid(tree_, add(tree_, first, 25301), 255, 255, 0);
    add_glow_finish(tree_, first);
    MaterialTreeItem* second = add(tree_, map, 25620);
    add_solid(tree_, add(tree_, second, 25301), 0, 255, 255);
    add_glow_finish(tree_, second);
    parser().ConvertAll(tree_);
    tracer::Texture* texture = parser().GetTexture("Chosen");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->type, tracer::kBitmapPattern);
    // Each map child becomes one material of the bitmap pattern, so two children give two.
    EXPECT_EQ(texture->material_count, 2);
    ASSERT_NE(texture->vals.image, nullptr);
    EXPECT_EQ(texture->vals.image->width, 2);
    EXPECT_EQ(texture->vals.image->use_index, 0);
    // Releases the reference GetTexture handed out before the render looks the texture up again.
    tracer::destroy_texture(texture);
    const RenderedSphere image = render_sphere(parser(), "Chosen", kCentre, kRadius, 16, 12);
    expect_pixels(image, [](const Vector3& p) -> std::optional<Colour> {
        // u = x·width + 0.001 wrapped into [0, 2): column 0 or 1.
        double u = p.x * 2.0 + 0.001;
        u -= 2.0 * std::trunc(u / 2.0);
        if (u < 0.0) u += 2.0;
        // Within 0.02 of a column edge the colour cannot be called, so the pixel is skipped.
        if (std::fabs(u - std::round(u)) < 0.02) return std::nullopt;
        return u < 1.0 ? Colour{1, 1, 0, 0, 0} : Colour{0, 1, 1, 0, 0};
    });
}

TEST_F(Conversion, AfterClearCachesAndARenderNoRecordIsLeft) {
    // The count is taken inside the test, and a local parser is used, so only this conversion and
    // its renders are measured.
    const long before = tracer::allocation_stats().blocks;
    {
        TextureTreeParser parser;
        add_solid_material(tree_, "Red", 255, 0, 0, true);
        MaterialTreeItem* glass = add_solid_material(tree_, "Glass", 255, 255, 255, false);
        MaterialTreeItem* media = add(tree_, add(tree_, glass, 25685), 25690);
        add(tree_, add(tree_, media, 25694), 138);
        parser.ConvertAll(tree_);
        EXPECT_GT(tracer::allocation_stats().blocks, before);
        render_sphere(parser, "Red", kCentre, kRadius);
        render_sphere(parser, "Glass", kCentre, kRadius);
        parser.ClearCaches();
    }
    // Leaving the scope destroys the local parser; with its caches cleared and the renders done,
    // the block count must be back where it started.
    EXPECT_EQ(tracer::allocation_stats().blocks, before);
}

}  // namespace
}  // namespace materials
