/*
 * Allocates, copies and frees finish records. A copy is a new default record overwritten member by
 * member from the source, and null copies to null.
 */
#include "tracer/materials/finish.h"

#include "tracer/core/memory.h"

namespace tracer {

Finish* create_finish() {
    return tracer_new<Finish>("finish");
}

Finish* copy_finish(const Finish* finish) {
    if (finish == nullptr) return nullptr;
    Finish* copy = create_finish();
    *copy = *finish;
    return copy;
}

void destroy_finish(Finish* finish) {
    if (finish != nullptr) tracer_free(finish);
}

}  // namespace tracer
