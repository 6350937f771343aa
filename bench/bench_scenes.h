#pragma once
// Fixed scenes for measuring the tracer, built in code so that the benchmarks and
// `quorvane-render --bench-scene` draw exactly the same thing.

#include <string>

namespace bench_scenes {

// Image size a scene is meant to be rendered at.
struct SceneSize {
    int width;
    int height;
};

// "spheres": 100 reflective spheres on a checkered plane, two shadowing lights.
// "spheres10k": the same plane and lights with 10,000 smaller spheres at random places.
// "torus": a smooth 200,000-triangle torus mesh under one light.
bool is_bench_scene(const std::string& name);
SceneSize bench_scene_size(const std::string& name);
// Fills the tracer scene (camera, lights, objects) for the named scene.
void build_bench_scene(const std::string& name);

}  // namespace bench_scenes
