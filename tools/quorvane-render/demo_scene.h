#pragma once
// A small scene made in code, for the headless renderer's --demo and for benchmarks.

namespace tracer {
struct Texture;
}

namespace demo {

// A texture that alternates two textures in a unit checker; it takes over both.
tracer::Texture* make_checker_texture(tracer::Texture* first, tracer::Texture* second);

// Fills the tracer scene: a camera and a few objects in front of it.
void build_demo_scene();
// The same floor under a sky: ground fog, a glass ball full of a medium a spot light shines
// into, and a rainbow.
void build_atmosphere_demo_scene();

}  // namespace demo
