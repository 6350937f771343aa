#pragma once
// Blend maps: entries sorted by value that a pattern value selects from — colours, pigments,
// normal records, textures, slopes or densities.

#include <cstdint>

#include "tracer/math/colour.h"

namespace tracer {

struct Pigment;
struct TNormal;
struct Texture;

// BlendMap::map_type.
inline constexpr int kPigmentMap = 0;
inline constexpr int kNormalMap = 1;
inline constexpr int kTextureMap = 4;
inline constexpr int kColourMap = 5;
inline constexpr int kSlopeMap = 6;
inline constexpr int kDensityMap = 7;

// A map with this reference count is built in: never counted, never freed.
inline constexpr std::int32_t kBuiltInMap = -1;

struct BlendMapEntry {
    float value = 0.0f;
    Colour colour;               // colour maps
    double height = 0.0;         // slope maps
    double slope = 0.0;          // slope maps
    Pigment* pigment = nullptr;  // pigment and density maps
    TNormal* normal = nullptr;   // normal maps
    Texture* texture = nullptr;  // texture maps
};

struct BlendMap {
    std::int16_t count = 0;
    std::int16_t map_type = kColourMap;
    std::int32_t references = 1;
    BlendMapEntry* entries = nullptr;
};

BlendMap* create_blend_map();                        // no entries, colour map, one reference
BlendMapEntry* create_blend_map_entries(int count);  // zero-filled
BlendMap* copy_blend_map(BlendMap* map);             // one more reference (none for a built-in map)
// Drops a reference; the last one frees the entries' records by map type, the entries and the
// map. Accepts null and built-in maps.
void destroy_blend_map(BlendMap* map);

// The entries around a value: lo == hi when the value is at or beyond the last entry, below
// the first, or exactly on an entry.
struct BlendRange {
    const BlendMapEntry* lo;
    const BlendMapEntry* hi;
};
BlendRange search_blend_map(const BlendMap* map, double value);

// Weight of hi between lo and hi (0 when they are one entry).
inline double blend_fraction(const BlendRange& range, double value) {
    if (range.lo == range.hi) return 1.0;
    return (value - range.lo->value) / (double(range.hi->value) - range.lo->value);
}

// The colour map a pattern of the given kind uses when it is given none; shared by the whole
// process.
BlendMap* default_colour_map(int pattern_kind);

}  // namespace tracer
