/*
 * Keeps the interior record of closed objects. Records are shared by reference count; a copy
 * starts with a count of one and its own media list, and release frees the media and the record
 * when the last holder lets go. interior_fade turns a travelled depth into per-channel factors,
 * and post_process_interior fills in an object's interior from its hollow flag, its finish and the
 * atmosphere before rendering.
 */
#include "tracer/interior/interior.h"

#include <cmath>

#include "tracer/core/memory.h"
#include "tracer/materials/texture.h"
#include "tracer/media/media.h"
#include "tracer/objects/object.h"
#include "tracer/render/options.h"

namespace tracer {

Interior* create_interior() { return tracer_new<Interior>("interior"); }

Interior* copy_interior(const Interior* interior) {
    if (interior == nullptr) return nullptr;
    Interior* copy = create_interior();
    *copy = *interior;
    // The field copy carried over the source's count and media pointer, so the copy gets a count
    // of 1 and a media list from copy_media_list instead.
    copy->references = 1;
    copy->media = copy_media_list(interior->media);
    return copy;
}

Interior* reference_interior(Interior* interior) {
    if (interior != nullptr) ++interior->references;
    return interior;
}

void release_interior(Interior* interior) {
    if (interior == nullptr) return;
    // The media and the record are freed only when this release takes the count to zero or below.
    if (--interior->references > 0) return;
    destroy_media(interior->media);
    tracer_free(interior);
}

void transform_interior(Interior* interior, const Transform& transform) {
    if (interior != nullptr) transform_media(interior->media, transform);
}

void interior_fade(const Interior& interior, double depth, double scale, double out[3]) {
    for (int k = 0; k < 3; ++k) {
        const double fc = interior.fade_colour[k];
        // Worked numbers with fade colour 0 and depth equal to fade_distance: the exponential form
        // gives exp(-1) ≈ 0.37 × scale, and a power of 2 gives 1/(1+1) = 0.5 × scale. A channel
        // with fade colour 1 keeps scale in both forms.
        if (interior.fade_power >= 1000.0f)
            out[k] = scale * std::exp(-depth * (1.0 - fc) / interior.fade_distance);
        else
            out[k] = scale * (fc + (1.0 - fc) / (1.0 + std::pow(depth / interior.fade_distance,
                                                                 double(interior.fade_power))));
    }
}

void post_process_interior(SceneObject* object) {
    if (object->interior == nullptr) object->interior = create_interior();
    Interior* interior = object->interior;
    interior->hollow = (object->flags & kHollowFlag) ? 1 : 0;
    const Texture* texture = object->texture;
    // Overrides come only from a plain-pattern texture with a finish. A negative IOR or caustics
    // override means unset, while refraction_scale is taken from such a finish every time.
    if (texture != nullptr && texture->type == kPlainPattern && texture->finish != nullptr) {
        const Finish& finish = *texture->finish;
        if (finish.ior_override >= 0.0f) {
            interior->ior = finish.ior_override;
            interior->dispersion = finish.dispersion_override;
        }
        if (finish.caustics_override >= 0.0f) interior->caustics = finish.caustics_override;
        interior->refraction_scale = finish.refraction_override;
    }
    // When the IOR is still zero, the atmosphere supplies both the IOR and the dispersion.
    if (interior->ior == 0.0f) {
        interior->ior = float(g_scene.atmosphere_ior);
        interior->dispersion = float(g_scene.atmosphere_dispersion);
    }
    // The media are completed with the object, so that every medium a render samples has its
    // extinction and thresholds whoever built it.
    post_media(interior->media);
}

}  // namespace tracer
