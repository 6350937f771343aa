#pragma once
// Plane: the points p with normal · p + distance = 0, under an optional own transform.

#include "tracer/objects/object.h"

namespace tracer {

struct Plane : SceneObject {
    Vector3 normal{0.0, 1.0, 0.0};
    double distance = 0.0;
};

// Normal (0, 1, 0), distance 0, no own transform, unbounded box.
Plane* create_plane();

}  // namespace tracer
