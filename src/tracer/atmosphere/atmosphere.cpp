/*
 * Works out how the scene's surroundings change a ray's colour. Rays that hit nothing get the
 * background colour, layered with the sky sphere. Along a segment of a given depth,
 * apply_atmosphere blends rainbows, atmospheric media and fogs into the colour in place, in that
 * order, and leaves rainbows out for shadow rays. attenuate_light_by_media runs the same path for
 * light travelling to a point, but only when the shadow ray is inside no solid interior. All of
 * these read the global scene and options, and rainbow jitter draws from tracer_rand.
 */
#include "tracer/atmosphere/atmosphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tracer/atmosphere/fog.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/interior/interior.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/warps.h"
#include "tracer/media/media.h"
#include "tracer/media/media_sampling.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shading/shading.h"

namespace tracer {

namespace {

// ---- Sky sphere -------------------------------------------------------------------------------

void apply_sky_sphere(const SkySphere& sky, const Vector3& direction, Colour& colour) {
    // The direction is carried as a point, translation included, as a pattern point is.
    const Vector3 d = sky.transform != nullptr ? inverse_transform_point(*sky.transform, direction) : direction;
    double added[3] = {0.0, 0.0, 0.0};
    double product[3] = {1.0, 1.0, 1.0};
    double filter = 1.0, transmit = 1.0, weight = 1.0;
    // The last pigment is the top layer and gets full weight. Each layer below it counts only by
    // |transmit| + |filter| of the layers above, so an opaque top layer (filter and transmit 0)
    // hides all the rest.
    for (int i = sky.count - 1; i >= 0; --i) {
        Colour c;
        compute_pigment(c, sky.pigments[i], d, nullptr);
        for (int k = 0; k < 3; ++k) {
            added[k] += (1.0 - c.filter - c.transmit) * weight * c[k];
            product[k] *= c[k];
        }
        filter *= c.filter;
        transmit *= c.transmit;
        weight = std::fabs(transmit) + std::fabs(filter);
    }
    // Example: one layer of 0.5 grey with filter 0 and transmit 0 gives added 0.5 and filter 0 and
    // transmit 0. The background term vanishes, so each channel becomes 0.5.
    for (int k = 0; k < 3; ++k) colour[k] = float((filter * product[k] + transmit) * colour[k] + added[k]);
    colour.filter *= float(filter);
    colour.transmit *= float(transmit);
}

// ---- Rainbows ---------------------------------------------------------------------------------

double smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // This is 3t² − 2t³ over the clamped t, with zero slope at both ends; t = 0.5 gives 0.5.
    return t * t * (3.0 - 2.0 * t);
}

// Clamping keeps a dot product rounded just past ±1 from making acos return NaN.
double clamped_acos(double x) { return std::acos(std::clamp(x, -1.0, 1.0)); }

void apply_rainbows(const Ray& ray, double depth, Colour& colour) {
    double sum[3] = {0.0, 0.0, 0.0};
    double filter = 1.0, transmit = 1.0;
    int count = 0;
    const Vector3& d = ray.direction;
    for (const Rainbow* r = g_scene.rainbow_list; r != nullptr; r = r->next) {
        // Zero distance or width would divide by zero below.
        if (r->pigment == nullptr || r->distance == 0.0 || r->width == 0.0) continue;
        const double u = dot(d, r->up), v = dot(d, r->right);
        const double across = u * u + v * v;
        // This is the angle of the direction's projection on the up/right plane, measured from up.
        // A direction along right gives u = 0, v = 1 and arc π/2, which is also the value used
        // when the projection is zero.
        const double arc = across == 0.0 ? std::acos(0.0) : std::fabs(clamped_acos(u / std::sqrt(across)));
        if (arc > r->arc_angle) continue;
        const double c = dot(d, r->direction);
        // Directions more than 90° from the rainbow's direction see no rainbow.
        if (c < 0.0) continue;
        // The index says where across the band the ray falls. Example: a ray at 0.74 rad with
        // angle 0.72 and width 0.04 gives 0.5. The jitter term maps a draw from 0 to 32767 onto -1
        // to 1.
        double index = (clamped_acos(c) - r->angle) / r->width;
        if (r->jitter > 0.0) index += (2.0 * tracer_rand() / 32767.0 - 1.0) * r->jitter;
        // The upper bound stays just under 1 so the lookup at x = index stays inside the band.
        if (index < 0.0 || index > 0.9999999999) continue;

        Colour pigment;
        compute_pigment(pigment, r->pigment, Vector3{index, 0.0, 0.0}, nullptr);
        double fade = 0.0;
        // Past the falloff angle the rainbow fades out over falloff_width, smoothly from 0 to 1.
        if (r->falloff_width > 0.0 && arc > r->falloff_angle) fade = smoothstep((arc - r->falloff_angle) / r->falloff_width);
        // k is the share of the colour behind that stays visible. It is at least
        // exp(-depth/distance), so a near hit (depth 0, k = 1) shows no rainbow, and a fade of 1
        // also hides it.
        const double k = std::max(std::exp(-depth / r->distance), pigment.transmit + fade * (1.0 - pigment.transmit));
        for (int j = 0; j < 3; ++j)
            sum[j] += k * (1.0 - (1.0 - k) * pigment.filter + (1.0 - k) * pigment.filter * pigment[j]) * colour[j] +
                      (1.0 - k) * pigment[j];
        filter *= k * pigment.filter;
        transmit *= k * pigment.transmit;
        ++count;
    }
    if (count == 0) return;
    // With several rainbows the result is their mean, not their sum; with none the colour is
    // unchanged.
    for (int j = 0; j < 3; ++j) colour[j] = float(sum[j] / count);
    colour.filter *= float(filter);
    colour.transmit *= float(transmit);
}

// ---- Fogs -------------------------------------------------------------------------------------

// How much turbulence thins the fog over the segment: 1 − min(1, depth × turbulence)·h.
double turbulent_length(const Fog& fog, const Ray& ray, double depth) {
    if (fog.turbulence == nullptr) return depth;
    // Turbulence is sampled once, at the segment's middle, scaled per axis by the turbulence
    // vector.
    Vector3 middle = ray.origin + (depth / 2.0) * ray.direction;
    const Vector3& amount = fog.turbulence->turbulence;
    middle = {middle.x * amount.x, middle.y * amount.y, middle.z * amount.z};
    const double h = std::exp(-depth / fog.distance);
    const double t = std::min(1.0, fog.turb_depth * turbulence(middle, *fog.turbulence, nullptr));
    // t is at most 1 and h is at most 1, so the length stays between 0 and depth. Example: t = 0.5
    // and depth = distance gives h ≈ 0.368 and a length of about 0.816 × depth.
    return depth * (1.0 - t * h);
}

// Mean density of a ground fog between two heights (in units of its altitude scale).
double ground_fog_density(double y1, double y2) {
    // Density is 1 at or below height 0 and 1/(1+y²) above it, whose integral is atan(y). Example:
    // y1 = 1 and y2 = 0 give π/4 ≈ 0.785.
    if (y1 <= 0.0 && y2 <= 0.0) return 1.0;
    if (y1 > 0.0 && y2 <= 0.0) return (std::atan(y1) - y2) / (y1 - y2);
    if (y2 > 0.0 && y1 <= 0.0) return (std::atan(y2) - y1) / (y2 - y1);
    // For nearly equal heights the limit 1/(1+y²) avoids dividing by almost zero.
    if (std::fabs(y1 - y2) <= 1e-10) return 1.0 / (1.0 + y1 * y1);
    return (std::atan(y1) - std::atan(y2)) / (y1 - y2);
}

// A layer without height scale is a sharp one: full density below its top, none above. The
// mean density is the share of the segment below the top.
double sharp_layer_density(double h1, double h2) {
    if (h1 <= 0.0 && h2 <= 0.0) return 1.0;
    if (h1 > 0.0 && h2 > 0.0) return 0.0;
    // Example: h1 = -1 and h2 = 3 give a below part of 1 over a length of 4, so 0.25.
    const double below = h1 <= 0.0 ? -h1 : -h2;
    return below / std::fabs(h1 - h2);
}

}  // namespace

