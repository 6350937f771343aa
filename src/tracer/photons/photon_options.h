#pragma once
// The settings of photon mapping, part of the render options and reset with them.

#include <string>

namespace tracer {

struct PhotonOptions {
    double surface_spacing = 1.0;  // distance between neighbouring photons on a target
    int surface_count = 0;         // > 0: a wanted number of surface photons that rescales the spacing
    double jitter = 0.4;           // fraction of a step each direction is jittered by
    double autostop = 0.5;         // fraction of a target's extent after which a miss stops shooting
    int max_trace_level = -1;      // −1: the scene's
    double bailout = -1.0;         // negative: the scene's
    int min_gather_count = 20;
    int max_gather_count = 100;
    double expand_threshold = 0.2;
    int expand_minimum = 35;
    std::string file_name;  // empty: no photon file
    bool load = false;      // load the file instead of shooting (else it is written after shooting)
    int media_steps = 0;    // media photons are stored when > 0
    double media_factor = 1.0;
};

// What the photon pass is doing right now; the shading reads it while a photon is traced.
// Only the render thread shoots, so this lives in its thread record.
struct LightSource;
struct SceneObject;
struct PhotonShooting {
    const LightSource* light = nullptr;
    const SceneObject* target = nullptr;
    double travelled = 0.0;  // distance the photon has come along its path so far
    double step = 0.0;       // the angular step of the target being shot at
    bool target_hit = false; // a photon of the current ring reached the target
    // The light whose shadow is being tested and whether the lit thing takes photons, for the
    // rule that photon targets block the light that reaches it as photons instead.
    const LightSource* shadow_light = nullptr;
    bool lit_receives_photons = true;
};

}  // namespace tracer
