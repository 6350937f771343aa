#pragma once
// The caustics demonstration: light focused by a glass ball and by the inside of a polished
// metal ring, made of photons shot before the picture is traced.

namespace demo {

// Fills the tracer scene and switches photon mapping on with the demo's photon settings.
void build_caustics_scene();

}  // namespace demo
