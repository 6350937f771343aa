/*
 * Copies, releases, transforms and resets the pattern head that the material records share.
 * copy_tpattern assigns the whole struct and then replaces each pointer field with the result of
 * its own copy function. destroy_tpattern releases those same fields. transform_tpattern and
 * make_crackle_pattern change a header in place.
 */
#include "tracer/materials/pattern_header.h"

#include "tracer/core/memory.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/image.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/warps.h"
#include "tracer/objects/object.h"

namespace tracer {

namespace {

Vector3* create_crackle_cache() {
    return static_cast<Vector3*>(
        tracer_calloc(kCrackleCacheSize, sizeof(Vector3), "crackle cache"));
}

}  // namespace

void copy_tpattern(PatternHeader& copy, const PatternHeader& source) {
    // The copy's own reference count is saved before the struct assignment overwrites it and is
    // put back afterwards, because the count belongs to the record and not to its contents.
    const std::int32_t references = copy.references;
    copy = source;
    copy.references = references;
    // After the assignment every pointer still aliases source. Each pointer is replaced here in
    // turn by a value from its copy function.
    copy.warps = copy_warps(source.warps);
    copy.blend_map = copy_blend_map(source.blend_map);
    // A copy evaluates on its own, so it keeps its own crackle cache, starting empty.
    if (source.vals.crackle.cache != nullptr) {
        copy.vals.crackle.cache = create_crackle_cache();
        // The fresh cache holds no cell yet, so the hash marker is reset along with it.
        copy.vals.crackle.cached_hash = kNoCrackleCell;
    }
    copy.vals.image = copy_image(source.vals.image);
    copy.vals.pigment = copy_pigment(source.vals.pigment);
    // Only the object copy is guarded against null here; the other copy calls receive the pointer
    // as it is.
    copy.vals.object = source.vals.object != nullptr ? copy_object(source.vals.object) : nullptr;
}

void destroy_tpattern(PatternHeader& header) {
    // Each pointer is nulled right after its release, so a second destroy or a later copy sees
    // nothing left to free.
    destroy_warps(header.warps);
    header.warps = nullptr;
    destroy_blend_map(header.blend_map);
    header.blend_map = nullptr;
    PatternData& vals = header.vals;
    if (vals.crackle.cache != nullptr) tracer_free(vals.crackle.cache);
    vals.crackle.cache = nullptr;
    destroy_image(vals.image);
    vals.image = nullptr;
    destroy_pigment(vals.pigment);
    vals.pigment = nullptr;
    if (vals.object != nullptr) destroy_object(vals.object);
    vals.object = nullptr;
}

void transform_tpattern(PatternHeader* header, const Transform& transform) {
    Warp* head = header->warps;
    // A transform warp is reused only when it is at the head of the list. For a list starting
    // with, say, a turbulence warp, a new transform warp is put in front, so the new transform
    // applies before it.
    if (head == nullptr || head->type != kTransformWarp) {
        Warp* warp = create_warp(kTransformWarp);
        warp->next = head;
        header->warps = warp;
        head = warp;
    }
    compose_transforms(static_cast<TransformWarp*>(head)->transform, transform);
}

void make_crackle_pattern(PatternHeader* header) {
    header->type = kCracklePattern;
    CrackleData& crackle = header->vals.crackle;
    crackle.form = {-1.0, 1.0, 0.0};
    crackle.metric = 2.0;
    crackle.offset = 0.0;
    crackle.solid = 0;
    // The cache is allocated only when absent, so calling this twice keeps the same block.
    if (crackle.cache == nullptr) crackle.cache = create_crackle_cache();
    crackle.cached_hash = kNoCrackleCell;
}

}  // namespace tracer
