/*
 * Exercises the texture records: creation defaults, deep copies of layer chains and material
 * lists, reference-counted destruction, post-processing that completes layers and pushes flags
 * down, the opacity test, and transforms sent to each layer's pigment and normal. The fixture
 * snapshots the allocation statistics in SetUp and checks in TearDown that the block count is
 * unchanged, so each test must destroy every texture it builds. Helpers build a single layer, a
 * bitmap-patterned material list and a two-entry checker texture map from fresh records, which the
 * tests then pass to the functions under test.
 */
#include "tracer/materials/texture.h"

#include <gtest/gtest.h>

#include "materials/materials_test_support.h"
#include "tracer/materials/warps.h"

namespace tracer {
namespace {

using testing::rgb;

class TextureTest : public testing::MaterialsTest {
protected:
    void SetUp() override {
        MaterialsTest::SetUp();
        // Taken after the base SetUp so that allocations made by the base fixture are not counted
        // against the test.
        before_ = allocation_stats();
    }
    void TearDown() override {
        // Only block counts are compared: a record created in the test body and not destroyed
        // before it ends leaves the count higher.
        EXPECT_EQ(allocation_stats().blocks, before_.blocks) << "records left behind";
        MaterialsTest::TearDown();
    }

    // A plain layer with a solid pigment, a bump normal and a default finish.
    static Texture* layer(const Colour& colour) {
        Texture* t = create_texture();
        t->pigment = testing::plain_pigment(colour);
        t->normal = create_tnormal();
        t->normal->type = kBumpsPattern;
        t->finish = create_finish();
        return t;
    }

    // Builds a bitmap-patterned texture whose materials list holds one layer per colour, in the
    // given order. tail always points at the link to fill next, so the empty list needs no special
    // case, and material_count stays in step with the links (three colours give 3).
    static Texture* material_map(std::initializer_list<Colour> colours) {
        Texture* map = create_texture();
        map->type = kBitmapPattern;
        Texture** tail = &map->materials;
        for (const Colour& c : colours) {
            *tail = layer(c);
            tail = &(*tail)->next_material;
            ++map->material_count;
        }
        return map;
    }