double fog_attenuation(const Fog& fog, const Ray& ray, double depth) {
    const double length = turbulent_length(fog, ray, depth);
    // Constant fog: with length = distance this gives e⁻¹ ≈ 0.368.
    if (fog.fog_type != kGroundFog) return std::exp(-length / fog.distance);
    const Vector3 end = ray.origin + depth * ray.direction;
    // Heights are measured along the fog's up vector above its offset, then divided by the
    // altitude when that is not near zero.
    const double h1 = dot(ray.origin, fog.up) - fog.fog_offset;
    const double h2 = dot(end, fog.up) - fog.fog_offset;
    double density;
    if (std::fabs(fog.fog_alt) < 1e-10)
        density = sharp_layer_density(h1, h2);
    else
        density = ground_fog_density(h1 / fog.fog_alt, h2 / fog.fog_alt);
    return std::exp(-length * density / fog.distance);
}

namespace {

void apply_fogs(const Ray& ray, double depth, Colour& colour, bool shadow) {
    double attenuation[3] = {1.0, 1.0, 1.0};
    double added[3] = {0.0, 0.0, 0.0};
    bool any = false;
    for (const Fog* fog = g_scene.fog_list; fog != nullptr; fog = fog->next) {
        // A fog with zero distance is skipped, since its attenuation would divide by zero.
        if (std::fabs(fog->distance) <= 1e-10) continue;
        any = true;
        // The fog colour's transmit sets a floor on the share of light passed. Its filter tints
        // what passes, and shadow rays only lose light to fog, never gain fog colour.
        const double k = std::max(fog_attenuation(*fog, ray, depth), double(fog->colour.transmit));
        const double f = fog->colour.filter;
        for (int j = 0; j < 3; ++j) {
            attenuation[j] *= k * ((1.0 - f) + f * fog->colour[j]);
            if (!shadow) added[j] += (1.0 - k) * fog->colour[j];
        }
    }
    if (!any) return;
    for (int j = 0; j < 3; ++j) colour[j] = float(attenuation[j] * colour[j] + added[j]);
    // The weights sum to 1, so transmit scales by a brightness-weighted mean of the three channel
    // attenuations.
    colour.transmit *= float(0.297 * attenuation[0] + 0.589 * attenuation[1] + 0.114 * attenuation[2]);
}

}  // namespace

