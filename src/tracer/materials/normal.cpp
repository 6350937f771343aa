/*
 * Bends a surface normal by a normal record and keeps the records' reference counts and
 * post-processing. perturb_normal is the entry point. A normal map that is not an average pattern
 * blends the normals of its entries, each entry recursing into perturb_normal. Every other record
 * warps the normal, adds a bend from either a dedicated form (kinds up to dents) or the sampled
 * slope of its pattern value, unwarps the normal and stores it. The result goes to the caller's
 * normal and, when a hit is given, to the hit's perturbed normal. Post_Tnormal walks a record and
 * its map entries once, marking them done and checking their kinds.
 */
#include "tracer/materials/normal.h"

#include <cmath>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/image.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/patterns.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/texture.h"
#include "tracer/materials/warps.h"
#include "tracer/objects/object.h"

namespace tracer {

namespace {

// Vertices of a regular tetrahedron: the directions the slope is sampled in.
constexpr Vector3 kTetrahedron[4] = {{0.942809041, -0.333333333, 0.0},
                                     {-0.471404521, -0.333333333, 0.816496581},
                                     {-0.471404521, -0.333333333, -0.816496581},
                                     {0.0, 1.0, 0.0}};

// Passed as the keep argument of warp_normal and unwarp_normal.
bool keeps_length(const TNormal* tnormal) {
    return (tnormal->flags & kDontScaleBumpsFlag) != 0;
}

void store(Vector3& normal, const Vector3& result, Intersection* hit) {
    normal = result;
    // Nested perturb_normal calls also overwrite the hit, so the outermost caller stores last to
    // leave its own result there.
    if (hit != nullptr) hit->perturbed_normal = result;
}

// A normal map of a u/v-mapped record: the first entry perturbs at (u, v, 0) of the hit.
void uv_normal_map(Vector3& normal, const TNormal* tnormal, Intersection* hit) {
    const BlendMap* map = tnormal->blend_map;
    // Without a hit there are no u/v coordinates, and an empty map has no entry 0. Both cases
    // leave the normal unchanged.
    if (hit == nullptr || map->count < 1) return;
    UVVector uv = hit->uv;
    SceneObject* object = hit->object;
    // An object with its own u/v method recomputes the coordinates. Otherwise the u/v stored in
    // the hit are used.
    if (object != nullptr && object->methods != nullptr &&
        object->methods->uv_coordinates != nullptr)
        object->methods->uv_coordinates(uv, object, hit);
    Vector3 n = normal;
    perturb_normal(n, map->entries[0].normal, {uv.u, uv.v, 0.0}, hit);
    store(normal, n, hit);
}

// A pattern selects two normal records and the perturbed normals are blended.
void pattern_normal_map(Vector3& normal, const TNormal* tnormal, const Vector3& point,
                        Intersection* hit) {
    const bool keep = keeps_length(tnormal);
    Vector3 p;
    warp_point(p, point, tnormal);
    // The pattern is evaluated at the warped point, and the same warped point is handed to the
    // entry records.
    const double value = Evaluate_TPat(tnormal, p, hit);
    const BlendRange range = search_blend_map(tnormal->blend_map, value);
    // When no entry is found, the normal is left unchanged.
    if (range.hi == nullptr) return;
    Vector3 n;
    warp_normal(n, normal, tnormal, keep);
    // Both entries start from the same warped normal, so the blend mixes two perturbations of one
    // vector.
    Vector3 lo_normal = n;
    perturb_normal(n, range.hi->normal, p, hit);
    if (range.lo != range.hi) {
        perturb_normal(lo_normal, range.lo->normal, p, hit);
        const double t = blend_fraction(range, value);
        // Example: with lo at 0.2, hi at 0.6 and value 0.5, t is 0.75, giving three quarters of
        // hi's normal and one quarter of lo's.
        n = n * t + lo_normal * (1.0 - t);
    }
    unwarp_normal(n, n, tnormal, keep);
    // Stored after the entries' own perturb_normal calls, so the hit ends up with the blended,
    // normalised normal.
    store(normal, normalize(n), hit);
}

// Patterns without a form of their own: the slope of the pattern value, sampled at the four
// corners of a small tetrahedron around the point.
void sampled_slope(Vector3& n, const TNormal* tnormal, const Vector3& point,
                   const Intersection* hit) {
    if (tnormal->delta == 0.0f) return;  // no sampling distance, no slope
    // The ratio is taken in single precision so that the standard delta gives exactly −5·amount.
    const double scale = -5.0 * tnormal->amount * static_cast<double>(0.02f / tnormal->delta);
    const BlendMap* map = tnormal->blend_map;
    // Only a slope map reshapes the sampled values. With any other map, slope_lookup returns them
    // unchanged.
    const BlendMap* slope_map = map != nullptr && map->map_type == kSlopeMap ? map : nullptr;
    Vector3 p;
    warp_point(p, point, tnormal);
    // The four directions sum to about zero. A value that is equal at all four samples therefore
    // adds no bend, and only the differences between samples tilt n.
    for (const Vector3& d : kTetrahedron) {
        const double g =
            slope_lookup(Evaluate_TPat(tnormal, p + d * tnormal->delta, hit), slope_map);
        n += d * (scale * g);
    }
}

void waves_normal(Vector3& n, const TNormal* tnormal, const Vector3& p,
                  bool with_source_frequency) {
    const NoiseTables& tables = noise_tables();
    const int count = tables.wave_count;
    for (int j = 0; j < count; ++j) {
        const Vector3 offset = p - tables.wave_sources[j];
        double d = length(offset);
        // A point exactly on a source would divide by zero, so distance 1 is used instead. The
        // offset is zero there anyway.
        if (d == 0.0) d = 1.0;
        double m;
        if (with_source_frequency) {
            const double f = tables.wave_frequencies[j];
            // Dividing by f makes lower-frequency sources bend more. f is at least 0.01 from the
            // table builder.
            m = tnormal->amount * sin_2pi(tnormal->frequency * f * d + tnormal->phase) / f;
        } else {
            m = tnormal->amount * sin_2pi(tnormal->frequency * d + tnormal->phase);
        }
        // offset/d is a unit direction away from the source, and dividing by count averages the
        // sources. With no waves the loop does not run.
        n += offset * (m / (d * count));
    }
}

void wrinkles_normal(Vector3& n, const TNormal* tnormal, const Vector3& p) {
    Vector3 sum;
    double scale = 1.0;
    // Ten octaves of doubling frequency are weighted 1, 1/2, …, 1/512. The absolute values make
    // every contribution non-negative.
    for (int k = 0; k < 10; ++k) {
        const Vector3 d = vector_noise(p * scale);
        sum.x += std::fabs(d.x) / scale;
        sum.y += std::fabs(d.y) / scale;
        sum.z += std::fabs(d.z) / scale;
        scale *= 2.0;
    }
    n += sum * tnormal->amount;
}

// Facets: every unit cell tilts the normal by its own random vector, drawn from the cell's seed.
void facets_normal(Vector3& n, const TNormal* tnormal, const Vector3& p) {
    // The seed is saved and restored, so drawing from the cell's seed leaves the generator's
    // sequence elsewhere unchanged.
    const std::uint32_t saved = get_seed();
    auto cell = [](double v) {
        // Each coordinate is floored after a 0.001 nudge, so p.x=2.9995 falls in cell 3. The
        // result is clamped to ±1e17, and NaN becomes 0 before the integer conversion.
        v = std::floor(v + 0.001);
        return static_cast<long long>(v < -1e17 ? -1e17 : (v > 1e17 ? 1e17 : (v == v ? v : 0.0)));
    };
    set_seed(static_cast<std::uint32_t>(cell_hash(cell(p.x), cell(p.y), cell(p.z))));
    Vector3 r;
    // Each component lies in [−1, 1], and the same cell always gives the same vector.
    for (int k = 0; k < 3; ++k) r[k] = 2.0 * next_random() / 32767.0 - 1.0;
    set_seed(saved);
    n += r * tnormal->amount;
}

void average_normal(Vector3& n, const TNormal* tnormal, const Vector3& p, Intersection* hit) {
    const BlendMap* map = tnormal->blend_map;
    if (map == nullptr) return;
    Vector3 sum;
    double total = 0.0;
    for (int i = 0; i < map->count; ++i) {
        const BlendMapEntry& entry = map->entries[i];
        Vector3 c = n;
        perturb_normal(c, entry.normal, p, hit);
        sum += c * entry.value;
        total += entry.value;
    }
    // The weights are the entries' values: values 1 and 3 weight the two perturbed normals 0.25
    // and 0.75. A zero total leaves n unchanged.
    if (total != 0.0) n = sum * (1.0 / total);
}

// The forms of kinds 2 to 11, at the warped point.
void dedicated_form(Vector3& n, const TNormal* tnormal, const Vector3& point, Intersection* hit) {
    Vector3 p;
    warp_point(p, point, tnormal);
    const double amount = tnormal->amount;
    switch (tnormal->type) {
        case kAveragePattern:
            average_normal(n, tnormal, p, hit);
            break;
        case kBitmapPattern:
            bump_map(tnormal, p, n);
            break;
        case kWavesPattern:
            waves_normal(n, tnormal, p, true);
            break;
        case kRipplesPattern:
            waves_normal(n, tnormal, p, false);
            break;
        case kWrinklesPattern:
            wrinkles_normal(n, tnormal, p);
            break;
        case kBumpsPattern:
            n += vector_noise(p) * amount;
            break;
        case kQuiltedPattern: {
            Vector3 t;
            double q;
            quilted_profile(tnormal, p, t, q);
            n += t * (amount * q);
            break;
        }
        case kFacetsPattern:
            facets_normal(n, tnormal, p);
            break;
        case kDentsPattern: {
            // s lies in [0, 1], and cubing it keeps low-noise regions nearly flat while full dents
            // appear where s nears 1.
            const double s = noise(p, tnormal);
            n += vector_noise(p) * (amount * s * s * s);
            break;
        }
        default:
            fatal_error("Normal pattern not yet implemented.");
    }
}

}  // namespace

TNormal* create_tnormal() {
    return tracer_new<TNormal>("normal");
}

TNormal* copy_tnormal(const TNormal* tnormal) {
    if (tnormal == nullptr) return nullptr;
    TNormal* copy = tracer_new<TNormal>("normal");
    *copy = *tnormal;
    // The member copy shares every pointer with the source, and copy_tpattern then handles the
    // pattern parts. The new record starts with a single reference of its own.
    copy_tpattern(*copy, *tnormal);
    copy->references = 1;
    return copy;
}

void destroy_tnormal(TNormal* tnormal) {
    // The record is freed only when its last reference is dropped. Null is ignored.
    if (tnormal == nullptr || --tnormal->references > 0) return;
    destroy_tpattern(*tnormal);
    tracer_free(tnormal);
}

void perturb_normal(Vector3& normal, const TNormal* tnormal, const Vector3& point,
                    Intersection* hit) {
    if (tnormal == nullptr) return;
    const BlendMap* map = tnormal->blend_map;
    // Average patterns skip this branch because average_normal blends their normal map itself.
    if (map != nullptr && map->map_type == kNormalMap && tnormal->type != kAveragePattern) {
        if (tnormal->type == kUVMapPattern)
            uv_normal_map(normal, tnormal, hit);
        else
            pattern_normal_map(normal, tnormal, point, hit);
        return;
    }
    const bool keep = keeps_length(tnormal);
    Vector3 n;
    warp_normal(n, normal, tnormal, keep);
    // Kinds beyond dents have no dedicated form and use the sampled slope of their pattern value.
    if (tnormal->type > kDentsPattern)
        sampled_slope(n, tnormal, point, hit);
    else
        dedicated_form(n, tnormal, point, hit);
    unwarp_normal(n, n, tnormal, keep);
    store(normal, n, hit);
}

double slope_lookup(double value, const BlendMap* map) {
    if (map == nullptr) return value;
    const BlendRange range = search_blend_map(map, value);
    if (range.hi == nullptr) return value;
    // A value at or beyond the ends of the map, or exactly on an entry, gives that entry's height
    // directly.
    if (range.lo == range.hi) return range.lo->height;
    const double t = blend_fraction(range, value);
    const double h0 = range.lo->height, h1 = range.hi->height;
    const double a = range.lo->slope, b = range.hi->slope;
    // This is a cubic Hermite curve: h0 with slope a at t=0, and h1 with slope b at t=1. With
    // h0=0, h1=1, a=b=0 and t=0.5 it gives −0.25+0.75 = 0.5.
    return h0 + (2.0 * (h0 - h1) + a + b) * t * t * t - (3.0 * (h0 - h1) + 2.0 * a + b) * t * t +
           a * t;
}

void Post_Tnormal(TNormal* tnormal) {
    if (tnormal == nullptr || (tnormal->flags & kPostDoneFlag)) return;
    if (tnormal->type == kNoPattern) fatal_error("No normal type given.");
    // The done flag is set before descending into the entries, so a record shared in the tree is
    // processed only once.
    tnormal->flags |= kPostDoneFlag;
    const BlendMap* map = tnormal->blend_map;
    if (map == nullptr) return;
    for (int i = 0; i < map->count; ++i) {
        BlendMapEntry& entry = map->entries[i];
        switch (map->map_type) {
            case kPigmentMap:
                post_pigment(entry.pigment);
                break;
            case kNormalMap:
                if (entry.normal != nullptr) {
                    // A nested normal record takes the parent's don't-scale setting, replacing its
                    // own.
                    entry.normal->flags =
                        static_cast<std::uint16_t>((entry.normal->flags & ~kDontScaleBumpsFlag) |
                                                   (tnormal->flags & kDontScaleBumpsFlag));
                    Post_Tnormal(entry.normal);
                }
                break;
            case kTextureMap:
                post_textures(entry.texture);
                break;
            case 2:  // no records behind these entries
            case kColourMap:
            case kSlopeMap:
                break;
            default:
                fatal_error("Unknown pattern type in Post_Tnormal.");
        }
    }
}

}  // namespace tracer
