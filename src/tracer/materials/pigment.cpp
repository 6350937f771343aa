/*
 * Turns a pigment and a point into a colour. compute_pigment picks a path by the pigment's kind: a
 * plain colour, a weighted average of a blend map's entries, a u/v lookup, an image map, or a
 * pattern value looked up in a blend map. The entries of that map are colours, or nested pigments
 * evaluated recursively. The average, image and pattern paths first carry the point through the
 * pigment's warps. post_pigment must run before rendering: it fills in default maps, drops warps
 * from plain pigments, and caches in the flags whether filter or transmit appears anywhere.
 */
#include "tracer/materials/pigment.h"

#include <cmath>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/image.h"
#include "tracer/materials/patterns.h"
#include "tracer/materials/warps.h"
#include "tracer/objects/object.h"

namespace tracer {

namespace {

// Filter and transmit magnitudes at or below this count as zero when deciding whether a pigment
// lets light through.
constexpr double kFilterEpsilon = 1e-10;

// Pigment and density maps hold a pigment per entry; every other map type holds a colour per
// entry.
bool carries_pigments(const BlendMap* map) {
    return map->map_type == kPigmentMap || map->map_type == kDensityMap;
}

// Colour of one entry: its own colour, or its pigment evaluated at the point.
bool entry_colour(Colour& colour, const BlendMap* map, const BlendMapEntry& entry,
                  const Vector3& point, const Intersection* hit) {
    // For colour maps the entry's colour is used as is and always counts as found.
    if (!carries_pigments(map)) {
        colour = entry.colour;
        return true;
    }
    // A pigment-map entry without a pigment yields black and reports no colour.
    if (entry.pigment == nullptr) {
        colour = Colour{};
        return false;
    }
    return compute_pigment(colour, entry.pigment, point, hit);
}

// lo + f·(hi − lo) in every channel.
Colour blend_colours(const Colour& lo, const Colour& hi, double f) {
    Colour c;
    // Five channels, each blended on its own: with f = 0.25, lo = 0 and hi = 1 a channel gives
    // 0.25.
    for (int k = 0; k < 5; ++k) c[k] = static_cast<float>(lo[k] + f * (hi[k] - lo[k]));
    return c;
}

// Mean of every entry's colour, weighted by the entry's value: values 1 and 3 with red and blue
// give 0.25 red plus 0.75 blue. The entries' found results are not consulted, and this path always
// returns true.
bool average_pigment(Colour& colour, const Pigment* pigment, const Vector3& point,
                     const Intersection* hit) {
    Vector3 p;
    warp_point(p, point, pigment);
    colour = Colour{};
    const BlendMap* map = pigment->blend_map;
    // No map gives black, still reported as found.
    if (map == nullptr) return true;
    double sum[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double total = 0.0;
    for (int i = 0; i < map->count; ++i) {
        const BlendMapEntry& entry = map->entries[i];
        Colour c;
        entry_colour(c, map, entry, p, hit);
        for (int k = 0; k < 5; ++k) sum[k] += entry.value * c[k];
        total += entry.value;
    }
    // Weights that cancel out leave black rather than a division by zero.
    if (total != 0.0)
        for (int k = 0; k < 5; ++k) colour[k] = static_cast<float>(sum[k] / total);
    return true;
}

// Evaluates only the first map entry, at (u, v, 0). u and v come from the hit, refined by the
// object's own u/v operation when it has one. A null hit is fatal because there is no surface to
// map from.
bool uv_pigment(Colour& colour, const Pigment* pigment, const Intersection* hit) {
    if (hit == nullptr)
        fatal_error("The 'uv_mapping' pattern cannot be used as part of a pigment function!");
    colour = Colour{};
    const BlendMap* map = pigment->blend_map;
    // An empty or missing map gives black, reported as found.
    if (map == nullptr || map->count < 1) return true;
    const BlendMapEntry& first = map->entries[0];
    // A colour map's first colour is used directly, without any u/v lookup.
    if (!carries_pigments(map)) {
        colour = first.colour;
        return true;
    }
    UVVector uv = hit->uv;
    const SceneObject* object = hit->object;
    if (object != nullptr && object->methods != nullptr &&
        object->methods->uv_coordinates != nullptr)
        // The u/v operation only reads the hit.
        object->methods->uv_coordinates(uv, const_cast<SceneObject*>(object),
                                        const_cast<Intersection*>(hit));
    if (first.pigment == nullptr) return false;
    compute_pigment(colour, first.pigment, {uv.u, uv.v, 0.0}, hit);
    return true;
}

// Evaluates the pattern at the warped point, finds the entries bracketing the value, and blends
// their colours by blend_fraction. The result counts as found when either entry reports a colour.
bool pattern_pigment(Colour& colour, const Pigment* pigment, const Vector3& point,
                     const Intersection* hit) {
    Vector3 p;
    warp_point(p, point, pigment);
    // Without its own map, the kind's default colour map is used.
    const BlendMap* map =
        pigment->blend_map != nullptr ? pigment->blend_map : default_colour_map(pigment->type);
    const double value = Evaluate_TPat(pigment, p, hit);
    const BlendRange range = search_blend_map(map, value);
    // No bracketing entry gives black and not found.
    if (range.hi == nullptr) {
        colour = Colour{};
        return false;
    }
    bool found = entry_colour(colour, map, *range.hi, p, hit);
    // When both ends are the same entry, its colour is used unblended.
    if (range.lo != range.hi) {
        Colour lo;
        if (entry_colour(lo, map, *range.lo, p, hit)) found = true;
        colour = blend_colours(lo, colour, blend_fraction(range, value));
    }
    return found;
}

// True when any entry lets light through. For pigment maps this post-processes each entry's
// pigment, which also completes it; for colour maps it tests for a nonzero filter or transmit.
// Texture-map entries are not examined. The loop never stops early, so every nested pigment gets
// completed.
bool entries_have_filter(const BlendMap* map) {
    bool has_filter = false;
    for (int i = 0; i < map->count; ++i) {
        BlendMapEntry& entry = map->entries[i];
        if (carries_pigments(map)) {
            if (post_pigment(entry.pigment)) has_filter = true;
        } else if (map->map_type != kTextureMap) {
            if (std::fabs(entry.colour.filter) > kFilterEpsilon ||
                std::fabs(entry.colour.transmit) > kFilterEpsilon)
                has_filter = true;
        }
    }
    return has_filter;
}

}  // namespace

Pigment* create_pigment() {
    return tracer_new<Pigment>("pigment");
}

// Copies each pigment of the next chain in order, appending through a pointer to the last next
// field so the copies keep the source order. copy_tpattern handles the pattern-header parts, and
// each copy starts with one reference.
Pigment* copy_pigment(const Pigment* pigment) {
    Pigment* head = nullptr;
    Pigment** tail = &head;
    for (const Pigment* source = pigment; source != nullptr; source = source->next) {
        Pigment* copy = tracer_new<Pigment>("pigment");
        *copy = *source;
        copy_tpattern(*copy, *source);
        copy->references = 1;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void destroy_pigment(Pigment* pigment) {
    // Each pigment of a chain holds one reference to the next.
    while (pigment != nullptr) {
        // A pigment still referenced elsewhere ends the walk: it and everything after it stay
        // alive.
        if (--pigment->references > 0) return;
        Pigment* next = pigment->next;
        destroy_tpattern(*pigment);
        tracer_free(pigment);
        pigment = next;
    }
}

bool compute_pigment(Colour& colour, const Pigment* pigment, const Vector3& point,
                     const Intersection* hit) {
    if (pigment == nullptr) {
        colour = Colour{};
        return false;
    }
    switch (pigment->type) {
        // Kind none is black but still counts as found.
        case kNoPattern:
            colour = Colour{};
            return true;
        case kPlainPattern:
            colour = pigment->colour;
            return true;
        case kAveragePattern:
            return average_pigment(colour, pigment, point, hit);
        case kUVMapPattern:
            return uv_pigment(colour, pigment, hit);
        case kBitmapPattern: {
            Vector3 p;
            warp_point(p, point, pigment);
            // Colour starts black, so an image lookup that leaves it untouched yields black.
            colour = Colour{};
            return image_map_colour(pigment, p, colour);
        }
        default:
            return pattern_pigment(colour, pigment, point, hit);
    }
}

bool post_pigment(Pigment* pigment) {
    if (pigment == nullptr) fatal_error("Missing pigment");
    // Repeat calls on a shared pigment return the cached filter result without redoing any work.
    if (pigment->flags & kPostDoneFlag) return (pigment->flags & kHasFilterFlag) != 0;
    // A pigment never given a kind becomes plain black, with warning 150.
    if (pigment->type == kNoPattern) {
        pigment->type = kPlainPattern;
        pigment->colour = Colour{};
        warning(150, "No pigment type given.");
    }
    // The done flag is set before any recursion. A pigment reached again through its own maps
    // therefore returns at the check above instead of looping.
    pigment->flags |= kPostDoneFlag;
    if (pigment->type == kPlainPattern) {
        // A single colour has no point to warp.
        destroy_warps(pigment->warps);
        pigment->warps = nullptr;
    } else if (pigment->type == kAveragePattern) {
        if (pigment->blend_map == nullptr) fatal_error("Missing pigment_map in average pigment");
    } else if (pigment->type >= kWavesPattern && pigment->blend_map == nullptr) {
        pigment->blend_map = default_colour_map(pigment->type);
    }
    bool has_filter = std::fabs(pigment->colour.filter) > kFilterEpsilon ||
                      std::fabs(pigment->colour.transmit) > kFilterEpsilon;
    if (pigment->blend_map != nullptr && entries_have_filter(pigment->blend_map)) has_filter = true;
    // The pigment in vals is completed too, but its filter result does not feed this pigment's
    // flag.
    if (pigment->vals.pigment != nullptr) post_pigment(pigment->vals.pigment);
    if (has_filter) pigment->flags |= kHasFilterFlag;
    // The rest of the chain is completed, but its result does not change this pigment's flag or
    // return value.
    if (pigment->next != nullptr) post_pigment(pigment->next);
    return has_filter;
}

}  // namespace tracer
