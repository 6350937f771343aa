#pragma once
// Pigments: a colour, or a pattern whose value selects colours or other pigments.

#include "tracer/materials/pattern_header.h"
#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Intersection;

struct Pigment : PatternHeader {
    Pigment* next = nullptr;  // next pigment of a chain (densities multiply along it)
    Colour colour;            // the plain kind's colour
};

Pigment* create_pigment();                      // kind none, colour black
Pigment* copy_pigment(const Pigment* pigment);  // deep, with the next chain; null gives null
void destroy_pigment(Pigment* pigment);         // drops a reference; accepts null

// Colour of the pigment at a point; false when it has no colour there (an image map outside
// its image). The hit is needed only by u/v mapping and hit-dependent patterns.
bool compute_pigment(Colour& colour, const Pigment* pigment, const Vector3& point,
                     const Intersection* hit);

// Completes a pigment (and its chain) before rendering; returns whether it has filter or
// transmit anywhere.
bool post_pigment(Pigment* pigment);

}  // namespace tracer
