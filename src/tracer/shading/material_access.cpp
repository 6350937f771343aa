/*
 * Gives the shading code its access to material records: layer normals, normals carried through
 * texture warps, turbulence for iridescent films, combined textures and media along a ray.
 * Combined textures are evaluated in one of two ways. In ordinary shading, and for shadow rays,
 * the colours of the sub-textures are blended into the result. During the photon pass, the
 * incoming photon colour is split among the sub-textures instead, and each part is sent on through
 * do_texture_map. Both media functions call simulate_containing_media up to the hit's depth; they
 * differ only in the mode they pass.
 */
#include "tracer/shading/material_access.h"

#include "tracer/materials/blend_map.h"
#include "tracer/materials/image.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/patterns.h"
#include "tracer/materials/normal.h"
#include "tracer/materials/texture.h"
#include "tracer/materials/warps.h"
#include "tracer/render/render.h"
#include "tracer/media/media_sampling.h"
#include "tracer/shading/shading.h"

namespace tracer {

// compute_pigment itself lives with the pigments (materials/pigment.cpp).

Vector3 perturb_layer_normal(const Texture* layer, const Vector3& normal, const Vector3& point,
                             Intersection* hit) {
    // perturb_normal works in place, so it changes this copy and leaves the caller's normal as it
    // was.
    Vector3 n = normal;
    perturb_normal(n, layer->normal, point, hit);
    // A record that keeps the normal length through its warps leaves the final length to us.
    if (layer->normal != nullptr && (layer->normal->flags & kDontScaleBumpsFlag)) n = normalize(n);
    return n;
}

Vector3 warp_normal_through(const Texture* texture, const Vector3& normal) {
    Vector3 n;
    // The texture's kDontScaleBumpsFlag is passed to warp_normal as a bool; unwarp_normal_through
    // below does the same for the reverse direction.
    warp_normal(n, normal, texture, (texture->flags & kDontScaleBumpsFlag) != 0);
    return n;
}

Vector3 unwarp_normal_through(const Texture* texture, const Vector3& normal) {
    Vector3 n;
    unwarp_normal(n, normal, texture, (texture->flags & kDontScaleBumpsFlag) != 0);
    return n;
}

double iridescence_turbulence(const Vector3& point) {
    // The arguments are fixed, so the turbulence depends on the point alone.
    return turbulence(point, 5, 2.0, 0.5, nullptr);
}

namespace {

// Photon mode: the photon colour is shared among the textures by their weights, each part
// sent on by its own texture.
void photon_through_combination(const Colour& photon, const Texture* texture, const Vector3& point,
                                const Vector3& raw_normal, Ray* ray, double weight, Intersection* hit) {
    const BlendMap* map = texture->blend_map;
    switch (texture->type) {
        case kAveragePattern: {
            // A missing or empty map sends the photon nowhere.
            if (map == nullptr || map->count <= 0) return;
            Vector3 p;
            warp_point(p, point, texture);
            double total = 0.0;
            for (int i = 0; i < map->count; ++i)
                if (map->entries[i].texture != nullptr) total += map->entries[i].value;
            // The weights are normalised over non-null entries only. For example, weights 1 and 3
            // send 0.25 and 0.75 of the photon on. A zero total sends nothing.
            if (total == 0.0) return;
            for (int i = 0; i < map->count; ++i) {
                const BlendMapEntry& entry = map->entries[i];
                if (entry.texture == nullptr) continue;
                Colour part = scale_colour(photon, entry.value / total);
                do_texture_map(part, entry.texture, p, raw_normal, ray, weight, hit, false);
            }
            return;
        }
        case kUVMapPattern: {
            if (map == nullptr || map->count <= 0 || map->entries[0].texture == nullptr) return;
            UVVector uv;
            // The lookup uses the object's UV coordinates at the hit rather than the point. Only
            // the first entry is used, with u and v placed in x and y and z set to 0.
            hit->object->methods->uv_coordinates(uv, hit->object, hit);
            Colour part = photon;
            do_texture_map(part, map->entries[0].texture, {uv.u, uv.v, 0.0}, raw_normal, ray, weight, hit, false);
            return;
        }
        case kBitmapPattern: {
            Vector3 p;
            warp_point(p, point, texture);
            const Texture* chosen = material_map_select(texture, p);
            Colour part = photon;
            // If no texture is selected for the point, the photon is dropped.
            if (chosen != nullptr) do_texture_map(part, chosen, p, raw_normal, ray, weight, hit, false);
            return;
        }
        default: {
            if (map == nullptr || map->count <= 0) return;
            Vector3 p;
            warp_point(p, point, texture);
            const double value = Evaluate_TPat(texture, p, hit);
            const BlendRange range = search_blend_map(map, value);
            // f is the share given to the upper entry. When both ends of the range are the same
            // entry, that entry gets the whole photon. For example, f = 0.3 sends 30% to the upper
            // texture and 70% to the lower.
            const double f = range.lo != range.hi ? blend_fraction(range, value) : 1.0;
            if (range.hi->texture != nullptr) {
                Colour part = scale_colour(photon, f);
                do_texture_map(part, range.hi->texture, p, raw_normal, ray, weight, hit, false);
            }
            if (range.lo != range.hi && range.lo->texture != nullptr) {
                Colour part = scale_colour(photon, 1.0 - f);
                do_texture_map(part, range.lo->texture, p, raw_normal, ray, weight, hit, false);
            }
            return;
        }
    }
}

}  // namespace

void evaluate_texture_combination(Colour& out, const Texture* texture, const Vector3& point,
                                  const Vector3& raw_normal, Ray* ray, double weight, Intersection* hit,
                                  bool shadow) {
    // In the photon pass, out holds the incoming photon on entry and is not overwritten. Shadow
    // rays always take the colour path below.
    if (g_photon_pass && !shadow) {
        photon_through_combination(out, texture, point, raw_normal, ray, weight, hit);
        return;
    }
    // Clearing out first means every early return leaves black.
    out = Colour{};
    const BlendMap* map = texture->blend_map;
    switch (texture->type) {
        case kAveragePattern: {
            if (map == nullptr || map->count <= 0) return;
            Vector3 p;
            warp_point(p, point, texture);
            double total = 0.0;
            Colour sum;
            for (int i = 0; i < map->count; ++i) {
                const BlendMapEntry& entry = map->entries[i];
                if (entry.texture == nullptr) continue;
                Colour c;
                do_texture_map(c, entry.texture, p, raw_normal, ray, weight, hit, shadow);
                // The result is a weighted mean of the sub-texture colours. For example, red with
                // weight 1 and blue with weight 3 give 0.25 red plus 0.75 blue.
                sum = add_colour(sum, scale_colour(c, entry.value));
                total += entry.value;
            }
            // Weights summing to zero leave black, as for averaged pigments.
            if (total != 0.0) out = scale_colour(sum, 1.0 / total);
            return;
        }
        case kUVMapPattern: {
            if (map == nullptr || map->count <= 0 || map->entries[0].texture == nullptr) return;
            UVVector uv;
            hit->object->methods->uv_coordinates(uv, hit->object, hit);
            do_texture_map(out, map->entries[0].texture, {uv.u, uv.v, 0.0}, raw_normal, ray, weight, hit, shadow);
            return;
        }
        case kBitmapPattern: {
            Vector3 p;
            warp_point(p, point, texture);
            const Texture* chosen = material_map_select(texture, p);
            if (chosen != nullptr) do_texture_map(out, chosen, p, raw_normal, ray, weight, hit, shadow);
            return;
        }
        default: {
            if (map == nullptr || map->count <= 0) return;
            Vector3 p;
            warp_point(p, point, texture);
            const double value = Evaluate_TPat(texture, p, hit);
            const BlendRange range = search_blend_map(map, value);
            // The upper texture is written straight into out. If the range has a distinct lower
            // entry, that entry is evaluated separately and mixed in below.
            if (range.hi->texture != nullptr) do_texture_map(out, range.hi->texture, p, raw_normal, ray, weight, hit, shadow);
            if (range.lo != range.hi && range.lo->texture != nullptr) {
                Colour low;
                do_texture_map(low, range.lo->texture, p, raw_normal, ray, weight, hit, shadow);
                const double f = blend_fraction(range, value);
                // All five channels are interpolated: f = 0 gives the lower colour and f = 1 the
                // upper. For example, f = 0.25 gives 0.75·low + 0.25·high.
                for (int k = 0; k < 5; ++k) out[k] = float((1.0 - f) * low[k] + f * out[k]);
            }
            return;
        }
    }
}

void add_media_along_segment(const Ray& ray, const Intersection* hit, Colour& colour) {
    // Media are applied from the ray's start up to the hit depth, acting on the surface colour.
    simulate_containing_media(ray, hit->depth, colour, kMediaSurfaceMode);
}

void attenuate_shadow_by_media(const Ray& ray, const Intersection* hit, Colour& filter) {
    // The same span is taken in shadow mode, where the media act on the light filter.
    simulate_containing_media(ray, hit->depth, filter, kMediaShadowMode);
}

}  // namespace tracer
