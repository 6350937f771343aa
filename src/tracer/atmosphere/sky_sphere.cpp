/*
 * Owns the sky sphere's pigment array and its transform. Pigments are appended one at a time by
 * growing the array, and each one becomes owned by the sphere. Scale, rotate and translate each
 * build a transform and compose it into the sphere's own through transform_sky_sphere. Copying and
 * destroying both walk the count entries of the array.
 */
#include "tracer/atmosphere/sky_sphere.h"

#include "tracer/core/memory.h"
#include "tracer/materials/pigment.h"

namespace tracer {

SkySphere* create_sky_sphere() {
    SkySphere* sky = tracer_new<SkySphere>("sky sphere");
    sky->transform = create_transform();
    return sky;
}

SkySphere* copy_sky_sphere(const SkySphere* sky) {
    if (sky == nullptr) return nullptr;
    // Allocated directly instead of through create_sky_sphere, so no transform is made only to be
    // overwritten by the copy on the next line.
    SkySphere* copy = tracer_new<SkySphere>("sky sphere");
    copy->transform = copy_transform(sky->transform);
    // With no pigments, the copy keeps a null array and a count of 0, which destroy_sky_sphere
    // handles by skipping the free.
    if (sky->count > 0) {
        copy->pigments = static_cast<Pigment**>(
            tracer_calloc(std::size_t(sky->count), sizeof(Pigment*), "skysphere pigment"));
        copy->count = sky->count;
        for (int i = 0; i < sky->count; ++i) copy->pigments[i] = copy_pigment(sky->pigments[i]);
    }
    return copy;
}

void destroy_sky_sphere(SkySphere* sky) {
    if (sky == nullptr) return;
    for (int i = 0; i < sky->count; ++i) destroy_pigment(sky->pigments[i]);
    if (sky->pigments != nullptr) tracer_free(sky->pigments);
    destroy_transform(sky->transform);
    tracer_free(sky);
}

void add_sky_sphere_pigment(SkySphere* sky, Pigment* pigment) {
    // Grows by one slot per call. With count 2, the array is reallocated to 3 pointers and the
    // pigment lands at index 2. destroy_sky_sphere later frees every entry.
    sky->pigments = static_cast<Pigment**>(
        tracer_realloc(sky->pigments, std::size_t(sky->count + 1) * sizeof(Pigment*), "sky-sphere pigment"));
    sky->pigments[sky->count++] = pigment;
}

void transform_sky_sphere(SkySphere* sky, const Transform& transform) {
    // A sky that was not made by create_sky_sphere may have no transform, so one is made before
    // composing.
    if (sky->transform == nullptr) sky->transform = create_transform();
    compose_transforms(*sky->transform, transform);
}

void scale_sky_sphere(SkySphere* sky, const Vector3& scale) {
    Transform t;
    make_scaling_transform(t, scale);
    transform_sky_sphere(sky, t);
}

void rotate_sky_sphere(SkySphere* sky, const Vector3& angles_degrees) {
    Transform t;
    make_rotation_transform(t, angles_degrees);
    transform_sky_sphere(sky, t);
}

void translate_sky_sphere(SkySphere* sky, const Vector3& offset) {
    Transform t;
    make_translation_transform(t, offset);
    transform_sky_sphere(sky, t);
}

}  // namespace tracer
