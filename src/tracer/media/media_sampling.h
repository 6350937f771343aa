#pragma once
// Integration of participating media along a ray segment: the segment is split into pieces lit
// by some light and pieces lit by none, sampled in intervals (refined where the samples
// disagree), and what arrives from behind is attenuated while what the media emit and scatter
// towards the viewer is added.

#include "tracer/math/colour.h"
#include "tracer/objects/object.h"

namespace tracer {

struct Media;

inline constexpr int kMediaSurfaceMode = 0;  // a ray towards the viewer: attenuate and add
inline constexpr int kMediaShadowMode = 1;   // a shadow ray: attenuate only

// Integrates the media of a null-terminated array of media lists along the ray from its origin
// over depth, changing colour (red, green, blue and transmit) in the given mode.
void simulate_media(const Media* const* media_lists, const Ray& ray, double depth, Colour& colour, int mode);

// The media of the interiors the ray is in, when every one of them is hollow, integrated as
// simulate_media does. Nothing happens when some interior is not hollow or none has media.
void simulate_containing_media(const Ray& ray, double depth, Colour& colour, int mode);

// True when the ray is inside some interior and every interior it is in is hollow.
bool inside_hollow_interiors(const Ray& ray);

// Phase function value of one medium for the cosine between the ray and the light direction.
double media_phase(const Media& media, double cos_theta);

// Light that media photons add at a point of the segment. Nothing while photon mapping builds
// no media photons.
Colour media_photon_contribution(const Vector3& point, const Media* const* media_lists);

// Empties the calling worker's media work arrays.
void free_media_scratch();

}  // namespace tracer
