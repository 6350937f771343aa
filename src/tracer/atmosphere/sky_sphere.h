#pragma once
// The sky sphere: pigments seen by rays that hit nothing, layered from the last to the first,
// evaluated at the ray direction carried through the sphere's transform.

#include "tracer/math/transform.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Pigment;

struct SkySphere {
    int count = 0;
    Pigment** pigments = nullptr;  // count entries ("skysphere pigment")
    Transform* transform = nullptr;  // identity at creation
};

SkySphere* create_sky_sphere();                    // no pigments, identity transform
SkySphere* copy_sky_sphere(const SkySphere* sky);  // every pigment copied; null gives null
void destroy_sky_sphere(SkySphere* sky);           // accepts null
// Takes the pigment as the last of the array.
void add_sky_sphere_pigment(SkySphere* sky, Pigment* pigment);

// Compose a transform into the sphere's own.
void scale_sky_sphere(SkySphere* sky, const Vector3& scale);
void rotate_sky_sphere(SkySphere* sky, const Vector3& angles_degrees);
void translate_sky_sphere(SkySphere* sky, const Vector3& offset);
void transform_sky_sphere(SkySphere* sky, const Transform& transform);

}  // namespace tracer
