#pragma once
// Torus around the local y axis: a tube of minor radius r whose centre line is the circle of
// major radius R in the plane y = 0, placed by its own transform.

#include "tracer/objects/object.h"

namespace tracer {

struct Torus : SceneObject {
    double major_radius = 0.0;
    double minor_radius = 0.0;
};

// Both radii 0 (never hit until set), identity own transform.
Torus* create_torus();
// World-space box after the builder has set the radii and the own transform.
void compute_torus_box(Torus* torus);

}  // namespace tracer
