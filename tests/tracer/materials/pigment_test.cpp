/*
 * Exercises the pigment layer. compute_pigment turns a point, and for uv mapping a hit, into a
 * colour through the pigment's pattern, blend map and warps. post_pigment completes a pigment
 * before use and reports whether filter or transmit appears anywhere in it. copy_pigment and
 * destroy_pigment manage ownership. The fixture records allocation stats in SetUp and compares
 * block counts in TearDown, so every pigment, map and cache a test creates must be released
 * through destroy_pigment. Most pigments come from gradient_pigment, whose value is the point's x,
 * so a test picks the pattern value by picking x.
 */
#include "tracer/materials/pigment.h"

#include <gtest/gtest.h>

#include "materials/materials_test_support.h"
#include "tracer/materials/warps.h"
#include "tracer/objects/object.h"

namespace tracer {
namespace {

using testing::expect_colour_near;
using testing::rgb;

class PigmentTest : public testing::MaterialsTest {
protected:
    void SetUp() override {
        MaterialsTest::SetUp();
        // Taken after the base fixture's setup, so that only this test's own allocations are
        // counted.
        before_ = allocation_stats();
    }
    void TearDown() override {
        EXPECT_EQ(allocation_stats().blocks, before_.blocks) << "records left behind";
        MaterialsTest::TearDown();
    }

    // A pigment whose pattern value is x, with frequency 0 so the value is used as it is.
    static Pigment* gradient_pigment(BlendMap* map) {
        Pigment* p = create_pigment();
        testing::make_gradient_x(p);
        p->frequency = 0.0f;
        p->blend_map = map;
        return p;
    }

