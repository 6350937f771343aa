#pragma once
// What a lit point asks of a light: the ray towards it, the spot cone's attenuation and the
// shadow test (with a per-light cache of the last full blocker and area-light sampling).

#include "tracer/lights/light_source.h"
#include "tracer/math/colour.h"
#include "tracer/objects/object.h"

namespace tracer {

// The ray from the point to the light's centre and its length; the light ray inherits the
// containing interiors of the shading ray.
void setup_light_ray(const LightSource* light, double& distance, Ray& light_ray, const Ray& shading_ray,
                     const Vector3& point);
// Spot cone factor in [0, 1]; 1 for other lights.
double light_attenuation(const LightSource* light, const Ray& light_ray, double distance);
// Reduces the light colour by everything between the point and the light.
void test_light_shadow(LightSource* light, double distance, Ray& light_ray, const Ray& shading_ray,
                       const Vector3& point, Colour& light_colour);

// Point tests run so far in this render (one per point light test or area-light cell);
// lets tests and benchmarks see what sampling did.
long shadow_tests_run();

// The object that last blocked the light fully, as the calling worker's cache holds it.
SceneObject* cached_blocker(const LightSource* light);
// Empties the calling worker's blocker cache (at the start of every line).
void clear_blocker_cache();

}  // namespace tracer
