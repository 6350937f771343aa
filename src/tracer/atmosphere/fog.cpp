/*
 * Creates, copies and frees fog records. A copy takes one record with a turbulence warp of its
 * own, and destroy_fogs frees a whole list by following next.
 */
#include "tracer/atmosphere/fog.h"

#include "tracer/core/memory.h"
#include "tracer/materials/warps.h"

namespace tracer {

Fog* create_fog() { return tracer_new<Fog>("fog"); }

Fog* copy_fog(const Fog* fog) {
    if (fog == nullptr) return nullptr;
    Fog* copy = create_fog();
    *copy = *fog;
    copy->next = nullptr;
    // Cleared before a fresh warp is made, so the copy never holds the original's pointer. A fog
    // without turbulence keeps null here.
    copy->turbulence = nullptr;
    if (fog->turbulence != nullptr) {
        // One warp, not the list it might sit in.
        copy->turbulence = static_cast<TurbulenceWarp*>(create_warp(kTurbulenceWarp));
        *copy->turbulence = *fog->turbulence;
        copy->turbulence->next = nullptr;
    }
    return copy;
}

void destroy_fog(Fog* fog) {
    if (fog == nullptr) return;
    destroy_warps(fog->turbulence);
    tracer_free(fog);
}

void destroy_fogs(Fog* list) {
    while (list != nullptr) {
        // next is read before the record is freed, because it cannot be read afterwards.
        Fog* next = list->next;
        destroy_fog(list);
        list = next;
    }
}

}  // namespace tracer
