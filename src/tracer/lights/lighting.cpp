/*
 * Answers what shading asks of a light: the ray towards it, the spot factor and the shadow test.
 * Each worker keeps its own state in thread_state(): a blocker cache indexed by light_index,
 * memoised area-light cells, a point-test counter and the light being tested. A point test first
 * tries the cached blocker, then walks hits from the point towards the light, filtering the colour
 * through each until it turns black at an opaque object. Area lights average such tests over a
 * recursively split grid of positions around the centre.
 */
#include "tracer/lights/lighting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tracer/atmosphere/atmosphere.h"
#include "tracer/core/messages.h"
#include "tracer/objects/scene_hierarchy.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"
#include "tracer/shading/shading.h"

namespace tracer {

namespace {

// Hits from the cached blocker count only when they lie more than this beyond the point and short
// of the light; media attenuation also needs a distance above it.
constexpr double kShadowTolerance = 0.001;

// Only red, green and blue are checked, each against 1e-10.
bool is_black(const Colour& c) {
    return std::fabs(c.red) < 1e-10 && std::fabs(c.green) < 1e-10 && std::fabs(c.blue) < 1e-10;
}

// Example: lo 0.8, hi 0.9 and x 0.85 give t 0.5 and a result of 0.5. Equal lo and hi never divide,
// since x then falls into one of the first two returns.
double smoothstep(double lo, double hi, double x) {
    if (x < lo) return 0.0;
    if (x >= hi) return 1.0;
    const double t = (x - lo) / (hi - lo);
    return t * t * (3.0 - 2.0 * t);
}

SceneObject** blocker_slot(const LightSource* light) {
    std::vector<SceneObject*>& cache = thread_state().blocker_cache;
    // A light without an index, or with one beyond the cache's size, gets no slot and is tested
    // without a cache.
    if (light->light_index < 0 || std::size_t(light->light_index) >= cache.size()) return nullptr;
    return &cache[std::size_t(light->light_index)];
}

// Filters the light through the cached blocker's hits between the point and the light.
// True when they block it completely.
bool blocked_by_cache(SceneObject* cached, double distance, Ray& shadow_ray, Colour& colour) {
    const IStackLease stack;
    bool blocked = false;
    if (cached->methods->all_intersections(cached, &shadow_ray, stack.get())) {
        while (stack->top > 0) {
            Intersection hit = stack->entries[--stack->top];
            if (hit.object->flags & kNoShadowFlag) continue;
            // The colour is filtered by each of the blocker's hits in turn, and only hits strictly
            // inside the tolerance band count.
            if (!(hit.depth > kShadowTolerance && hit.depth < distance - kShadowTolerance)) continue;
            filter_through_object(&hit, &shadow_ray, colour);
            if (is_black(colour)) {
                blocked = true;
                break;
            }
        }
    }
    return blocked;
}

// Leaves distance at what remains between the shadow ray's (moved) origin and the light.
void point_shadow_test(const LightSource* light, double& distance, Ray& shadow_ray, Colour& colour) {
    ++thread_state().shadow_tests;
    SceneObject** slot = blocker_slot(light);
    SceneObject* cached = slot != nullptr ? *slot : nullptr;
    // When the cached object does not block fully, its hits have already filtered the colour, so
    // the search below excludes it to avoid filtering through it twice.
    if (cached != nullptr && blocked_by_cache(cached, distance, shadow_ray, colour)) return;
    bool first = true;
    PendingIntersection pending;
    Intersection& nearest = pending.get();
    for (;;) {
        const bool found = find_nearest_hit(
            g_frame.hierarchy, g_scene.object_list, &shadow_ray, distance, nearest,
            [cached](const SceneObject* object) { return object != cached && !(object->flags & kNoShadowFlag); });
        if (!found) return;
        filter_through_object(&nearest, &shadow_ray, colour);
        // The cache takes the object only when the first hit alone blocked. A black colour at a
        // non-opaque object keeps the search going.
        if (is_black(colour) && (nearest.object->flags & kOpaqueFlag)) {
            if (first && slot != nullptr) *slot = nearest.object;
            return;
        }
        first = false;
        // The search resumes from the hit over the remaining length. The caller's distance thus
        // ends as the stretch from the last hit to the light, which test_light_shadow then hands
        // to the media.
        distance -= nearest.depth;
        shadow_ray.origin = nearest.point;
    }
}

// The ray from the point towards a light centre, as setup_light_ray makes it.
void setup_ray_towards(const Vector3& centre, double& distance, Ray& light_ray, const Ray& shading_ray,
                       const Vector3& point) {
    light_ray.origin = point;
    light_ray.direction = centre - point;
    distance = length(light_ray.direction);
    // normalize() as it is written, without taking the length a second time.
    light_ray.direction = light_ray.direction * (1.0 / distance);
    // The render stops when the shading ray's index is within one of kMaxContainingInteriors;
    // otherwise interiors 0 through index are copied.
    if (shading_ray.index + 1 >= kMaxContainingInteriors) fatal_error("ERROR - Containing Index too high.");
    light_ray.index = shading_ray.index;
    for (int i = 0; i <= shading_ray.index; ++i) light_ray.interiors[i] = shading_ray.interiors[i];
}

// One cell of the area light's grid: the point test towards the light centre moved to that
// cell. The cell values of the lit point are the worker's own.
Colour area_sample(const LightSource* light, int i, int j, const Ray& light_ray, const Ray& shading_ray,
                   const Vector3& point, const Colour& colour) {
    // Cells are row-major (i × area_size2 + j). A negative red means not yet traced, so a corner
    // shared by neighbouring rectangles is traced once per lit point.
    Colour& cell = thread_state().area_samples[std::size_t(i) * std::size_t(light->area_size2) + std::size_t(j)];
    if (cell.red >= 0.0f) return cell;
    Vector3 offset{};
    // Offsets span -0.5 to 0.5 of each axis: with area_size1 5, i = 1 gives 1/4 - 0.5 = -0.25 ×
    // axis1. A size of 1 adds no offset along that axis.
    if (light->area_size1 > 1) offset += (double(i) / (light->area_size1 - 1) - 0.5) * light->axis1;
    if (light->area_size2 > 1) offset += (double(j) / (light->area_size2 - 1) - 0.5) * light->axis2;
    double distance;
    Ray shadow_ray;
    shadow_ray.shadow_test = light_ray.shadow_test;
    setup_ray_towards(light->centre + offset, distance, shadow_ray, shading_ray, point);
    shadow_ray.shadow_test = true;
    // Each cell filters the colour passed in, not another cell's result.
    Colour sample = colour;
    point_shadow_test(light, distance, shadow_ray, sample);
    cell = sample;
    return sample;
}

void area_shadow_test(const LightSource* light, int a, int b, int c, int d, const Ray& light_ray, const Ray& shading_ray,
                      const Vector3& point, Colour& colour) {
    const int is[4] = {a, c, a, c};
    const int js[4] = {b, b, d, d};
    Colour corners[4];
    for (int k = 0; k < 4; ++k) corners[k] = area_sample(light, is[k], js[k], light_ray, shading_ray, point, colour);
    // A rectangle more than one cell across on either side is split into four at its midpoints,
    // and the quadrants' averages replace the corner samples; the split does not depend on the
    // corners agreeing. For a to c of 0 to 4 the halves share row 2; for 0 to 3 they meet at rows
    // 1 and 2.
    if (c - a >= 2 || d - b >= 2) {
        const int mid_lo_i = (a + c) / 2, mid_hi_i = (a + c + 1) / 2;
        const int mid_lo_j = (b + d) / 2, mid_hi_j = (b + d + 1) / 2;
        const int rects[4][4] = {
            {a, b, mid_lo_i, mid_lo_j},
            {mid_hi_i, b, c, mid_lo_j},
            {a, mid_hi_j, mid_lo_i, d},
            {mid_hi_i, mid_hi_j, c, d},
        };
        for (int k = 0; k < 4; ++k) {
            Colour part = colour;
            area_shadow_test(light, rects[k][0], rects[k][1], rects[k][2], rects[k][3], light_ray, shading_ray, point,
                             part);
            corners[k] = part;
        }
    }
    // Only red, green and blue are averaged; filter and transmit keep the values passed in.
    colour.red = (corners[0].red + corners[1].red + corners[2].red + corners[3].red) / 4.0f;
    colour.green = (corners[0].green + corners[1].green + corners[2].green + corners[3].green) / 4.0f;
    colour.blue = (corners[0].blue + corners[1].blue + corners[2].blue + corners[3].blue) / 4.0f;
}

}  // namespace

void setup_light_ray(const LightSource* light, double& distance, Ray& light_ray, const Ray& shading_ray,
                     const Vector3& point) {
    setup_ray_towards(light->centre, distance, light_ray, shading_ray, point);
}

double light_attenuation(const LightSource* light, const Ray& light_ray, double distance) {
    if (light->light_type != kSpotLight) return 1.0;
    double c = dot(light->direction, light_ray.direction);
    // The ray runs from the point to the light, so the cosine is negated to compare it with the
    // spot's direction. A cosine at or below 0 then yields 0.
    if (distance > 0.0) c = -c;
    if (c <= 0.0) return 0.0;
    double a = std::pow(c, light->tightness);
    // radius and falloff are compared with the cosine itself. With tightness 0, falloff 0.8,
    // radius 0.9 and a cosine of 0.85, the factor is 1 × 0.5 = 0.5.
    if (light->radius > 0.0 && c < light->radius) a *= smoothstep(light->falloff, light->radius, c);
    return a;
}

void test_light_shadow(LightSource* light, double distance, Ray& light_ray, const Ray& shading_ray,
                       const Vector3& point, Colour& light_colour) {
    Ray shadow_ray;
    assign_ray(shadow_ray, light_ray);
    shadow_ray.shadow_test = true;
    // The objects met on the way ask which light they filter (photon targets block the
    // light that reaches the point as photons).
    PhotonShooting& photon = thread_state().photon_shooting;
    const LightSource* outer_light = photon.shadow_light;
    photon.shadow_light = light;
    // Restores the outer light on every way out of the function, so a test nested inside another's
    // filtering leaves the outer value intact.
    struct Restore {
        PhotonShooting& photon;
        const LightSource* light;
        ~Restore() { photon.shadow_light = light; }
    } restore{photon, outer_light};
    // Area sampling needs the grid and the area-light quality flag; otherwise the light is tested
    // as a point at its centre.
    if (light->area_light && light->light_grid != nullptr && (g_options.quality_flags & kQualityAreaLights)) {
        std::vector<Colour>& cells = thread_state().area_samples;
        const std::size_t count = std::size_t(light->area_size1) * std::size_t(light->area_size2);
        // The cell buffer only grows. Marking every cell untraced keeps the previous lit point's
        // results from being reused.
        if (cells.size() < count) cells.resize(count);
        for (std::size_t i = 0; i < count; ++i) cells[i].red = -1.0f;
        area_shadow_test(light, 0, 0, light->area_size1 - 1, light->area_size2 - 1, shadow_ray, shading_ray, point,
                         light_colour);
    } else {
        point_shadow_test(light, distance, shadow_ray, light_colour);
    }
    // Media attenuate only with both light flags set. After an area test, distance is still the
    // full length; after a point test, it is the stretch from the last hit.
    if (distance > kShadowTolerance && light->media_interaction && light->media_attenuation)
        attenuate_light_by_media(shadow_ray, distance, light_colour);
}

// The frame's finished count plus this worker's own.
long shadow_tests_run() { return g_frame.shadow_tests_done + thread_state().shadow_tests; }

SceneObject* cached_blocker(const LightSource* light) {
    SceneObject** slot = blocker_slot(light);
    return slot != nullptr ? *slot : nullptr;
}

void clear_blocker_cache() {
    std::vector<SceneObject*>& cache = thread_state().blocker_cache;
    // Filling keeps the cache's size, so light indices stay valid slots.
    std::fill(cache.begin(), cache.end(), nullptr);
}

}  // namespace tracer
