#pragma once
// Pattern functions: a point (already carried through the record's warps) becomes a number,
// normally in [0, 1], shaped by the record's frequency, phase and wave type.

#include "tracer/materials/pattern_header.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Intersection;

// Value of the header's pattern at the point. A kind without a pattern value and an unknown
// wave type are fatal errors. The hit is read only by the slope and pigment patterns.
double Evaluate_TPat(const PatternHeader* header, const Vector3& point, const Intersection* hit);

// Pieces shared with the normal perturbation.
// Quilted: t = p − floor(p) − ½ and the scalar q of the quilt profile at |t|.
void quilted_profile(const PatternHeader* header, const Vector3& point, Vector3& t, double& q);
// The triangle wave: 2f below one half, 2(1 − f) above, f the fractional part.
double triangle_wave(double value);

}  // namespace tracer
