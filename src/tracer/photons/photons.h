#pragma once
// Photon mapping before the pixels: photons shot from the lights at the photon targets,
// followed through reflections and refractions, stored where they land, balanced, and saved to
// or loaded from a photon file.

#include <cstdint>

#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Ray;
struct SceneObject;
struct LightSource;

// Allocates the three maps, the render thread's gather lists and the direction tables when
// photon mapping is on.
void init_photons();
// The photon phase: load the file, or shoot, balance and save.
void build_photon_maps();
// Frees maps and gather lists; photon mapping is off afterwards.
void free_photons();

// Called by the scene builder after it sets the target or refraction flag. Only objects that
// pass photons through need anything, and no object of this system does.
void check_photon_flags(SceneObject* object, std::uint32_t flag);

// Whether reflection (or refraction) photons are in effect for a light and an object: in the
// union of their flags the on bit is set and the off bit is not.
bool reflection_photons_in_effect(std::uint32_t light_flags, std::uint32_t object_flags);
bool refraction_photons_in_effect(std::uint32_t light_flags, std::uint32_t object_flags);

// Photon mode of the shading and the media code: a photon arriving at a point.
void store_surface_photon(const Vector3& point, const Ray& ray, const Colour& colour);
void store_media_photon(const Vector3& point, const Ray& ray, const Colour& colour, double extra_distance);

// The photons one light sends at one target (or, count only, the estimate added to *estimate
// without tracing anything). Exposed for tests; build_photon_maps runs it for every pair.
void shoot_at_target(LightSource* light, SceneObject* target, double* estimate);

}  // namespace tracer
