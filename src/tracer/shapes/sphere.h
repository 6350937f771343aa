#pragma once
// Sphere: centre and radius under an own transform that is always present.

#include "tracer/objects/object.h"

namespace tracer {

struct Sphere : SceneObject {
    Vector3 centre{0.0, 0.0, 0.0};
    double radius = 1.0;
    // The own transform is exactly the identity (kept with the box by compute_sphere_bbox):
    // the hit test then reads neither matrix, which spares a scene of many spheres most of
    // its memory traffic.
    bool untransformed = true;
};

Sphere* create_sphere();
// World-space box: the centre ± radius carried through the own transform.
void compute_sphere_bbox(Sphere* sphere);

}  // namespace tracer
