/*
 * Tests blend maps. search_blend_map finds the pair of entries around a value, and blend_fraction
 * places the value between them. Fresh maps and entry arrays start empty. copy_blend_map and
 * destroy_blend_map share one record by reference count, and the last destroy frees the entry
 * records that match map_type. Built-in colour maps are looked up by pattern kind, and their
 * references field holds kBuiltInMap instead of a count. Block counts from allocation_stats are
 * compared before and after to show that the last release leaves no blocks behind.
 */
#include "tracer/materials/blend_map.h"

#include <gtest/gtest.h>

#include "materials/materials_test_support.h"
#include "tracer/materials/texture.h"

namespace tracer {
namespace {

using testing::rgb;

TEST(BlendMap, SearchFindsTheEntriesAroundAValue) {
    // Entries are indexed 0..3 with values 0.25, 0.5, 0.5 and 0.75, so the duplicate pair at 0.5
    // tests which of two equal entries the search picks; the colours are left default.
    BlendMap* map = testing::colour_map({{0.25f, {}}, {0.5f, {}}, {0.5f, {}}, {0.75f, {}}});
    struct Case {
        double value;
        int lo, hi;
    } cases[] = {
        {0.125, 0, 0},                              // below the first entry: the first alone
        {0.25, 0, 0},                               // exactly on an entry: that entry alone
        {0.375, 0, 1}, {0.5, 1, 1},                 // the first of equal entries
        {0.625, 2, 3}, {0.75, 3, 3}, {0.95, 3, 3},  // at or beyond the last: the last alone
    };
    // The range holds pointers into the entry array, so subtracting map->entries turns them into
    // indices. For example, 0.375 lies between 0.25 and 0.5, giving 0 and 1, and 0.625 lies past
    // both 0.5 entries, giving 2 and 3.
    for (const Case& c : cases) {
        const BlendRange range = search_blend_map(map, c.value);
        EXPECT_EQ(range.lo - map->entries, c.lo) << c.value;
        EXPECT_EQ(range.hi - map->entries, c.hi) << c.value;
    }
    // The fraction is the value's position between the two entries: (0.375 − 0.25) / (0.5 − 0.25)
    // = 0.5.
    EXPECT_EQ(blend_fraction(search_blend_map(map, 0.375), 0.375), 0.5);
    destroy_blend_map(map);
}

// A new map has no entries, is a colour map and holds one reference. Entries come from a separate
// allocation that the caller attaches, and the caller must set count to match.
TEST(BlendMap, NewMapsAndEntriesStartEmpty) {
    BlendMap* map = create_blend_map();
    EXPECT_EQ(map->count, 0);
    EXPECT_EQ(map->map_type, kColourMap);
    EXPECT_EQ(map->references, 1);
    EXPECT_EQ(map->entries, nullptr);
    map->entries = create_blend_map_entries(3);
    map->count = 3;
    // Each allocated entry is zeroed: value 0, no pigment and a default colour.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(map->entries[i].value, 0.0f);
        EXPECT_EQ(map->entries[i].pigment, nullptr);
        EXPECT_EQ(map->entries[i].colour, Colour{});
    }
    destroy_blend_map(map);
}

// Each map type is filled with the kind of record it owns. Pigment and density maps get a chain of
// two pigments linked through next, so a complete free has to follow that chain. Colour and slope
// maps hold no records.
TEST(BlendMap, LastReferenceFreesTheEntriesRecordsByMapType) {
    const AllocationStats before = allocation_stats();
    for (int type : {kPigmentMap, kDensityMap, kNormalMap, kTextureMap, kColourMap, kSlopeMap}) {
        BlendMap* map = create_blend_map();
        map->map_type = static_cast<std::int16_t>(type);
        map->count = 2;
        map->entries = create_blend_map_entries(2);
        for (int i = 0; i < 2; ++i) {
            BlendMapEntry& e = map->entries[i];
            if (type == kPigmentMap || type == kDensityMap) {
                e.pigment = testing::plain_pigment(rgb(1, 0, 0));
                e.pigment->next = testing::plain_pigment(rgb(0, 1, 0));
            } else if (type == kNormalMap) {
                e.normal = create_tnormal();
            } else if (type == kTextureMap) {
                e.texture = create_default_texture();
            }
        }
        // Copying returns the same pointer and raises the count to 2, so the map is shared, not
        // duplicated.
        BlendMap* shared = copy_blend_map(map);
        EXPECT_EQ(shared, map);
        EXPECT_EQ(map->references, 2);
        // The first destroy only lowers the count. Only the second one frees the map, its entries
        // and their records.
        destroy_blend_map(map);
        EXPECT_EQ(shared->references, 1);
        destroy_blend_map(shared);
        // An equal block count for each type shows that destroying the map released the records of
        // that type.
        EXPECT_EQ(allocation_stats().blocks, before.blocks) << "map type " << type;
    }
}

// The kBuiltInMap value in references makes copy and destroy leave the map untouched, so later
// lookups return the same object.
TEST(BlendMap, BuiltInMapsAreSharedAndNeverCounted) {
    BlendMap* checker = default_colour_map(kCheckerPattern);
    EXPECT_EQ(checker->references, kBuiltInMap);
    EXPECT_EQ(copy_blend_map(checker), checker);
    destroy_blend_map(checker);
    EXPECT_EQ(checker->references, kBuiltInMap);
    EXPECT_EQ(default_colour_map(kCheckerPattern), checker);
    // The object pattern gets the same built-in map as the checker pattern.
    EXPECT_EQ(default_colour_map(kObjectPattern), checker);
}

// Each case gives the entry count, the last entry's value and the last entry's colour of the
// built-in map for one pattern kind.
TEST(BlendMap, BuiltInMapsByPatternKind) {
    struct Case {
        int kind;
        int count;
        float last_value;
        Colour last_colour;
    } cases[] = {
        {kCheckerPattern, 2, 1.0f, rgb(0, 1, 0)},
        {kHexagonPattern, 3, 2.0f, rgb(1, 0, 0)},
        {kBrickPattern, 2, 1.0f, rgb(0.6f, 0.15f, 0.15f)},
        {kBozoPattern, 6, 0.8f, rgb(1, 0, 0)},
        {kMarblePattern, 3, 0.9f, rgb(0, 0, 0)},
        {kWoodPattern, 2, 0.6f, rgb(0.4f, 0.1333f, 0.066f)},
        {kAgatePattern, 6, 1.0f, rgb(0.6f, 0.3f, 0)},
        {kMandelPattern, 5, 0.1f, rgb(0, 1, 1)},
        {kRadialPattern, 4, 1.0f, rgb(0, 1, 1)},
        {kGranitePattern, 2, 1.0f, rgb(1, 1, 1)},
        {kSpiral1Pattern, 2, 1.0f, rgb(1, 1, 1)},
    };
    for (const Case& c : cases) {
        const BlendMap* map = default_colour_map(c.kind);
        ASSERT_EQ(map->count, c.count) << c.kind;
        EXPECT_EQ(map->map_type, kColourMap);
        EXPECT_EQ(map->entries[c.count - 1].value, c.last_value) << c.kind;
        EXPECT_EQ(map->entries[c.count - 1].colour, c.last_colour) << c.kind;
        // Entry values must not decrease, because the search above relies on that order.
        for (int i = 1; i < map->count; ++i)
            EXPECT_LE(map->entries[i - 1].value, map->entries[i].value);
    }
    // The first checker entry is blue, and the last (from the case table) is green.
    EXPECT_EQ(default_colour_map(kCheckerPattern)->entries[0].colour, rgb(0, 0, 1));
}

}  // namespace
}  // namespace tracer
