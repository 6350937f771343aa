#pragma once
// A small scene made in code, for the headless renderer's --demo and for benchmarks.

namespace demo {

// Fills the tracer scene: a camera and a few objects in front of it.
void build_demo_scene();

}  // namespace demo