    // Two-entry texture map on a checker pattern: entry 0 keeps its default value and holds lo,
    // entry 1 sits at value 1.0 and holds hi. The map takes both textures as its entries, so
    // destroying the result must free them too, or the TearDown check fails.
    static Texture* texture_map(Texture* lo, Texture* hi) {
        Texture* t = create_texture();
        t->type = kCheckerPattern;
        t->blend_map = create_blend_map();
        t->blend_map->map_type = kTextureMap;
        t->blend_map->count = 2;
        t->blend_map->entries = create_blend_map_entries(2);
        t->blend_map->entries[0].texture = lo;
        t->blend_map->entries[1].value = 1.0f;
        t->blend_map->entries[1].texture = hi;
        return t;
    }

private:
    // Allocation snapshot taken in SetUp and compared in TearDown.
    AllocationStats before_;
};

TEST_F(TextureTest, NewTexturesArePlainWithoutLinks) {
    Texture* t = create_texture();
    EXPECT_EQ(t->type, kPlainPattern);
    EXPECT_EQ(t->references, 1);
    EXPECT_EQ(t->pigment, nullptr);
    EXPECT_EQ(t->finish, nullptr);
    EXPECT_EQ(t->next, nullptr);
    destroy_texture(t);

    Texture* fallback = create_default_texture();
    ASSERT_NE(fallback->pigment, nullptr);
    EXPECT_EQ(fallback->pigment->type, kNoPattern);
    ASSERT_NE(fallback->finish, nullptr);
    EXPECT_EQ(fallback->finish->diffuse, 0.6f);
    EXPECT_EQ(fallback->finish->ambient[0], 0.1f);
    EXPECT_EQ(fallback->normal, nullptr);
    destroy_texture(fallback);
}

// The copy must be deep along the next chain: changing the copy's finishes and pigment below
// leaves the source's values (diffuse 0.6, phong 0, green pigment) as layer set them.
TEST_F(TextureTest, CopiesHaveTheirOwnLayersAndFinishes) {
    Texture* source = layer(rgb(1, 0, 0));
    source->next = layer(rgb(0, 1, 0));
    Texture* copy = copy_texture(source);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(copy->next->next, nullptr);
    EXPECT_NE(copy->finish, source->finish);
    EXPECT_NE(copy->next->finish, source->next->finish);
    EXPECT_NE(copy->pigment, source->pigment);
    EXPECT_NE(copy->normal, source->normal);

    copy->finish->diffuse = 0.1f;
    copy->next->finish->phong = 1.0f;
    copy->next->pigment->colour = rgb(0, 0, 1);
    EXPECT_EQ(source->finish->diffuse, 0.6f);
    EXPECT_EQ(source->next->finish->phong, 0.0f);
    EXPECT_EQ(source->next->pigment->colour, rgb(0, 1, 0));
    destroy_texture(copy);
    destroy_texture(source);
}

// The walk advances both lists in step. The inner ASSERT catches a copy longer than the source,
// and the final count of 3 catches one that is shorter. Destroying map before copy shows that the
// copy shares no material records with it.
TEST_F(TextureTest, MaterialListsAreCopiedAndFreedWithTheTexture) {
    Texture* map = material_map({rgb(1, 0, 0), rgb(0, 1, 0), rgb(0, 0, 1)});
    Texture* copy = copy_texture(map);
    EXPECT_EQ(copy->material_count, 3);
    int n = 0;
    for (const Texture *m = copy->materials, *s = map->materials; m != nullptr;
         m = m->next_material, s = s->next_material) {
        ASSERT_NE(s, nullptr);
        EXPECT_NE(m, s);
        EXPECT_EQ(m->pigment->colour, s->pigment->colour);
        ++n;
    }
    EXPECT_EQ(n, 3);
    destroy_texture(map);
    destroy_texture(copy);
}

// With references raised to 2, the first destroy only decrements the count, so the blend map and
// its entries stay readable. The second destroy frees everything, which the TearDown block check
// confirms.
TEST_F(TextureTest, SharedTexturesLiveUntilTheLastReference) {
    Texture* t = layer(rgb(1, 0, 0));
    Texture* shared = texture_map(t, layer(rgb(0, 1, 0)));
    ++shared->references;
    destroy_texture(shared);
    EXPECT_EQ(shared->references, 1);
    EXPECT_EQ(shared->blend_map->entries[0].texture->pigment->colour, rgb(1, 0, 0));
    destroy_texture(shared);
}

// post_textures copies the texture's dont-scale-bumps flag onto its normal, marks pigments and
// normals as done, and turns a no-pattern pigment into a plain one on every layer of the next
// chain. The texture itself is left unmarked.
TEST_F(TextureTest, PostProcessingCompletesLayersAndMaps) {
    Texture* plain = layer(rgb(1, 0, 0));
    plain->flags |= kDontScaleBumpsFlag;
    plain->next = layer(rgb(0, 1, 0));
    plain->next->pigment->type = kNoPattern;
    post_textures(plain);
    EXPECT_TRUE(plain->normal->flags & kDontScaleBumpsFlag);
    EXPECT_TRUE(plain->normal->flags & kPostDoneFlag);
    EXPECT_TRUE(plain->pigment->flags & kPostDoneFlag);
    EXPECT_EQ(plain->next->pigment->type, kPlainPattern) << "every layer is completed";
    EXPECT_FALSE(plain->flags & kPostDoneFlag) << "shared textures are walked again each time";

    // For a texture map, the flag is pushed down into each entry texture and from there onto the
    // entry's normal.
    Texture* blended = texture_map(layer(rgb(1, 0, 0)), layer(rgb(0, 1, 0)));
    blended->flags |= kDontScaleBumpsFlag;
    post_textures(blended);
    for (int i = 0; i < 2; ++i) {
        const Texture* entry = blended->blend_map->entries[i].texture;
        EXPECT_TRUE(entry->flags & kDontScaleBumpsFlag);
        EXPECT_TRUE(entry->normal->flags & kDontScaleBumpsFlag);
        EXPECT_TRUE(entry->pigment->flags & kPostDoneFlag);
    }

    // Material lists are walked as well, so each material's pigment is completed.
    Texture* materials = material_map({rgb(1, 0, 0), rgb(0, 1, 0)});
    post_textures(materials);
    for (const Texture* m = materials->materials; m != nullptr; m = m->next_material)
        EXPECT_TRUE(m->pigment->flags & kPostDoneFlag);

    for (Texture* t : {plain, blended, materials}) destroy_texture(t);
}

// Failures are written to the message log before RenderAbort is thrown. Both an averaged texture
// with no map and a plain texture with no pigment fail.
TEST_F(TextureTest, PostProcessingReportsMissingParts) {
    Texture* average = create_texture();
    average->type = kAveragePattern;
    EXPECT_THROW(post_textures(average), RenderAbort);
    EXPECT_NE(messages.find("No texture map in averaged texture."), std::string::npos);
    destroy_texture(average);

    Texture* bare = create_texture();
    // Cleared so the second find cannot match text left by the first failure.
    messages.clear();
    EXPECT_THROW(post_textures(bare), RenderAbort);
    EXPECT_NE(messages.find("Missing pigment"), std::string::npos);
    destroy_texture(bare);
}

// From the cases, a layered texture counts as opaque as soon as any layer has zero filter and
// transmit, whether that layer is first or second in the next chain.
TEST_F(TextureTest, OpacityFollowsThePigmentsFilterAndTransmit) {
    struct Case {
        const char* what;
        Colour first, second;
        bool two_layers;
        bool expected;
    } cases[] = {
        {"an opaque layer", rgb(1, 0, 0), {}, false, true},
        {"a filtering layer", rgb(1, 0, 0, 0.5f), {}, false, false},
        {"an opaque layer under a filtering one", rgb(1, 0, 0, 0.5f), rgb(1, 0, 0), true, true},
        {"a filtering layer under an opaque one", rgb(1, 0, 0), rgb(1, 0, 0, 0, 0.2f), true, true},
    };
    for (const Case& c : cases) {
        Texture* t = layer(c.first);
        if (c.two_layers) t->next = layer(c.second);
        post_textures(t);
        EXPECT_EQ(texture_is_opaque(t), c.expected) << c.what;
        destroy_texture(t);
    }

    // A material list is opaque only if every material is, so one fully transmitting material
    // makes the whole map non-opaque. A blend-map texture is reported non-opaque even when both of
    // its entries are opaque.
    Texture* opaque_materials = material_map({rgb(1, 0, 0), rgb(0, 1, 0)});
    Texture* clear_materials = material_map({rgb(1, 0, 0), rgb(0, 1, 0, 0, 1)});
    Texture* blended = texture_map(layer(rgb(1, 0, 0)), layer(rgb(0, 1, 0)));
    for (Texture* t : {opaque_materials, clear_materials, blended}) post_textures(t);
    EXPECT_TRUE(texture_is_opaque(opaque_materials));
    EXPECT_FALSE(texture_is_opaque(clear_materials));
    EXPECT_FALSE(texture_is_opaque(blended))
        << "pattern-blended textures are never taken as opaque";
    for (Texture* t : {opaque_materials, clear_materials, blended}) destroy_texture(t);
}

// Returns the first warp of a pattern header when it is a transform warp, and null otherwise. The
// tests below rely on transform_texture putting its transform at the head of the list.
const TransformWarp* head_transform(const PatternHeader* h) {
    if (h->warps == nullptr || h->warps->type != kTransformWarp) return nullptr;
    return static_cast<const TransformWarp*>(h->warps);
}

// Two transforms in a row must merge into a single warp on each layer's pigment and normal rather
// than stacking, and a plain layered texture's own warp list stays empty.
TEST_F(TextureTest, TransformsGoToEveryLayersPigmentAndNormal) {
    Transform move, scale;
    make_translation_transform(move, {1.0, 2.0, 3.0});
    make_scaling_transform(scale, {2.0, 2.0, 2.0});

    Texture* plain = layer(rgb(1, 0, 0));
    plain->next = layer(rgb(0, 1, 0));
    transform_texture(plain, move);
    transform_texture(plain, scale);
    for (const Texture* l = plain; l != nullptr; l = l->next) {
        for (const PatternHeader* h : {static_cast<const PatternHeader*>(l->pigment),
                                       static_cast<const PatternHeader*>(l->normal)}) {
            const TransformWarp* w = head_transform(h);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->next, nullptr) << "both transforms are composed into one warp";
            // Translation first, then scaling: the origin of pattern space lands at (2, 4, 6).
            testing::expect_vector_near(transform_point(w->transform, {0.0, 0.0, 0.0}),
                                        {2.0, 4.0, 6.0});
        }
    }
    EXPECT_EQ(plain->warps, nullptr);

    // For a pattern texture, the transform goes on the texture's own warps, in front of the
    // existing repeat warp, and is not pushed down into the map's entry textures.
    Texture* blended = texture_map(layer(rgb(1, 0, 0)), layer(rgb(0, 1, 0)));
    blended->warps = create_warp(kRepeatWarp);
    transform_texture(blended, move);
    const TransformWarp* w = head_transform(blended);
    ASSERT_NE(w, nullptr) << "a list starting with another warp gets a transform in front";
    EXPECT_EQ(w->next->type, kRepeatWarp);
    EXPECT_EQ(blended->blend_map->entries[0].texture->pigment->warps, nullptr);

    destroy_texture(plain);
    destroy_texture(blended);
}

}  // namespace
}  // namespace tracer