void background_colour(const Ray& ray, Colour& colour) {
    // With alpha output, a ray that is not a reflection and is at radiosity depth at most 1 gets
    // black instead of the background and sky sphere.
    if (g_options.output_alpha && !thread_state().in_reflection && thread_state().shading.radiosity_depth <= 1) {
        colour = Colour{0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    const Colour& b = g_scene.background;
    colour = Colour{b.red, b.green, b.blue, 0.0f, 1.0f};
    if (g_scene.sky_sphere != nullptr) apply_sky_sphere(*g_scene.sky_sphere, ray.direction, colour);
}

void apply_atmosphere(const Ray& ray, double depth, Colour& colour, bool shadow) {
    // Fog comes last, so it acts on the colour already changed by rainbows and media.
    if (!shadow) apply_rainbows(ray, depth, colour);
    if (g_scene.atmospheric_media != nullptr) {
        // The media list is passed as an array ended by null.
        const Media* lists[2] = {g_scene.atmospheric_media, nullptr};
        simulate_media(lists, ray, depth, colour, shadow ? kMediaShadowMode : kMediaSurfaceMode);
    }
    apply_fogs(ray, depth, colour, shadow);
}

void attenuate_light_by_media(const Ray& shadow_ray, double distance, Colour& light_colour) {
    if (!(g_options.quality_flags & kQualityMedia)) return;
    simulate_containing_media(shadow_ray, distance, light_colour, kMediaShadowMode);
    bool outside = true;
    // Only a non-hollow interior counts as being inside a solid; then the light gets the
    // containing media but no atmosphere or fog.
    for (int i = 0; i <= shadow_ray.index; ++i)
        if (shadow_ray.interiors[i] != nullptr && !shadow_ray.interiors[i]->hollow) outside = false;
    if (outside) apply_atmosphere(shadow_ray, distance, light_colour, true);
}

}  // namespace tracer
