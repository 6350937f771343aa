/*
 * Keeps blend maps, the value-to-entry tables behind patterns. Maps are shared by reference count,
 * and when the last reference goes, destruction releases each entry's pigment, normal or texture
 * according to the map's type. search_blend_map finds the entries that bracket a pattern value.
 * Patterns given no map get one of the constant built-in colour maps, which carry kBuiltInMap as
 * their count so sharing and destroying skip them.
 */
#include "tracer/materials/blend_map.h"

#include <new>

#include "tracer/core/memory.h"
#include "tracer/materials/normal.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/texture.h"

namespace tracer {

namespace {

// A colour with zero filter and transmit.
constexpr Colour rgb(float red, float green, float blue) {
    return {red, green, blue, 0.0f, 0.0f};
}

// The built-in colour maps: constant for the life of the process, shared by every pigment that
// was given no map. Their reference count keeps them out of counting and freeing.
constexpr BlendMapEntry kCheckerEntries[] = {{0.0f, rgb(0, 0, 1)}, {1.0f, rgb(0, 1, 0)}};
constexpr BlendMapEntry kHexagonEntries[] = {
    {0.0f, rgb(0, 0, 1)}, {1.0f, rgb(0, 1, 0)}, {2.0f, rgb(1, 0, 0)}};
constexpr BlendMapEntry kBrickEntries[] = {{0.0f, rgb(0.5f, 0.5f, 0.5f)},
                                           {1.0f, rgb(0.6f, 0.15f, 0.15f)}};
// Pairs of entries at one value make a hard step instead of a ramp; search_blend_map shows how
// such a pair is read.
constexpr BlendMapEntry kBozoEntries[] = {{0.4f, rgb(1, 1, 1)}, {0.4f, rgb(0, 1, 0)},
                                          {0.6f, rgb(0, 1, 0)}, {0.6f, rgb(0, 0, 1)},
                                          {0.8f, rgb(0, 0, 1)}, {0.8f, rgb(1, 0, 0)}};
constexpr BlendMapEntry kMarbleEntries[] = {
    {0.0f, rgb(0.9f, 0.8f, 0.8f)}, {0.9f, rgb(0.9f, 0.08f, 0.08f)}, {0.9f, rgb(0, 0, 0)}};
constexpr BlendMapEntry kWoodEntries[] = {{0.6f, rgb(0.666f, 0.312f, 0.2f)},
                                          {0.6f, rgb(0.4f, 0.1333f, 0.066f)}};
constexpr BlendMapEntry kAgateEntries[] = {
    {0.0f, rgb(1, 1, 1)},          {0.5f, rgb(0.95f, 0.75f, 0.5f)}, {0.5f, rgb(0.9f, 0.7f, 0.5f)},
    {0.6f, rgb(0.9f, 0.7f, 0.4f)}, {0.6f, rgb(1, 0.7f, 0.4f)},      {1.0f, rgb(0.6f, 0.3f, 0)}};
constexpr BlendMapEntry kMandelEntries[] = {{0.001f, rgb(0, 0, 0)},
                                            {0.001f, rgb(0, 1, 1)},
                                            {0.012f, rgb(1, 1, 0)},
                                            {0.015f, rgb(1, 0, 1)},
                                            {0.1f, rgb(0, 1, 1)}};
constexpr BlendMapEntry kRadialEntries[] = {
    {0.0f, rgb(0, 1, 1)}, {0.333f, rgb(1, 1, 0)}, {0.666f, rgb(1, 0, 1)}, {1.0f, rgb(0, 1, 1)}};
constexpr BlendMapEntry kGreyEntries[] = {{0.0f, rgb(0, 0, 0)}, {1.0f, rgb(1, 1, 1)}};

template <int N>
constexpr BlendMap built_in(const BlendMapEntry (&entries)[N]) {
    // Builds the map from its count N, the colour-map type and kBuiltInMap in the reference count.
    // The const_cast is there only because the field holds a non-const pointer.
    return {N, kColourMap, kBuiltInMap, const_cast<BlendMapEntry*>(entries)};
}

constexpr BlendMap kCheckerMap = built_in(kCheckerEntries);
constexpr BlendMap kHexagonMap = built_in(kHexagonEntries);
constexpr BlendMap kBrickMap = built_in(kBrickEntries);
constexpr BlendMap kBozoMap = built_in(kBozoEntries);
constexpr BlendMap kMarbleMap = built_in(kMarbleEntries);
constexpr BlendMap kWoodMap = built_in(kWoodEntries);
constexpr BlendMap kAgateMap = built_in(kAgateEntries);
constexpr BlendMap kMandelMap = built_in(kMandelEntries);
constexpr BlendMap kRadialMap = built_in(kRadialEntries);
constexpr BlendMap kGreyMap = built_in(kGreyEntries);

}  // namespace

BlendMap* create_blend_map() {
    return tracer_new<BlendMap>("blend map");
}

BlendMapEntry* create_blend_map_entries(int count) {
    auto* entries = static_cast<BlendMapEntry*>(
        tracer_calloc(std::size_t(count), sizeof(BlendMapEntry), "blend map entries"));
    // tracer_calloc zero-fills the array, then each entry is constructed in place so it takes
    // BlendMapEntry's defaults.
    for (int i = 0; i < count; ++i) new (&entries[i]) BlendMapEntry{};
    return entries;
}

BlendMap* copy_blend_map(BlendMap* map) {
    // Copying shares: the same map comes back with one more reference, and null passes through.
    if (map != nullptr && map->references != kBuiltInMap) ++map->references;
    return map;
}

void destroy_blend_map(BlendMap* map) {
    if (map == nullptr || map->references == kBuiltInMap) return;
    if (--map->references > 0) return;
    // Pigment and density maps both hold pigments; colour maps and other types own nothing but the
    // entry array.
    for (int i = 0; i < map->count; ++i) {
        BlendMapEntry& entry = map->entries[i];
        switch (map->map_type) {
            case kPigmentMap:
            case kDensityMap:
                destroy_pigment(entry.pigment);
                break;
            case kNormalMap:
                destroy_tnormal(entry.normal);
                break;
            case kTextureMap:
                destroy_texture(entry.texture);
                break;
            default:
                break;
        }
    }
    if (map->entries != nullptr) tracer_free(map->entries);
    tracer_free(map);
}

// Entries must be in ascending value order. A value at or below the first entry, or at or above
// the last, gives that entry twice, and an exact match gives the first entry with that value
// twice; anything else gives the entry before and the first one above. With the bozo map, 0.3 and
// 0.4 give white, 0.5 the two greens, 0.6 the first green at 0.6, 0.7 the two blues and 0.8 the
// last red.
BlendRange search_blend_map(const BlendMap* map, double value) {
    const BlendMapEntry* entries = map->entries;
    const int count = map->count;
    // An empty map gives two nulls.
    if (count <= 0) return {nullptr, nullptr};
    const BlendMapEntry* last = &entries[count - 1];
    if (value >= last->value) return {last, last};
    int i = 0;
    while (entries[i].value < value) ++i;
    const BlendMapEntry* hi = &entries[i];
    if (i == 0 || value == hi->value) return {hi, hi};
    return {hi - 1, hi};
}

BlendMap* default_colour_map(int pattern_kind) {
    const BlendMap* map;
    // Checker and object patterns share the checker map; kinds not listed get the black-to-white
    // grey ramp.
    switch (pattern_kind) {
        case kCheckerPattern:
        case kObjectPattern:
            map = &kCheckerMap;
            break;
        case kHexagonPattern:
            map = &kHexagonMap;
            break;
        case kBrickPattern:
            map = &kBrickMap;
            break;
        case kBozoPattern:
            map = &kBozoMap;
            break;
        case kMarblePattern:
            map = &kMarbleMap;
            break;
        case kWoodPattern:
            map = &kWoodMap;
            break;
        case kAgatePattern:
            map = &kAgateMap;
            break;
        case kMandelPattern:
            map = &kMandelMap;
            break;
        case kRadialPattern:
            map = &kRadialMap;
            break;
        default:
            map = &kGreyMap;
            break;
    }
    // Built-in maps are never written: their count keeps them out of copying and destroying.
    return const_cast<BlendMap*>(map);
}

}  // namespace tracer
