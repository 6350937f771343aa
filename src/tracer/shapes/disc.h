#pragma once
// Flat disc or annulus: in its own frame it lies in the plane z = 0 around the origin.

#include "tracer/objects/object.h"

namespace tracer {

struct Disc : SceneObject {
    Vector3 centre{0.0, 0.0, 0.0};
    Vector3 normal{0.0, 0.0, 1.0};
    double inner_radius_squared = 0.0;
    double outer_radius_squared = 1.0;
};

// Centre origin, normal +z, radii² 0 and 1, own transform and box computed.
Disc* create_disc();
// Own transform := the frame of centre and normal (unit radius and length); then the box.
// A normal that is not unit length is normalised first.
void compute_disc(Disc* disc);
// World-space box: the disc's square, 0.002 thick, through the own transform.
void compute_disc_bbox(Disc* disc);

}  // namespace tracer
