#pragma once
// Cone and cylinder: unit shapes along the local z axis placed by their own transform. In
// their frame the cone is x² + y² = z² for cut_ratio ≤ z ≤ 1 and the cylinder x² + y² = 1
// for 0 ≤ z ≤ 1. Both classes share every operation but construction and copy.

#include "tracer/objects/object.h"

namespace tracer {

// The part of a cone or cylinder a hit records in Intersection::class_data.
enum ConePart : int {
    kConeBaseCap = 1,
    kConeTopCap = 2,
    kConeSide = 3,
};

struct Cone : SceneObject {
    Vector3 apex{0.0, 0.0, 1.0};
    Vector3 base{0.0, 0.0, 0.0};
    double apex_radius = 1.0;
    double base_radius = 0.0;
    double cut_ratio = 0.0;
};

// Defaults apex (0,0,1) radius 1, base (0,0,0) radius 0, closed; frame and box computed.
Cone* create_cone();
// Defaults apex (0,0,1), base (0,0,0), radius 1, closed and flagged as a cylinder.
Cone* create_cylinder();

// Set-up after the builder has written apex, base and radii (and, when it places the shape,
// its own transform): the unit frame of the shape is put in front of whatever the own
// transform holds, so call it once per placement. Equal radii make a cylinder; the wide end
// becomes the apex. A zero-length axis is a fatal error.
void compute_cone(Cone* cone);
void compute_cylinder(Cone* cylinder);
// World-space box of the unit shape through the own transform.
void compute_cone_bbox(Cone* cone);

}  // namespace tracer
