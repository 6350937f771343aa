/*
 * Creates rainbow records with their defaults, copies one record together with its own copy of the
 * pigment, and frees one record or a whole list. It also turns direction and up into an
 * orthonormal frame.
 */
#include "tracer/atmosphere/rainbow.h"

#include <cmath>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/materials/pigment.h"
#include "tracer/math/vector.h"

namespace tracer {


Rainbow* create_rainbow() { return tracer_new<Rainbow>("rainbow"); }

Rainbow* copy_rainbow(const Rainbow* rainbow) {
    if (rainbow == nullptr) return nullptr;
    Rainbow* copy = create_rainbow();
    *copy = *rainbow;
    // Cleared so the copy is a single record and does not share the original's list tail. The
    // shared pigment pointer is replaced on the next line.
    copy->next = nullptr;
    copy->pigment = copy_pigment(rainbow->pigment);
    return copy;
}

void destroy_rainbow(Rainbow* rainbow) {
    if (rainbow == nullptr) return;
    destroy_pigment(rainbow->pigment);
    tracer_free(rainbow);
}

void destroy_rainbows(Rainbow* list) {
    while (list != nullptr) {
        Rainbow* next = list->next;
        destroy_rainbow(list);
        list = next;
    }
}

void orthonormalise_rainbow(Rainbow* rainbow) {
    if (dot(rainbow->direction, rainbow->direction) < 1e-10) fatal_error("Local_Rainbow's direction vector is zero.");
    if (dot(rainbow->up, rainbow->up) < 1e-10) fatal_error("Local_Rainbow's up vector is zero.");
    rainbow->direction = normalize(rainbow->direction);
    rainbow->up = normalize(rainbow->up);
    // Once both vectors are normalised, an |dot| of 1 means they are parallel or opposite. Within
    // 1e-10 of that, the cross product would be near zero and right could not be normalised.
    if (std::fabs(1.0 - std::fabs(dot(rainbow->direction, rainbow->up))) < 1e-10)
        fatal_error("Local_Rainbow's up and direction vector are co-linear.");
    rainbow->right = normalize(cross(rainbow->up, rainbow->direction));
    // up is rebuilt from direction and right, so it ends up perpendicular to direction. For
    // example, direction (0,0,1) and up (0,1,1)/√2 give right (1,0,0), and then up (0,1,0).
    rainbow->up = normalize(cross(rainbow->direction, rainbow->right));
}

}  // namespace tracer
