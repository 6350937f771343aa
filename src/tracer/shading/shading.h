#pragma once
// Entry points the render loop calls for a hit, a miss and the atmosphere along a ray.

#include "tracer/math/colour.h"
#include "tracer/objects/object.h"

namespace tracer {

// Colour of the nearest hit of a ray.
void shade_hit(Intersection* hit, Colour& colour, Ray* ray, double weight);
// Colour of a ray that hit nothing.
void background_colour(Ray* ray, Colour& colour);
// Fog, rainbow and atmospheric media along a ray of the given depth.
void do_atmosphere(Ray* ray, Intersection* hit, Colour& colour, double depth);

// Lighting work lists, allocated once per render and freed at its end.
void initialize_lighting_lists();
void free_lighting_lists();

}  // namespace tracer
