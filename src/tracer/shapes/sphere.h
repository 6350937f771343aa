#pragma once
// Sphere: centre and radius under an own transform that is always present.

#include "tracer/objects/object.h"

namespace tracer {

struct Sphere : SceneObject {
    Vector3 centre{0.0, 0.0, 0.0};
    double radius = 1.0;
};

Sphere* create_sphere();
// World-space box: the centre ± radius carried through the own transform.
void compute_sphere_bbox(Sphere* sphere);

}  // namespace tracer
