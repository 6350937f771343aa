#pragma once
// Builds the tracer's scene from the document's: the render host's build_scene fills the
// tracer scene in a fixed order (camera, global values, scene settings, ground plane, then one
// object or light per item), and setup_options turns the render settings into tracer options.
// Everything here runs on the render thread except prepare_scene_for_render.

#include <string>
#include <vector>

#include "scene/conversion/material_source.h"
#include "scene/settings/render_settings.h"
#include "scene/settings/scene_settings.h"
#include "tracer/math/colour.h"
#include "tracer/render/render_host.h"

namespace tracer {
struct Camera;
struct Fog;
struct Texture;
}

namespace engine {
class KEngine;
}

namespace scene {

class EngGenScene;
class EngGenCamera;

// Turns a camera record with its location, look-at point, sky and angle set towards the
// look-at point, keeping the lengths of direction and up and the handedness of the starting
// frame (a degenerate one counts as right-handed); then sets the focal distance and warns when
// the vectors are not perpendicular. When location and look-at coincide the record is destroyed
// and the fatal error goes on.
void aim_camera(tracer::Camera* camera);

// How every tracer scene starts: the given camera and background, no lights, no objects,
// plain air and the options' antialiasing threshold.
void begin_tracer_scene(tracer::Camera* camera, const tracer::Colour& background);

// Makes the rainbows the scene's, their pigments made ready for the render.
void set_scene_rainbows(tracer::Rainbow* rainbows);

// A unit checker of white and `second` with a default finish: the floors of the scene render
// and of the material preview.
tracer::Texture* checker_texture(const tracer::Colour& second);

// The scene host of a render: converts and links every item of the scene's item list.
class ObjectPass : public tracer::SceneHostSource {
public:
    ObjectPass(EngGenScene& scene, const MaterialSource& materials) : scene_(scene), materials_(materials) {}
    void fill_scene() override;

private:
    EngGenScene& scene_;
    const MaterialSource& materials_;
};

// Brings every cached matrix of the scene's entities up to date. Run on the interface thread
// before a render starts, so that the render thread only ever reads the engine's data.
void prepare_scene_for_render(EngGenScene& scene);

// The camera item a render camera name stands for: the scene's item index first, then the
// engine's camera registry. Null when there is none.
EngGenCamera* find_render_camera(EngGenScene* scene, engine::KEngine* engine, const std::string& name);

// The tracer part of setup_options: antialiasing, jitter, mosaic and the picture size.
void apply_render_settings(const RenderSettings& render);

// build_scene: the host's camera source makes the camera, then the global values, the scene
// settings, the rainbow and the sky sphere the settings choose ("R" and "SS" when they choose
// none), the ground plane and the
// host's scene source's object pass. Without materials there is no named media, rainbow or sky.
void build_tracer_scene(tracer::RenderHost& host, const SceneSettings& settings, const RenderSettings& render,
                        const MaterialSource* materials = nullptr);

// The scene settings that reach the tracer (atmospheric media, fogs, gamma, limits, colours,
// radiosity and photon switches).
void apply_scene_settings(const SceneSettings& settings, const RenderSettings& render,
                          const MaterialSource* materials = nullptr);

// The fog list of the scene settings' fog entries (each put at the front, as they come).
tracer::Fog* convert_fogs(const std::vector<FogEntry>& entries);
// The "Photon Mapping" page into the tracer's photon options, when photon mapping is asked for.
void apply_photon_settings(const PhotonSettings& panel);

// A checkered floor: the plane z = 0 in white and green squares, linked into the scene.
void add_ground_plane();

}  // namespace scene
