#pragma once
// What the space between objects does to rays: the background seen through the sky sphere,
// and rainbows, atmospheric media and fogs along every segment outside all (non-hollow)
// objects.

#include "tracer/math/colour.h"
#include "tracer/objects/object.h"

namespace tracer {

struct Fog;

// Colour of a ray that hits nothing.
void background_colour(const Ray& ray, Colour& colour);

// Rainbows, the atmospheric media and fogs, in that order, along the ray from its origin over
// depth. A shadow ray is only attenuated: no rainbow, nothing emitted, no fog colour.
void apply_atmosphere(const Ray& ray, double depth, Colour& colour, bool shadow);

// Media along the last part of a shadow ray (from its origin over distance): those of the
// interiors it is in and the atmosphere's.
void attenuate_light_by_media(const Ray& shadow_ray, double distance, Colour& light_colour);

// The fraction of light a fog lets through over a segment of the ray (before the fog colour's
// transmit is taken into account).
double fog_attenuation(const Fog& fog, const Ray& ray, double depth);

}  // namespace tracer