    // Evaluates p at (x, 0, 0) with no hit. found receives compute_pigment's result when the
    // caller asks for it.
    static Colour at(const Pigment* p, double x, bool* found = nullptr) {
        Colour c;
        const bool f = compute_pigment(c, p, {x, 0.0, 0.0}, nullptr);
        if (found != nullptr) *found = f;
        return c;
    }

private:
    AllocationStats before_;
};

TEST_F(PigmentTest, ColourMapsInterpolateBetweenEntries) {
    // The entries are red at 0.2, green with fourth component 0.5 at 0.6, and blue with fifth
    // component 1 at 0.8. At 0.3, a quarter of the way from 0.2 to 0.6, each component is 0.75 of
    // the first entry plus 0.25 of the second. Values outside the entries take the nearest end
    // entry.
    Pigment* p = gradient_pigment(testing::colour_map(
        {{0.2f, rgb(1, 0, 0)}, {0.6f, rgb(0, 1, 0, 0.5f)}, {0.8f, rgb(0, 0, 1, 0.0f, 1.0f)}}));
    struct Case {
        const char* what;
        double x;
        Colour expected;
    } cases[] = {
        {"below the first entry", 0.1, rgb(1, 0, 0)},
        {"on the first entry", 0.2, rgb(1, 0, 0)},
        {"a quarter of the way", 0.3, rgb(0.75f, 0.25f, 0, 0.125f)},
        {"exactly on an inner entry", 0.6, rgb(0, 1, 0, 0.5f)},
        {"between the last two", 0.7, rgb(0, 0.5f, 0.5f, 0.25f, 0.5f)},
        {"beyond the last entry", 0.95, rgb(0, 0, 1, 0, 1)},
    };
    for (const auto& c : cases) {
        bool found = false;
        SCOPED_TRACE(c.what);
        expect_colour_near(at(p, c.x, &found), c.expected);
        EXPECT_TRUE(found);
    }
    destroy_pigment(p);
}

TEST_F(PigmentTest, PigmentMapsEvaluateTheSubPigmentsAtTheWarpedPoint) {
    BlendMap* map = create_blend_map();
    map->map_type = kPigmentMap;
    map->count = 2;
    map->entries = create_blend_map_entries(2);
    map->entries[0] = {0.0f};
    map->entries[0].pigment = testing::plain_pigment(rgb(1, 0, 0));
    map->entries[1].value = 1.0f;
    // The second entry is itself a gradient: it sees the same point as the outer pattern.
    map->entries[1].pigment =
        gradient_pigment(testing::colour_map({{0.0f, rgb(0, 0, 0)}, {1.0f, rgb(0, 0, 1)}}));
    Pigment* p = gradient_pigment(map);
    // At 0.25 the outer weights are 0.75 red and 0.25 of the inner gradient, which itself gives
    // blue 0.25 there, so blue is 0.25·0.25.
    expect_colour_near(at(p, 0.25), rgb(0.75f, 0, 0.25f * 0.25f));
    expect_colour_near(at(p, 1.5),
                       rgb(0.5f, 0, 0.25f));  // the gradient wraps above 1 at both levels

    // A translation of the outer pigment moves the point both levels see.
    Transform shift;
    make_translation_transform(shift, {0.5, 0.0, 0.0});
    // After a translation by 0.5, evaluating at 0.75 reaches both levels as 0.25, which reproduces
    // the first colour.
    transform_tpattern(p, shift);
    expect_colour_near(at(p, 0.75), rgb(0.75f, 0, 0.25f * 0.25f));
    destroy_pigment(p);
}

TEST_F(PigmentTest, SpecialKindsGiveTheirColours) {
    Pigment* none = create_pigment();
    bool found = false;
    // A pigment of kind none gives the default colour and reports found.
    expect_colour_near(at(none, 0.3, &found), Colour{});
    EXPECT_TRUE(found);

    Pigment* plain = testing::plain_pigment(rgb(0.2f, 0.4f, 0.6f, 0.1f, 0.3f));
    expect_colour_near(at(plain, 0.3, &found), rgb(0.2f, 0.4f, 0.6f, 0.1f, 0.3f));
    EXPECT_TRUE(found);

    BlendMap* weights = create_blend_map();
    weights->map_type = kPigmentMap;
    weights->count = 2;
    weights->entries = create_blend_map_entries(2);
    weights->entries[0].value = 1.0f;
    weights->entries[0].pigment = testing::plain_pigment(rgb(1, 0, 0, 0, 1));
    weights->entries[1].value = 3.0f;
    weights->entries[1].pigment = testing::plain_pigment(rgb(0, 0, 1));
    Pigment* average = create_pigment();
    average->type = kAveragePattern;
    average->blend_map = weights;
    // Average weights its entries by their values, 1 and 3: a quarter of red with fifth component
    // 1 plus three quarters of blue.
    expect_colour_near(at(average, 0.3, &found), rgb(0.25f, 0, 0.75f, 0, 0.25f));
    EXPECT_TRUE(found);

    // An image map whose image cannot be looked up is seen through, with no colour.
    Pigment* image = create_pigment();
    image->type = kBitmapPattern;
    expect_colour_near(at(image, 0.3, &found), rgb(1, 1, 1, 0, 1));
    EXPECT_FALSE(found);

    for (Pigment* p : {none, plain, average, image}) destroy_pigment(p);
}

TEST_F(PigmentTest, UVMappingNeedsAHitAndUsesItsCoordinates) {
    BlendMap* map = create_blend_map();
    map->map_type = kPigmentMap;
    map->count = 1;
    map->entries = create_blend_map_entries(1);
    map->entries[0].pigment =
        gradient_pigment(testing::colour_map({{0.0f, rgb(0, 0, 0)}, {1.0f, rgb(1, 1, 1)}}));
    Pigment* uv = create_pigment();
    uv->type = kUVMapPattern;
    uv->blend_map = map;

    Colour c;
    // Without a hit there are no uv coordinates, so the uv map aborts with this message.
    EXPECT_THROW(compute_pigment(c, uv, {0.5, 0.0, 0.0}, nullptr), RenderAbort);
    EXPECT_NE(
        messages.find("The 'uv_mapping' pattern cannot be used as part of a pigment function!"),
        std::string::npos);

    Intersection hit;
    hit.uv = {0.25, 0.9};
    // The inner gradient sees u = 0.25 as its x, not the point's 0.75, so the result is grey 0.25.
    EXPECT_TRUE(compute_pigment(c, uv, {0.75, 0.0, 0.0}, &hit));
    expect_colour_near(c, rgb(0.25f, 0.25f, 0.25f));
    destroy_pigment(uv);
}

TEST_F(PigmentTest, PatternWithoutMapGetsTheBuiltInMapOfItsKind) {
    Pigment* checker = create_pigment();
    checker->type = kCheckerPattern;
    // The built-in checker map carries no filter or transmit, so posting returns false.
    EXPECT_FALSE(post_pigment(checker));
    EXPECT_EQ(checker->blend_map, default_colour_map(kCheckerPattern));
    Colour c;
    compute_pigment(c, checker, {0.5, 0.5, 0.5}, nullptr);
    // Value 0, the origin's cell, maps to blue, and value 1, the next cell in x, maps to green.
    expect_colour_near(c, rgb(0, 0, 1));
    compute_pigment(c, checker, {1.5, 0.5, 0.5}, nullptr);
    expect_colour_near(c, rgb(0, 1, 0));
    compute_pigment(c, checker, {1.5, 1.5, 0.5}, nullptr);
    expect_colour_near(c, rgb(0, 0, 1));
    destroy_pigment(checker);
}

TEST_F(PigmentTest, PigmentOfKindNoneBecomesBlackWithOneWarning) {
    Pigment* p = create_pigment();
    p->colour = rgb(1, 1, 1);
    EXPECT_FALSE(post_pigment(p));
    // Posting twice still gives a single warning. The kind becomes plain, the white set above is
    // dropped, and the colour comes out black.
    EXPECT_FALSE(post_pigment(p));
    EXPECT_EQ(p->type, kPlainPattern);
    EXPECT_EQ(testing::count_of(messages, "Warning: No pigment type given."), 1);
    expect_colour_near(at(p, 0.0), Colour{});
    destroy_pigment(p);
}

TEST_F(PigmentTest, PostProcessingFindsFilterAndTransmitAnywhere) {
    Pigment* plain = testing::plain_pigment(rgb(1, 1, 1, 0, 0.5f));
    plain->warps = create_warp(kTurbulenceWarp);
    EXPECT_TRUE(post_pigment(plain));
    EXPECT_TRUE(plain->flags & kHasFilterFlag);
    EXPECT_EQ(plain->warps, nullptr) << "a plain pigment has nothing to warp";

    Pigment* opaque_map =
        gradient_pigment(testing::colour_map({{0.0f, rgb(1, 0, 0)}, {1.0f, rgb(0, 1, 0)}}));
    EXPECT_FALSE(post_pigment(opaque_map));
    Pigment* filtered_map =
        gradient_pigment(testing::colour_map({{0.0f, rgb(1, 0, 0)}, {1.0f, rgb(0, 1, 0, 0.2f)}}));
    // Filter in any one entry of a colour map is enough for post_pigment to return true.
    EXPECT_TRUE(post_pigment(filtered_map));

    BlendMap* map = create_blend_map();
    map->map_type = kPigmentMap;
    map->count = 2;
    map->entries = create_blend_map_entries(2);
    map->entries[0].pigment = testing::plain_pigment(rgb(0, 0, 0, 0, 1));
    map->entries[1].pigment = create_pigment();  // kind none: posted too
    Pigment* pigment_map = gradient_pigment(map);
    // Transmit in the first sub-pigment makes the whole pigment map return true, and posting
    // reaches the pigment of each entry.
    EXPECT_TRUE(post_pigment(pigment_map));
    EXPECT_EQ(map->entries[1].pigment->type, kPlainPattern) << "every entry is completed";

    // The chain behind a pigment is completed with it.
    Pigment* chain = testing::plain_pigment(rgb(1, 0, 0));
    chain->next = create_pigment();
    // The chained pigment is posted too, as kPostDoneFlag shows, even though the result for the
    // first link is false.
    EXPECT_FALSE(post_pigment(chain));
    EXPECT_TRUE(chain->next->flags & kPostDoneFlag);

    for (Pigment* p : {plain, opaque_map, filtered_map, pigment_map, chain}) destroy_pigment(p);
}

TEST_F(PigmentTest, MissingPigmentsAndAveragesWithoutMapAreFatal) {
    EXPECT_THROW(post_pigment(nullptr), RenderAbort);
    EXPECT_NE(messages.find("Missing pigment"), std::string::npos);
    Pigment* average = create_pigment();
    average->type = kAveragePattern;
    EXPECT_THROW(post_pigment(average), RenderAbort);
    EXPECT_NE(messages.find("Missing pigment_map in average pigment"), std::string::npos);
    destroy_pigment(average);
}

TEST_F(PigmentTest, CopiesAreIndependent) {
    Pigment* source =
        gradient_pigment(testing::colour_map({{0.0f, rgb(1, 0, 0)}, {1.0f, rgb(0, 1, 0)}}));
    source->warps = create_warp(kRepeatWarp);
    source->next = testing::plain_pigment(rgb(0, 0, 1));
    make_crackle_pattern(source);
    make_crackle_pattern(source);  // a second call keeps the one cache
    // The type goes back to gradient, but the crackle cache remains and still has to be copied and
    // freed.
    source->type = kGradientPattern;

    Pigment* copy = copy_pigment(source);
    EXPECT_EQ(copy->references, 1);
    EXPECT_NE(copy->warps, source->warps);
    EXPECT_NE(copy->vals.crackle.cache, source->vals.crackle.cache);
    EXPECT_EQ(copy->blend_map, source->blend_map) << "blend maps are shared by reference";
    EXPECT_EQ(source->blend_map->references, 2);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_NE(copy->next, source->next);

    // Changing the copy's chained pigment and its warp must leave the source untouched, which
    // shows both were deep copies.
    copy->next->colour = rgb(1, 1, 1);
    static_cast<RepeatWarp*>(copy->warps)->width = 5.0f;
    EXPECT_EQ(source->next->colour, rgb(0, 0, 1));
    EXPECT_EQ(static_cast<RepeatWarp*>(source->warps)->width, 0.0f);

    destroy_pigment(copy);
    EXPECT_EQ(source->blend_map->references, 1);
    // The source still evaluates after the copy is gone: at 0.5 it sits halfway between red and
    // green.
    expect_colour_near(at(source, 0.5), rgb(0.5f, 0.5f, 0));
    destroy_pigment(source);
}

}  // namespace
}  // namespace tracer
