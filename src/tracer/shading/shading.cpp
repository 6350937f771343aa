/*
 * Computes the colour at a ray–surface hit by walking a texture's layers: each layer's pigment,
 * finish and perturbed normal give ambient, light-source, photon and reflection terms, and what
 * the layers let through is handed to a refracted ray. shade_hit and filter_through_object push a
 * per-thread weight level, pick the texture with determine_textures and pass it to do_texture_map,
 * which sends plain textures to shade_layers, photon_layers or shadow_layers and records combined
 * textures on a nesting stack. Secondary rays go through reflect_ray and refract_ray, which copy
 * the ray's containing-interior list and raise the thread's trace level around trace_ray;
 * refract_ray can also fan a dispersive refraction into hue samples. The weight-level stack,
 * scratch free list, nesting stack and dispersion counters live in the thread's ShadingState:
 * initialize_lighting_lists must run before shading and free_lighting_lists after it.
 */
#include "tracer/shading/shading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tracer/atmosphere/atmosphere.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/lights/lighting.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/texture.h"
#include "tracer/photons/photon_map.h"
#include "tracer/photons/photons.h"
#include "tracer/media/media_sampling.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shading/material_access.h"

namespace tracer {

namespace {

// Number of weight levels allocated up front, and the floor when the stack grows: with 20 levels,
// the first growth gives max(20, 40) = 40.
constexpr int kInitialWeightLevels = 20;

// Shading state belongs to the calling thread, so every helper below reads and changes only that
// thread's stacks, lists and counters.
ShadingState& shading() { return thread_state().shading; }

// Weighted sum of three channels whose weights add up to 1.0, so grey(1, 1, 1) is 1; used to fold
// per-channel attenuation or fade into one scalar weight.
double grey(double r, double g, double b) { return 0.297 * r + 0.589 * g + 0.114 * b; }

// True only when the magnitude of each of the three colour channels is under the limit; with 1e-10
// it marks a light as fully blocked or attenuated away.
bool all_below(const Colour& c, double limit) {
    return std::fabs(c.red) < limit && std::fabs(c.green) < limit && std::fabs(c.blue) < limit;
}

// ---- Weight-list stack ------------------------------------------------------------------------

std::size_t light_cache_size() { return std::size_t(std::max(g_scene.light_count, 2)); }

// Gives a level at least two texture and weight slots, and one shadow-cache entry per light in the
// scene (at least two), so light_layer can index the cache by the light's position in the light
// list.
void size_level(WeightLevel& level) {
    // Slots only grow here; a level that already has two or more keeps its size, while the light
    // cache is resized on each call.
    if (level.textures.size() < 2) {
        level.textures.resize(2);
        level.weights.resize(2);
    }
    level.light_cache.resize(light_cache_size());
}

// Enters the level for one hit. The level index starts at -1, so the first push selects level 0;
// when the index reaches the stack's size, the stack is doubled (at least to 20) and every level
// is sized again.
WeightLevel& push_weight_level() {
    ShadingState& s = shading();
    ++s.level;
    if (s.level >= int(s.levels.size())) {
        s.levels.resize(std::max<std::size_t>(kInitialWeightLevels, s.levels.size() * 2));
        for (WeightLevel& level : s.levels) size_level(level);
    }
    WeightLevel& level = s.levels[std::size_t(s.level)];
    // Shadow results from an earlier hit at this depth must not be reused, so the cache is
    // cleared; within one hit, all layers then share each light's shadow test.
    for (LightCacheEntry& entry : level.light_cache) entry.cached = false;
    return level;
}

// Each push_weight_level must be matched by one call here once the caller is done with its level's
// slots.
void pop_weight_level() { --shading().level; }

// Needs a preceding push_weight_level, since the index is -1 between hits.
WeightLevel& current_level() { return shading().levels[std::size_t(shading().level)]; }

// ---- Texture scratch free list ----------------------------------------------------------------

TextureScratch* take_scratch() {
    // Reuses a record from the thread's free list when there is one and allocates a new one only
    // when the list is empty.
    ShadingState& s = shading();
    TextureScratch* scratch = s.scratch_free;
    if (scratch != nullptr) {
        s.scratch_free = scratch->next;
    } else {
        scratch = tracer_new<TextureScratch>("compute texture data");
    }
    // The record is unlinked while in use, so return_scratch can push it back with a fresh next
    // pointer.
    scratch->next = nullptr;
    return scratch;
}

// Pushes onto the front of the free list, so the record returned last is the next one taken.
void return_scratch(TextureScratch* scratch) {
    scratch->next = shading().scratch_free;
    shading().scratch_free = scratch;
}

// Holds a scratch record for one shade_layers call and gives it back however the call ends,
// so a fatal error in a nested ray leaves it on the free list, where the render's end frees it.
class ScratchLease {
public:
    ScratchLease() : scratch_(take_scratch()) {}
    ~ScratchLease() { return_scratch(scratch_); }
    // Copying is removed so each leased record goes back to the free list exactly once.
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    TextureScratch* operator->() const { return scratch_; }

private:
    TextureScratch* scratch_;
};

// ---- Nested textures --------------------------------------------------------------------------

struct NestedTexture {
    // Pushes the texture on the thread's nesting stack for the lifetime of this object;
    // layer_normal walks that stack to carry normals through the enclosing warps.
    explicit NestedTexture(const Texture* texture) {
        ShadingState& s = shading();
        // The count is checked before the store and increment, so the render stops instead of
        // writing past the stack.
        if (s.nested_count > kMaxNestedTextures) fatal_error("Too many nested textures.");
        s.nested[s.nested_count++] = texture;
    }
    // Popping in the destructor keeps the stack balanced however evaluate_texture_combination
    // returns.
    ~NestedTexture() { --shading().nested_count; }
    NestedTexture(const NestedTexture&) = delete;
    NestedTexture& operator=(const NestedTexture&) = delete;
};

// The layer normal: perturbed by the layer's normal record, carried through the warps of the
// textures this layer is nested in.
Vector3 layer_normal(const Texture* layer, const Vector3& raw_normal, const Vector3& point, Intersection* hit) {
    Vector3 normal = raw_normal;
    // Without normal quality, or when the layer has no normal record, the raw normal comes back
    // unchanged and the nesting stack is not consulted.
    if (!(g_options.quality_flags & kQualityNormals) || layer->normal == nullptr) return normal;
    const ShadingState& s = shading();
    // Warps are applied from the first pushed (outermost) texture inward, the layer perturbs the
    // normal, and the unwarps then run in reverse order so the normal ends in the unwarped frame.
    for (int i = 0; i < s.nested_count; ++i) normal = warp_normal_through(s.nested[i], normal);
    normal = perturb_layer_normal(layer, normal, point, hit);
    for (int i = s.nested_count - 1; i >= 0; --i) normal = unwarp_normal_through(s.nested[i], normal);
    return normal;
}

// ---- Reflection colour ------------------------------------------------------------------------

double largest(const float (&c)[3]) { return std::max({double(c[0]), double(c[1]), double(c[2])}); }

// An absent interior counts as refraction index 1.0.
double interior_ior(const Interior* interior) { return interior != nullptr ? interior->ior : 1.0; }

// Outside over inside refraction index ratio for the Fresnel term, from the containing list.
double fresnel_ratio(const Ray& ray, const Interior* interior) {
    const double atmosphere = g_scene.atmosphere_ior;
    const double own = interior_ior(interior);
    // The ray lies in no interior, so it enters this one from the atmosphere.
    if (ray.index < 0) return atmosphere / own;
    // This interior is not in the ray's list, so the ray enters it from the innermost interior it
    // is in.
    if (find_interior(ray, interior) < 0) return interior_ior(ray.interiors[ray.index]) / own;
    // The only entry in the list is this interior, so the ray leaves it into the atmosphere.
    if (ray.index == 0) return own / atmosphere;
    return own / interior_ior(ray.interiors[ray.index]);
}

// Interpolates a per-channel reflection colour between the finish's min and max and scales
// slot_weight, which becomes the weight of the reflected ray. Type 0 blends by 1 - cos_incidence
// raised to the falloff: with cos 0.5, falloff 1, min 0.1 and max 0.9 it gives 0.5. Type 1 blends
// by a Fresnel term.
Colour reflection_colour(const Finish& finish, double cos_incidence, const Ray& ray, const Interior* interior,
                         double& slot_weight) {
    const float* max = finish.reflection_max;
    const float* min = finish.reflection_min;
    Colour out;
    if (finish.reflection_type == 0) {
        // Type 0 scales the slot weight by the larger of the two brightest channels before the
        // angle is taken into account.
        slot_weight *= std::max(largest(finish.reflection_max), largest(finish.reflection_min));
        double v = 1.0 - cos_incidence;
        if (std::fabs(finish.reflection_falloff - 1.0) > 1e-10) v = std::pow(v, finish.reflection_falloff);
        for (int k = 0; k < 3; ++k) {
            // Blend factors within 1e-10 of 0 or 1 pick min or max exactly instead of mixing.
            if (std::fabs(v) < 1e-10)
                out[k] = min[k];
            else if (std::fabs(v - 1.0) < 1e-10)
                out[k] = max[k];
            else
                out[k] = float((1.0 - v) * min[k] + v * max[k]);
        }
    } else if (finish.reflection_type == 1) {
        // The Fresnel term uses the inverse ratio, inside over outside. At normal incidence (g =
        // 1) with n = 1.5: h = 1.5, a = b = 1.5, f = 0.5 · 0.25 / 6.25 · 2 = 0.04.
        const double n = 1.0 / fresnel_ratio(ray, interior);
        const double g = cos_incidence;
        const double h = std::sqrt(n * n + g * g - 1.0);
        const double a = g * (h + g) - 1.0, b = g * (h - g) + 1.0;
        double f = 0.5 * (h - g) * (h - g) / ((h + g) * (h + g)) * (1.0 + a * a / (b * b));
        // Keeps the blend factor inside 0..1 so each channel stays between min and max.
        f = std::clamp(f, 0.0, 1.0);
        for (int k = 0; k < 3; ++k) out[k] = float(f * max[k] + (1.0 - f) * min[k]);
        // Type 1 scales the slot weight after blending, by the brightest resulting channel.
        slot_weight *= std::max({double(out.red), double(out.green), double(out.blue)});
    } else {
        // Any reflection type other than 0 or 1 stops the render.
        fatal_error("Illegal reflection_type.");
    }
    return out;
}

// ---- Light loop -------------------------------------------------------------------------------

void light_layer(Colour& result, const Finish& finish, const Colour& layer_colour, const Vector3& point,
                 const Vector3& normal, Ray* ray, double opacity) {
    // A finish with no diffuse, specular or phong adds nothing from lights, not even iridescence,
    // and leaves result as the caller passed it.
    if (finish.diffuse == 0.0f && finish.specular == 0.0f && finish.phong == 0.0f) return;
    WeightLevel& level = current_level();
    // index follows the light list order and selects this light's shadow-cache entry in the
    // current level.
    int index = 0;
    for (LightSource* light = g_scene.light_list; light != nullptr; light = light->next_light, ++index) {
        double distance;
        Ray light_ray;
        // Fills distance and the direction toward the light; the attenuation below uses both.
        setup_light_ray(light, distance, light_ray, *ray, point);
        Colour light_colour = scale_colour(light->colour, light_attenuation(light, light_ray, distance));
        // Lights that attenuation leaves at nothing are skipped before any shadow ray is cast.
        if (all_below(light_colour, 1e-10)) continue;
        const double cos_light = dot(light_ray.direction, normal);
        // A light at or behind the layer's surface normal adds nothing.
        if (cos_light < 1e-10) continue;

        // With shadow quality on, the first layer to reach this light casts the shadow test and
        // caches the filtered colour; later layers of the same hit reuse it, even though their
        // normals may differ.
        if ((g_options.quality_flags & kQualityShadows) && light->light_type != kShadowlessLight) {
            LightCacheEntry& entry = level.light_cache[std::size_t(index)];
            if (entry.cached) {
                light_colour = entry.colour;
            } else {
                test_light_shadow(light, distance, light_ray, *ray, point, light_colour);
                entry.cached = true;
                entry.colour = light_colour;
            }
            // A light that the shadow test left at nothing adds no terms.
            if (all_below(light_colour, 1e-10)) continue;
        }

        add_light_terms(result, finish, layer_colour, point, normal, ray, light_ray.direction, light_colour, opacity,
                        light->light_type == kShadowlessLight);
    }
}

// True when each non-null interior in the list is hollow; an empty list (index -1) gives true.
bool containing_all_hollow(const Ray& ray) {
    for (int i = 0; i <= ray.index; ++i)
        if (ray.interiors[i] != nullptr && !ray.interiors[i]->hollow) return false;
    return true;
}

// Whether the interiors a ray is in give media to its last segment: all hollow, some with media.
bool containing_media(const Ray& ray) {
    // A ray in no interior, or in any non-hollow one, gets no media here.
    if (ray.index < 0 || !containing_all_hollow(ray)) return false;
    for (int i = 0; i <= ray.index; ++i)
        if (ray.interiors[i] != nullptr && ray.interiors[i]->media != nullptr) return true;
    return false;
}

}  // namespace

// Adds one light's diffuse, phong, specular and iridescence terms to result; the highlight terms
// are skipped for shadowless lights and once the radiosity depth is above 1.
void add_light_terms(Colour& result, const Finish& finish, const Colour& layer_colour, const Vector3& point,
                     const Vector3& normal, const Ray* ray, const Vector3& light_direction, const Colour& light_colour,
                     double opacity, bool shadowless) {
    const double cos_light = dot(light_direction, normal);
    if (finish.diffuse > 0.0f) {
        double intensity = finish.diffuse;
        // Brilliance sharpens the falloff: with brilliance 2 and cos 0.5 the diffuse factor is
        // 0.25 instead of 0.5.
        intensity *= finish.brilliance != 1.0f ? std::pow(std::fabs(cos_light), double(finish.brilliance))
                                               : std::fabs(cos_light);
        intensity *= opacity;
        // crand subtracts a random share, scaled by tracer_rand() / 32767, to roughen the diffuse
        // term.
        if (finish.crand > 0.0f) intensity -= finish.crand * tracer_rand() / 32767.0;
        result.red += float(intensity * light_colour.red * layer_colour.red);
        result.green += float(intensity * light_colour.green * layer_colour.green);
        result.blue += float(intensity * light_colour.blue * layer_colour.blue);
    }

    if (!shadowless && shading().radiosity_depth <= 1) {
        // Metallic highlights take on the layer colour: the factor is 1 + m·(1 - t)·(c - 1), so
        // with metallic 1 and t = 0 it equals the layer channel, and with t = 1 the highlight
        // keeps the light colour.
        auto add_highlight = [&](double amount) {
            if (finish.metallic > 0.0f) {
                const double t = metallic_curve(cos_light);
                for (int k = 0; k < 3; ++k)
                    result[k] += float(amount * light_colour[k] *
                                       (1.0 + finish.metallic * (1.0 - t) * (layer_colour[k] - 1.0)));
            } else {
                for (int k = 0; k < 3; ++k) result[k] += float(amount * light_colour[k]);
            }
        };
        if (finish.phong > 0.0f) {
            // Mirrors the view direction about the normal; phong compares this mirror direction
            // with the light direction.
            const Vector3 reflected = ray->direction - 2.0 * dot(ray->direction, normal) * normal;
            const double x = dot(reflected, light_direction);
            // For phong sizes of 60 or more, values of 0.0008 or less are skipped, since 0.0008 to
            // the 60th power is negligible.
            if (x > 0.0 && !(finish.phong_size >= 60.0f && x <= 0.0008))
                add_highlight(finish.phong * std::pow(x, double(finish.phong_size)));
        }
        if (finish.specular > 0.0f) {
            // Half-vector between the reversed view direction and the light; it has zero length
            // when they point in opposite directions, so it is normalised only when not zero.
            const Vector3 half = (-ray->direction + light_direction) * 0.5;
            const double half_length = length(half);
            if (half_length != 0.0) {
                const double x = dot(half, normal) / half_length;
                if (x > 0.0) add_highlight(finish.specular * std::pow(x, double(finish.roughness_exponent)));
            }
        }
    }

    // Iridescence adds irid² · cos · (1 - 0.5·cos(4π·thickness·cos / wavelength)) per channel,
    // with the film thickness optionally scaled by turbulence at the point.
    if (finish.irid > 0.0f) {
        double thickness = finish.irid_film_thickness;
        if (finish.irid_turbulence != 0.0f) thickness *= finish.irid_turbulence * iridescence_turbulence(point);
        const double x = cos_light;
        const Colour& wavelength = g_scene.iridescence_wavelengths;
        for (int k = 0; k < 3; ++k)
            result[k] += float(finish.irid * finish.irid *
                               x * (1.0 - 0.5 * std::cos(4.0 * std::numbers::pi * thickness * x / wavelength[k])));
    }
}

// ---- Containing list --------------------------------------------------------------------------

void copy_containing(Ray& to, const Ray& from) {
    // Copies entries 0 through from.index; an index at or above the list's capacity stops the
    // render.
    if (from.index >= kMaxContainingInteriors) fatal_error("Containing index too high.");
    to.index = from.index;
    for (int i = 0; i <= from.index; ++i) to.interiors[i] = from.interiors[i];
}

void push_interior(Ray& ray, Interior* interior) {
    // Refuses to push into a full list; on an empty list (index -1) the interior becomes entry 0.
    if (ray.index >= kMaxContainingInteriors - 1) fatal_error("Too many nested refracting objects.");
    ray.interiors[++ray.index] = interior;
}

void remove_interior(Ray& ray, int index) {
    // Removing from an empty list stops the render; otherwise entries above index shift down one
    // place and the count drops by one.
    if (ray.index < 0) fatal_error("Too many exits from refractions.");
    for (int i = index; i < ray.index; ++i) ray.interiors[i] = ray.interiors[i + 1];
    --ray.index;
}

// Searches from the innermost entry down, so with duplicates the topmost match wins; -1 when
// absent.
int find_interior(const Ray& ray, const Interior* interior) {
    for (int i = ray.index; i >= 0; --i)
        if (ray.interiors[i] == interior) return i;
    return -1;
}

// Turns the angle from acos into 0..1 with 2/π, so head-on is 0 and grazing is 1, then shapes it.
// cos = 1 gives r = -1.12 and t ≈ 0; cos = 0 gives r = -0.12 and t ≈ 1.0 after clamping. Callers
// tint by 1 - t, so head-on gets the full tint.
double metallic_curve(double cosine) {
    const double r = std::fabs(std::acos(std::clamp(cosine, -1.0, 1.0))) * 0.6366197723675814 - 1.12;
    return std::clamp(0.014567225 / (r * r) - 0.011612903, 0.0, 1.0);
}

Colour dispersion_hue(int j, int s) {
    // Sample j of s (1-based) maps h linearly from 0.964 for j = 1 down to 0.030 for j = s; s must
    // be above 1 because s - 1 divides.
    const double h = 0.964 - 0.934 * double(j - 1) / double(s - 1);
    Colour c;
    // Each channel is a clamped parabola in h. With s = 3 and j = 2, h ≈ 0.497, which gives blue ≈
    // 0.24, green ≈ 0.96 and red 0, so the middle sample is mostly green.
    c.blue = float(std::max(0.0, 0.98 * (1.0 - std::pow(4.0 * (h - 0.28), 2))));
    c.green = float(std::max(0.0, 0.97 * (1.1 - std::pow(4.5 * (h - 0.57), 2))));
    double red = 1.15 - std::pow(5.0 * (h - 0.75), 2);
    // When red's main lobe goes negative, a smaller second lobe around h = 0.12 is tried, clamped
    // at zero.
    if (red < 0.0) red = std::max(0.0, 0.12 - std::pow(4.0 * (h - 0.12), 2));
    c.red = float(red);
    return c;
}

// ---- Hits -------------------------------------------------------------------------------------

void shade_hit(Intersection* hit, Colour& colour, Ray* ray, double weight) {
    // Shades one hit: opens a weight level, turns the normal toward the ray, picks the textures
    // and adds each slot's layer colour scaled by its weight. In the photon pass the incoming
    // colour is the photon, and nothing is added to colour.
    const Vector3 point = hit->point;
    push_weight_level();
    Vector3 raw;
    hit->object->methods->normal(raw, hit->object, hit);
    const double d = dot(raw, ray->direction);
    // d > 0 means the ray hits the back of the surface; the normal is flipped to face the ray,
    // while d keeps its sign so determine_textures can choose the interior texture.
    if (d > 0.0) raw = -raw;
    hit->normal = raw;
    const int count = determine_textures(hit, d);
    WeightLevel& level = current_level();
    for (int i = 0; i < count; ++i) {
        const double w = level.weights[std::size_t(i)];
        // Slots whose weight is under the bailout are skipped.
        if (w < g_options.adc_bailout) continue;
        if (g_photon_pass) {
            // The photon's colour goes in and is sent on by the texture.
            Colour photon = scale_colour(colour, w);
            do_texture_map(photon, level.textures[std::size_t(i)], point, raw, ray, weight, hit, false);
            continue;
        }
        Colour layer;
        // The ray's weight goes on, so secondary rays fade below the bailout as they should.
        do_texture_map(layer, level.textures[std::size_t(i)], point, raw, ray, weight, hit, false);
        colour.red += float(w * layer.red);
        colour.green += float(w * layer.green);
        colour.blue += float(w * layer.blue);
        colour.transmit += float(w * layer.transmit);
    }
    // Closes the level opened above, after the last texture slot has been read.
    pop_weight_level();
}

// Chooses interior_texture for back-face hits when the object has one, and the object's texture
// otherwise. It fills slot 0 with weight 1 and returns 1, or returns 0 when there is no texture,
// so callers add nothing. Slot 0 exists because size_level guarantees at least two slots.
int determine_textures(Intersection* hit, double normal_dot_direction) {
    const SceneObject* object = hit->object;
    const Texture* texture = object->texture;
    if (normal_dot_direction > 0.0 && object->interior_texture != nullptr) texture = object->interior_texture;
    if (texture == nullptr) return 0;
    WeightLevel& level = current_level();
    level.textures[0] = texture;
    level.weights[0] = 1.0;
    return 1;
}

void do_texture_map(Colour& out, const Texture* texture, const Vector3& point, const Vector3& raw_normal, Ray* ray,
                    double weight, Intersection* hit, bool shadow) {
    // A texture with no pattern answers with all five components set to 1.
    if (texture->type == kNoPattern) {
        out = Colour{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        return;
    }
    // A plain texture goes to the shadow path when shadow is set; otherwise it goes to the photon
    // path during the photon pass and to full shading outside it.
    if (texture->type == kPlainPattern) {
        if (g_photon_pass && !shadow)
            photon_layers(out, texture, point, raw_normal, ray, weight, hit);
        else if (shadow)
            shadow_layers(out, texture, point, raw_normal, ray, hit);
        else
            shade_layers(out, texture, point, raw_normal, ray, weight, hit);
        return;
    }
    // Combined textures stay on the nesting stack while their sub-textures are evaluated, so the
    // layers inside see this texture's warps.
    NestedTexture nested(texture);
    evaluate_texture_combination(out, texture, point, raw_normal, ray, weight, hit, shadow);
}

namespace {

// What a layer reflects: its finish's reflection, tinted by the pigment as far as the finish is
// metallic. The reflection may lower the layer's weight in its slot.
Colour layer_reflection(const Finish& finish, const Colour& c, const Vector3& normal, const Ray& ray,
                        const Interior* interior, double& slot_weight) {
    // The normal faces the ray, so this is the positive cosine of incidence.
    const double cos_incidence = -dot(normal, ray.direction);
    // Reflection type 1 reads the interior's refraction index, so an object without an interior
    // stops the render.
    if (interior == nullptr && finish.reflection_type == 1) fatal_error("Reflection_Type 1 used with no interior.");
    Colour reflection = reflection_colour(finish, cos_incidence, ray, interior, slot_weight);
    // reflect_metallic tints the reflection toward the pigment with the same curve and formula as
    // metallic highlights.
    if (finish.reflect_metallic != 0.0f) {
        const double t = metallic_curve(cos_incidence);
        for (int k = 0; k < 3; ++k) reflection[k] *= float(1.0 + finish.reflect_metallic * (1.0 - t) * (c[k] - 1.0));
    }
    return reflection;
}

// What a layer lets through to the layers under it (its pigment's filter and transmit, less
// what it reflects when it conserves energy), taken into attenuation; answers the weight left.
double pass_through_layer(double attenuation[3], bool colour_found, const Colour& c, const Finish& finish,
                          const Colour& reflection) {
    // Until some layer's pigment has given a colour, attenuation stays as it is.
    if (colour_found) {
        for (int k = 0; k < 3; ++k) {
            // A channel passes filter·channel + transmit: red 0.5, filter 0.4 and transmit 0.2
            // pass 0.4 of the light.
            attenuation[k] *= c.filter * c[k] + c.transmit;
            // With conserve_energy, the light a layer reflects is also taken from what it passes
            // on.
            if (finish.conserve_energy) attenuation[k] *= std::min(1.0, 1.0 - reflection[k]);
        }
    }
    // The remaining weight is the grey of the attenuation, capped at 1: attenuation 0.4 in each
    // channel leaves 0.4.
    const double w = std::fabs(grey(attenuation[0], attenuation[1], attenuation[2]));
    return w > 1.0 ? 1.0 : w;
}

}  // namespace

// Full shading of a plain texture's layer list: each layer adds ambient and light terms scaled by
// what the layers above it let through. The layers' combined pass-through then drives one
// refracted ray, and each layer with a reflection traces its own reflected ray.
void shade_layers(Colour& out, const Texture* layers, const Vector3& point, const Vector3& raw_normal, Ray* ray,
                  double weight, Intersection* hit) {
    const RenderOptions& o = g_options;
    const SceneObject* object = hit->object;
    Interior* interior = object->interior;
    // The lease hands the record back even when a nested ray ends the call through a fatal error.
    ScratchLease scratch;
    Colour result;
    // The share of each channel that reaches the current layer through the layers above it.
    double attenuation[3] = {1.0, 1.0, 1.0};
    double w = 1.0;
    bool colour_found = false;
    Vector3 first_normal = raw_normal;
    bool photons_gathered = false;  // later layers use the photons the first one found
    int i = 0;

    // Layers are visited top-down until the weight still passing through falls to the bailout or
    // below.
    for (const Texture* layer = layers; layer != nullptr && w > o.adc_bailout; layer = layer->next) {
        const Vector3 normal = layer_normal(layer, raw_normal, point, hit);
        if (i == 0) first_normal = normal;
        // Uses the weight before this layer's own pass-through, so the layer's reflected ray is
        // weighted by what reaches it.
        const double layer_weight = w * weight;
        Colour c;
        if (layer->pigment != nullptr && compute_pigment(c, layer->pigment, point, hit)) colour_found = true;

        // Checked before slot i of the scratch arrays is written.
        if (i == kMaxTextureLayers) fatal_error("Too many texture layers.");
        const Finish& finish = *layer->finish;
        scratch->weight[i] = layer_weight;
        scratch->normal[i] = normal;
        scratch->reflection_exponent[i] = finish.reflection_exponent;

        Colour& reflection = scratch->reflection[i];
        // layer_reflection may lower scratch->weight[i], which becomes the weight passed to this
        // layer's reflected ray.
        reflection = layer_reflection(finish, c, normal, *ray, interior, scratch->weight[i]);

        // Opacity is 1 minus what the layer lets through: brightest channel 0.8, filter 0.5 and
        // transmit 0.1 give 1 - 0.5 = 0.5.
        const double opacity = 1.0 - (std::max({c.red, c.green, c.blue}) * c.filter + c.transmit);
        for (int k = 0; k < 3; ++k)
            result[k] += float(finish.ambient[k] * c[k] * g_scene.ambient_light[k] * attenuation[k] * opacity);

        Colour lit;
        // lit starts as a default colour and light_layer adds into it; photon light is added to it
        // before the attenuation below is applied.
        light_layer(lit, finish, c, point, normal, ray, opacity);
        if (o.photons)
            photons_gathered |= surface_photon_light(finish, c, opacity, point, ray, raw_normal, normal, lit, object,
                                                     photons_gathered);
        for (int k = 0; k < 3; ++k) result[k] += float(lit[k] * attenuation[k]);

        // The new weight decides whether the next layer is shaded and whether the refraction below
        // is traced.
        w = pass_through_layer(attenuation, colour_found, c, finish, reflection);
        ++i;
    }

    bool total_internal_reflection = false;
    // Refraction needs an interior, weight still above the bailout after all layers, and
    // refraction quality on.
    if (interior != nullptr && w > o.adc_bailout && (o.quality_flags & kQualityRefraction)) {
        Colour transmitted;
        // The refracted ray's weight uses the least-attenuated channel.
        const double refraction_weight =
            weight * std::max({std::fabs(attenuation[0]), std::fabs(attenuation[1]), std::fabs(attenuation[2])});
        // Fade over hit->depth applies only when the ray travelled inside this interior to reach
        // the hit.
        const bool was_inside = find_interior(*ray, interior) >= 0;
        total_internal_reflection =
            refract_ray(interior, point, ray, first_normal, raw_normal, transmitted, refraction_weight);
        // Fade starts at the interior's refraction scale in each channel; interior_fade recomputes
        // it for a ray that crossed the interior.
        double fade[3] = {interior->refraction_scale, interior->refraction_scale, interior->refraction_scale};
        if (was_inside && std::fabs(interior->fade_distance) > 1e-10)
            interior_fade(*interior, hit->depth, interior->refraction_scale, fade);
        const double fade_grey = grey(fade[0], fade[1], fade[2]);
        // On total internal reflection, transmitted holds the reflected colour, which is added
        // with fade but without the layers' attenuation.
        if (total_internal_reflection) {
            for (int k = 0; k < 3; ++k) result[k] += float(transmitted[k] * fade[k]);
        } else if (colour_found) {
            // With a pigment, the transmitted colour is dimmed by the layers' attenuation, and the
            // result's transmit is also scaled by the remaining weight.
            for (int k = 0; k < 3; ++k) result[k] += float(fade[k] * attenuation[k] * transmitted[k]);
            result.transmit = float(fade_grey * transmitted.transmit * w);
        } else {
            for (int k = 0; k < 3; ++k) result[k] += float(transmitted[k] * fade[k]);
            result.transmit = float(fade_grey * transmitted.transmit);
        }
    }

    // Each visited layer with a non-zero reflection colour traces its own reflected ray, using
    // that layer's normal and the weight stored for it.
    if (o.quality_flags & kQualityReflection) {
        for (int j = 0; j < i; ++j) {
            const Colour& reflection = scratch->reflection[j];
            if (reflection.red == 0.0f && reflection.green == 0.0f && reflection.blue == 0.0f) continue;
            const Vector3& n = scratch->normal[j];
            const bool same_as_first = std::fabs(n.x - first_normal.x) <= 1e-10 &&
                                       std::fabs(n.y - first_normal.y) <= 1e-10 &&
                                       std::fabs(n.z - first_normal.z) <= 1e-10;
            // Total internal reflection already traced a ray mirrored about the first layer's
            // normal, so a layer with that same normal is not traced again.
            if (total_internal_reflection && same_as_first) continue;
            Colour reflected;
            reflect_ray(point, ray, n, raw_normal, reflected, scratch->weight[j]);
            const float exponent = scratch->reflection_exponent[j];
            for (int k = 0; k < 3; ++k)
                result[k] += float((exponent != 1.0f ? std::pow(reflected[k], exponent) : reflected[k]) * reflection[k]);
        }
    }

    // Media is added along the segment only when the ray lies in hollow interiors, one or more of
    // which hold media.
    if ((o.quality_flags & kQualityMedia) && containing_media(*ray)) add_media_along_segment(*ray, hit, result);

    out = result;
}

// Photon-pass counterpart of shade_layers: it may store the arriving photon as a caustic, then
// sends the photon on by refraction through all layers and by reflection from each layer. colour
// is the photon's energy, and nothing is written back to it.
void photon_layers(Colour& colour, const Texture* layers, const Vector3& point, const Vector3& raw_normal, Ray* ray,
                   double weight, Intersection* hit) {
    const RenderOptions& o = g_options;
    const SceneObject* object = hit->object;
    Interior* interior = object->interior;
    // A photon that was reflected or refracted before lands here: that is a caustic.
    if (thread_state().trace_level > 1 && !(object->flags & kPhotonIgnoreFlag)) store_surface_photon(point, *ray, colour);

    // With no light recorded for the shot, its flags count as 0 when deciding whether photons
    // reflect or refract.
    const LightSource* light = thread_state().photon_shooting.light;
    const std::uint32_t light_flags = light != nullptr ? light->flags : 0;
    const bool reflect = reflection_photons_in_effect(light_flags, object->flags) && (o.quality_flags & kQualityReflection);
    const bool refract = refraction_photons_in_effect(light_flags, object->flags) && (o.quality_flags & kQualityRefraction);
    // A photon that may neither reflect nor refract here ends after being stored.
    if (!reflect && !refract) return;

    // The layers filter the photon as they filter a ray: each layer reflects what the layers
    // above it let through, and what all of them let through is refracted.
    ScratchLease scratch;
    double attenuation[3] = {1.0, 1.0, 1.0};
    double w = 1.0;
    bool colour_found = false;
    Vector3 first_normal = raw_normal;
    int i = 0;
    for (const Texture* layer = layers; layer != nullptr && w > o.adc_bailout; layer = layer->next) {
        const Vector3 normal = layer_normal(layer, raw_normal, point, hit);
        if (i == 0) first_normal = normal;
        Colour c;
        if (layer->pigment != nullptr && compute_pigment(c, layer->pigment, point, hit)) colour_found = true;
        if (i == kMaxTextureLayers) fatal_error("Too many texture layers.");
        const Finish& finish = *layer->finish;
        scratch->weight[i] = w * weight;
        scratch->normal[i] = normal;
        const Colour reflection = layer_reflection(finish, c, normal, *ray, interior, scratch->weight[i]);
        // Each layer's reflection is stored already scaled by what the layers above let through,
        // so a lower layer reflects only the photon energy that reaches it.
        for (int k = 0; k < 3; ++k) scratch->reflection[i][k] = float(reflection[k] * attenuation[k]);
        w = pass_through_layer(attenuation, colour_found, c, finish, reflection);
        ++i;
    }

    bool total_internal_reflection = false;
    // Refraction is traced even when reflection photons are off, and only while weight above the
    // bailout passes all layers.
    if (refract && interior != nullptr && w > o.adc_bailout) {
        double fade[3] = {interior->refraction_scale, interior->refraction_scale, interior->refraction_scale};
        if (find_interior(*ray, interior) >= 0 && std::fabs(interior->fade_distance) > 1e-10)
            interior_fade(*interior, hit->depth, interior->refraction_scale, fade);
        Colour transmitted;
        // The photon is dimmed by the layers' attenuation and by the interior's fade before it is
        // sent on.
        for (int k = 0; k < 3; ++k) transmitted[k] = float(colour[k] * attenuation[k] * fade[k]);
        const double refraction_weight =
            weight * std::max({std::fabs(attenuation[0]), std::fabs(attenuation[1]), std::fabs(attenuation[2])});
        total_internal_reflection =
            refract_ray(interior, point, ray, first_normal, raw_normal, transmitted, refraction_weight);
    }

    // Layers are scanned for reflection only when reflection photons are in effect.
    if (!reflect) return;
    for (int j = 0; j < i; ++j) {
        const Colour& reflection = scratch->reflection[j];
        if (reflection.red == 0.0f && reflection.green == 0.0f && reflection.blue == 0.0f) continue;
        // Layers whose reflection lowered their weight to the bailout or below send no reflected
        // photon.
        if (!(scratch->weight[j] > o.adc_bailout)) continue;
        const Vector3& n = scratch->normal[j];
        const bool same_as_first = std::fabs(n.x - first_normal.x) <= 1e-10 &&
                                   std::fabs(n.y - first_normal.y) <= 1e-10 &&
                                   std::fabs(n.z - first_normal.z) <= 1e-10;
        if (total_internal_reflection && same_as_first) continue;
        Colour reflected;
        // The reflected photon carries the incoming energy times the layer's stored reflection.
        for (int k = 0; k < 3; ++k) reflected[k] = colour[k] * reflection[k];
        reflect_ray(point, ray, n, raw_normal, reflected, scratch->weight[j]);
    }
}

void shadow_layers(Colour& filter, const Texture* layers, const Vector3& point, const Vector3& raw_normal, Ray* ray,
                   Intersection* hit) {
    // Light passing a surface starts fully let through, and each layer narrows it.
    filter = Colour{1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    const Interior* interior = hit->object->interior;
    // Every layer is visited; no weight bailout applies on the shadow path.
    for (const Texture* layer = layers; layer != nullptr; layer = layer->next) {
        Colour c;
        if (layer->pigment != nullptr && compute_pigment(c, layer->pigment, point, hit))
            for (int k = 0; k < 3; ++k) filter[k] *= c.filter * c[k] + c.transmit;
        if (interior != nullptr && interior->caustics != 0.0f) {
            const Vector3 normal = layer_normal(layer, raw_normal, point, hit);
            // Caustics brighten light that crosses the surface head-on: with caustics 2 and |cos|
            // 0.5 the factor is 1.25, and head-on it is 2.
            const double brighten = 1.0 + std::pow(std::fabs(dot(normal, ray->direction)), double(interior->caustics));
            for (int k = 0; k < 3; ++k) filter[k] *= float(brighten);
        }
    }
    // Interior fade applies only when the shadow ray is inside this interior and fade power and
    // distance are set, with a refraction scale of 1.
    if (interior != nullptr && find_interior(*ray, interior) >= 0 && interior->fade_power > 0.0f &&
        std::fabs(interior->fade_distance) > 1e-10) {
        double fade[3];
        interior_fade(*interior, hit->depth, 1.0, fade);
        for (int k = 0; k < 3; ++k) filter[k] *= float(fade[k]);
    }
    // Media in the hollow interiors around the shadow ray dims the filter further.
    if ((g_options.quality_flags & kQualityMedia) && containing_media(*ray)) attenuate_shadow_by_media(*ray, hit, filter);
}

// Scales a shadow ray's light colour by what this object lets through, and updates the shadow
// ray's containing list so later hits know which interiors it is in.
void filter_through_object(Intersection* hit, Ray* shadow_ray, Colour& light_colour) {
    SceneObject* object = hit->object;
    if (g_options.photons && (object->flags & kPhotonTargetFlag)) {
        // The light refracted by a photon target arrives as photons; let it through here too
        // and the caustic would be counted twice.
        const PhotonShooting& shooting = thread_state().photon_shooting;
        const LightSource* light = shooting.shadow_light;
        if (light != nullptr && shooting.lit_receives_photons &&
            refraction_photons_in_effect(light->flags, object->flags)) {
            light_colour = Colour{};
            return;
        }
    }
    // With shadows off, light passes unchanged and the containing list is left alone.
    if (!(g_options.quality_flags & kQualityShadows)) return;
    // Opaque objects block the light outright, without shading their textures.
    if (object->flags & kOpaqueFlag) {
        light_colour = Colour{};
        return;
    }
    // Same level, normal flip and texture choice as shade_hit, with the shadow flag set so plain
    // textures go to shadow_layers.
    push_weight_level();
    Vector3 raw;
    object->methods->normal(raw, object, hit);
    const double d = dot(raw, shadow_ray->direction);
    if (d > 0.0) raw = -raw;
    hit->normal = raw;
    const int count = determine_textures(hit, d);
    WeightLevel& level = current_level();
    Colour sum;
    for (int i = 0; i < count; ++i) {
        const double w = level.weights[std::size_t(i)];
        if (w < g_options.adc_bailout) continue;
        Colour filter;
        do_texture_map(filter, level.textures[std::size_t(i)], hit->point, raw, shadow_ray, w, hit, true);
        sum = add_colour(sum, scale_colour(filter, w));
    }
    pop_weight_level();
    // When the summed filter and transmit fall under the bailout, the object blocks the light
    // fully.
    if (std::fabs(sum.filter) + std::fabs(sum.transmit) >= g_options.adc_bailout) {
        // Per channel the light keeps filter·channel + transmit: filter 0.5, red 0.6 and transmit
        // 0.2 pass 0.5.
        for (int k = 0; k < 3; ++k) light_colour[k] *= sum.filter * sum[k] + sum.transmit;
    } else {
        light_colour = Colour{};
    }
    // Fully blocked light skips the atmosphere and leaves the containing list unchanged.
    if (all_below(light_colour, 1e-10)) return;
    // The stretch of the shadow ray up to this object lies between objects: the atmosphere
    // thins the light there.
    if ((g_options.quality_flags & kQualityMedia) && containing_all_hollow(*shadow_ray))
        apply_atmosphere(*shadow_ray, hit->depth, light_colour, true);
    // Crossing the object's surface toggles its interior in the list: it is removed when the
    // shadow ray was inside and pushed when it enters.
    Interior* interior = object->interior;
    if (interior == nullptr) return;
    const int index = find_interior(*shadow_ray, interior);
    if (index >= 0)
        remove_interior(*shadow_ray, index);
    else
        push_interior(*shadow_ray, interior);
}

// ---- Secondary rays ---------------------------------------------------------------------------

void reflect_ray(const Vector3& point, Ray* ray, const Vector3& normal, const Vector3& raw_normal, Colour& colour,
                 double weight) {
    // Mirrors the incoming direction about the layer normal and traces the reflected ray one level
    // deeper, adding the traced colour onto colour outside the photon pass.
    const Vector3 d = ray->direction;
    Vector3 r = d - 2.0 * dot(d, normal) * normal;
    // A perturbed normal can send the reflection below the true surface; if the ray is still on
    // the perturbed normal's side it is mirrored across the true surface, otherwise it is
    // reflected about the true normal instead.
    if (dot(r, raw_normal) < 0.0) {
        if (dot(r, normal) >= 0.0)
            r += -2.0 * dot(r, raw_normal) * raw_normal;
        else
            r = d - 2.0 * dot(d, raw_normal) * raw_normal;
    }
    Ray reflected;
    reflected.origin = point;
    reflected.direction = normalize(r);
    // A reflected ray stays in the same interiors as the incoming one.
    copy_containing(reflected, *ray);
    RenderThreadState& state = thread_state();
    // The trace level and in_reflection flag are raised only around the nested trace_ray and
    // lowered again afterwards.
    ++state.trace_level;
    ++shading().reflected_rays;
    state.in_reflection = true;
    // A photon carries its colour into the ray; a colour is gathered from it otherwise.
    Colour traced = g_photon_pass ? colour : Colour{};
    trace_ray(&reflected, traced, weight);
    state.in_reflection = false;
    --state.trace_level;
    // The traced colour is added onto colour, whereas refract_with replaces colour with what it
    // traces.
    if (!g_photon_pass) colour = add_colour(colour, traced);
}

namespace {

// Refracts with ratio eta; the ray is traced one level deeper. True on total internal reflection.
bool refract_with(double eta, double c, const Vector3& normal, const Vector3& point, Ray* ray, Ray& refracted,
                  const Vector3& raw_normal, Colour& colour, double weight) {
    // k = 1 - eta²·(1 - c²); negative k means total internal reflection: eta 1.5 with c 0.5 gives
    // k = -0.6875, so the ray is reflected instead.
    const double k = (c * c - 1.0) * eta * eta + 1.0;
    if (k < 0.0) {
        reflect_ray(point, ray, normal, raw_normal, colour, weight);
        return true;
    }
    // Vector form of the refraction law; it expects the normal to face the ray and c to be
    // positive, as refract_ray arranges.
    refracted.direction = normalize(eta * ray->direction + (eta * c - std::sqrt(k)) * normal);
    RenderThreadState& state = thread_state();
    ++state.trace_level;
    ++shading().refracted_rays;
    Colour traced = g_photon_pass ? colour : Colour{};
    trace_ray(&refracted, traced, weight);
    --state.trace_level;
    if (!g_photon_pass) colour = traced;
    return false;
}

}  // namespace

bool refract_ray(Interior* interior, const Vector3& point, Ray* ray, const Vector3& layer_normal_in,
                 const Vector3& raw_normal, Colour& colour, double weight) {
    ShadingState& s = shading();
    Ray refracted;
    refracted.origin = point;
    copy_containing(refracted, *ray);
    // dispersion_index above 0 means this call runs inside one sample of an outer dispersion fan,
    // whose sample count must be kept.
    const bool in_fan = s.dispersion_index > 0;
    if (!in_fan) s.dispersion_samples = interior->dispersion_samples;

    // Outside a fan, the sample count becomes the larger count of the two interiors the ray passes
    // between.
    auto use_samples_of = [&](const Interior* other) {
        if (!in_fan && other != nullptr && other->dispersion_samples > s.dispersion_samples)
            s.dispersion_samples = other->dispersion_samples;
    };
    double eta, delta;
    const int index = find_interior(refracted, interior);
    // Ray in no interior: it enters this one from the atmosphere.
    if (refracted.index < 0) {
        eta = g_scene.atmosphere_ior / interior->ior;
        delta = g_scene.atmosphere_dispersion / interior->dispersion;
        // The ray now travels inside; without the entry its exit would be bent as a second
        // entry and the interior's fade would never apply (the shadow path pushes it too).
        push_interior(refracted, interior);
    } else if (index < 0) {
        const Interior* top = refracted.interiors[refracted.index];
        eta = top->ior / interior->ior;
        delta = top->dispersion / interior->dispersion;
        use_samples_of(top);
        push_interior(refracted, interior);
    } else {
        // The ray leaves this interior; the ratio is then taken against what lies beyond, the
        // atmosphere or the next interior out.
        remove_interior(refracted, index);
        if (refracted.index < 0) {
            eta = interior->ior / g_scene.atmosphere_ior;
            delta = interior->dispersion / g_scene.atmosphere_dispersion;
        } else {
            const Interior* top = refracted.interiors[refracted.index];
            eta = interior->ior / top->ior;
            delta = interior->dispersion / top->dispersion;
            use_samples_of(top);
        }
    }
    // With one sample or none, dispersion is ignored.
    if (s.dispersion_samples <= 1) delta = 1.0;

    // With no bend and no dispersion, the ray continues straight and is traced into colour
    // directly; this never counts as total internal reflection.
    if (std::fabs(eta - 1.0) < 1e-10 && std::fabs(delta - 1.0) < 1e-10) {
        refracted.direction = ray->direction;
        RenderThreadState& state = thread_state();
        ++state.trace_level;
        ++s.refracted_rays;  // unbent, but a ray traced all the same
        trace_ray(&refracted, colour, weight);
        --state.trace_level;
        return false;
    }

    Vector3 normal = layer_normal_in;
    // refract_with expects the normal to face the ray and c to be positive, so one of the two is
    // flipped.
    double c = dot(normal, ray->direction);
    if (c > 0.0)
        normal = -normal;
    else
        c = -c;

    const int samples = s.dispersion_samples;
    // A fan starts only at the top level, with more than one sample, dispersion present, and no
    // pretrace running.
    if (!in_fan && samples > 1 && std::fabs(delta - 1.0) >= 1e-10 && !s.pretrace_running) {
        // eta starts at eta / √delta and is multiplied by step after each sample, so the last
        // sample uses eta·√delta: 3 samples with delta 1.04 use eta/1.0198, eta and eta·1.0198.
        eta /= std::sqrt(delta);
        const double step = std::pow(delta, 1.0 / (samples - 1));
        Colour sum;
        for (int j = 1; j <= samples; ++j) {
            // Setting the index makes refractions nested inside this sample see that they are in a
            // fan.
            s.dispersion_index = j;
            Colour sample;
            if (g_photon_pass) {
                // Each photon of the fan carries its share of the hue.
                const Colour hue = dispersion_hue(j, samples);
                // In the photon pass each fan photon carries the incoming energy times its hue,
                // times 3 / samples.
                for (int k = 0; k < 3; ++k) sample[k] = colour[k] * hue[k] * 3.0f / float(samples);
            }
            Ray fan_ray;
            assign_ray(fan_ray, refracted);
            refract_with(eta, c, normal, point, ray, fan_ray, raw_normal, sample, weight);
            const Colour hue = dispersion_hue(j, samples);
            for (int k = 0; k < 3; ++k) sum[k] += sample[k] * hue[k];
            eta *= step;
        }
        if (!g_photon_pass)
            for (int k = 0; k < 3; ++k) colour[k] = sum[k] * 3.0f / float(samples);
        // Both counters are reset so the next top-level refraction takes its own interior's sample
        // count.
        s.dispersion_index = 0;
        s.dispersion_samples = 0;
        return false;
    }
    if (in_fan && samples > 1)
        eta *= std::pow(delta, double(s.dispersion_index - 1) / (samples - 1) - 0.5);
    return refract_with(eta, c, normal, point, ray, refracted, raw_normal, colour, weight);
}

// ---- Misses, atmosphere and media -------------------------------------------------------------

// ---- Render lifetime --------------------------------------------------------------------------

void initialize_lighting_lists() {
    ShadingState& s = shading();
    // Resets the stack to 20 fresh levels, each sized for the current light count.
    s.levels.assign(kInitialWeightLevels, WeightLevel{});
    for (WeightLevel& level : s.levels) size_level(level);
    // -1 so the first push_weight_level selects level 0.
    s.level = -1;
    s.nested_count = 0;
    s.dispersion_samples = 0;
    s.dispersion_index = 0;
}

void free_lighting_lists() {
    ShadingState& s = shading();
    // Releases the media scratch together with the shading lists.
    free_media_scratch();
    s.levels.clear();
    s.levels.shrink_to_fit();
    s.level = -1;
    // Records go back to the free list when each lease ends, including leases ended by a fatal
    // error in a nested ray, so this loop frees them.
    while (s.scratch_free != nullptr) {
        TextureScratch* next = s.scratch_free->next;
        tracer_free(s.scratch_free);
        s.scratch_free = next;
    }
}

}  // namespace tracer
