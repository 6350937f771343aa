/*
 * Converts the document's scene into the tracer's global scene and options. build_tracer_scene
 * drives it: begin_tracer_scene empties the tracer scene around the host's camera,
 * apply_scene_settings writes media, fogs, gamma, limits, colours and photons, the rainbow and sky
 * sphere are copied from the material source, add_ground_plane links the floor, and the host's
 * ObjectPass links one tracer object per item. apply_render_settings writes the picture options on
 * its own, and begin_tracer_scene copies the antialiasing threshold from whatever those options
 * hold at that call.
 */
#include "scene/conversion/scene_builder.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/scene/entity.h"
#include "engine/meshes/glyphs.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"
#include "tracer/atmosphere/fog.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/core/messages.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/warps.h"
#include "tracer/media/media.h"
#include "tracer/materials/texture.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/shapes/plane.h"

namespace scene {

namespace {

constexpr int kRenderQuality = 9;

// Red comes from the low byte, then green, then blue, each scaled to 0..1, with filter and
// transmit zero. For 0x804020: red 32/255 ≈ 0.125, green 64/255 ≈ 0.251, blue 128/255 ≈ 0.502.
tracer::Colour colour_of(std::uint32_t packed) {
    return {float(packed & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
            float((packed >> 16) & 0xFF) / 255.0f, 0.0f, 0.0f};
}

// Asking a transform stack for its local matrix brings its cached matrix up to date; a glyph's
// source and target boxes have stacks of their own and are refreshed as well.
void refresh_entity(engine::KEntity& entity) {
    entity.transforms().local();
    if (auto* glyph = dynamic_cast<engine::KMeshGlyph*>(&entity)) {
        glyph->source_box().transforms().local();
        glyph->target_box().transforms().local();
    }
}

}  // namespace

void ObjectPass::fill_scene() {
    for (const auto& item : scene_.items()) {
        // BuildTracerObject runs before FinishTracerObject, which is handed the material source; a
        // null result means the item adds nothing to the tracer scene and is skipped.
        item->BuildTracerObject();
        tracer::SceneObject* object = item->FinishTracerObject(materials_);
        if (object == nullptr) continue;
        // Lights join the light list while they are post-processed.
        tracer::post_process_object(object);
        tracer::link_object_to_scene(object);
    }
}

void prepare_scene_for_render(EngGenScene& scene) {
    for (const ItemList* list : {&scene.items(), &scene.cameras()})
        for (const auto& item : *list)
            if (engine::KEntity* entity = item->entity()) refresh_entity(*entity);
}

// A scene item of that name that is not a camera does not end the search: the engine's registry,
// where the default view cameras live, is tried next, and a registered camera that is not an
// EngGenCamera gives null.
EngGenCamera* find_render_camera(EngGenScene* scene, engine::KEngine* engine, const std::string& name) {
    if (scene != nullptr)
        if (ItemTreeEntry* entry = scene->find_entry(name))
            if (auto* camera = dynamic_cast<EngGenCamera*>(entry->item)) return camera;
    if (engine != nullptr)
        if (engine::KCameraItem* registered = engine->cameras().find(name))
            return dynamic_cast<EngGenCamera*>(registered);
    return nullptr;
}

void apply_render_settings(const RenderSettings& render) {
    tracer::RenderOptions& o = tracer::g_options;
    // Antialiasing is only switched on here, so a zero setting leaves the option as it was; jitter
    // and the mosaic sizes below are likewise written only when their setting is non-zero.
    if (render.antialiasing != 0) o.antialias = true;
    o.antialias_method = render.sampling_method;
    o.antialias_depth = render.antialias_depth;
    o.antialias_threshold = double(render.antialias_threshold);
    o.quality = kRenderQuality;
    tracer::g_scene.height = render.height;
    tracer::g_scene.width = render.width;
    if (render.jitter != 0.0f) {
        o.jitter = true;
        o.jitter_scale = double(render.jitter);
    }
    if (render.mosaic != 0) {
        o.preview_start_size = render.mosaic_start;
        o.preview_end_size = render.mosaic_stop;
    }
}

// Each entry's fog is pushed on the list's front, so entries A, B, C give the list C, B, A; no
// entries give null.
tracer::Fog* convert_fogs(const std::vector<FogEntry>& entries) {
    tracer::Fog* list = nullptr;
    for (const FogEntry& entry : entries) {
        tracer::Fog* fog = tracer::create_fog();
        tracer::Colour colour = colour_of(entry.colour);
        // Filter and transmit are kept in ten-thousandths: 5000 becomes 0.5.
        colour.filter = float(entry.filter) / 10000.0f;
        colour.transmit = float(entry.transmit) / 10000.0f;
        fog->colour = colour;
        fog->distance = double(entry.distance);
        fog->fog_type = entry.type == 1 ? tracer::kGroundFog : tracer::kConstantFog;
        fog->fog_alt = double(entry.altitude);
        fog->fog_offset = double(entry.offset);
        const tracer::Vector3 up{double(entry.up_z), double(entry.up_y), double(entry.up_x)};
        // A zero up vector has no direction to normalise; the modeller's own up stands in.
        fog->up = tracer::dot(up, up) > 0.0 ? tracer::normalize(up) : tracer::Vector3{0.0, 0.0, 1.0};
        // The warp is made only when some turbulence component is non-zero; otherwise the fog's
        // turbulence and turb_depth are not written.
        if (entry.turbulence_x != 0.0f || entry.turbulence_y != 0.0f || entry.turbulence_z != 0.0f) {
            auto* turbulence = static_cast<tracer::TurbulenceWarp*>(tracer::create_warp(tracer::kTurbulenceWarp));
            turbulence->turbulence = {double(entry.turbulence_x), double(entry.turbulence_y),
                                      double(entry.turbulence_z)};
            turbulence->octaves = entry.octaves;
            turbulence->omega = entry.omega;
            turbulence->lambda = entry.lambda;
            fog->turbulence = turbulence;
            fog->turb_depth = entry.turbulence_depth;
        }
        fog->next = list;
        list = fog;
    }
    return list;
}

void apply_scene_settings(const SceneSettings& settings, const RenderSettings& render,
                          const MaterialSource* materials) {
    tracer::RenderOptions& o = tracer::g_options;
    tracer::TracerScene& s = tracer::g_scene;
    const GlobalSettings& global = settings.global;

    // Named media needs the material source; the copy goes through post_media before the render
    // uses it, and without both the field is not written.
    if (materials != nullptr && !settings.media.media_name.empty()) {
        s.atmospheric_media = materials->CopyMedia(settings.media.media_name);
        tracer::post_media(s.atmospheric_media);
    }
    s.fog_list = convert_fogs(settings.fog);

    if (render.radiosity != 0) o.radiosity = true;

    // Correction turns on only when assumed and display gamma differ by 0.1 or more. Assumed 1.0
    // with display 2.2 gives the factor 1.0 / 2.2 ≈ 0.455; assumed 2.2 with display 2.25 differs
    // by 0.05, so the factor stays 1.
    if (std::fabs(global.assumed_gamma - o.display_gamma) >= 0.1f) {
        o.gamma_factor = global.assumed_gamma / o.display_gamma;
        o.gamma_correction = true;
    } else {
        o.gamma_factor = 1.0f;
        o.gamma_correction = false;
    }
    o.adc_bailout = double(global.adc_bailout);
    o.max_trace_level = global.max_trace_level;
    o.max_intersections = global.max_intersections;
    o.Number_Of_Waves = global.wave_sources;

    // The background written here replaces the white that build_tracer_scene passes to
    // begin_tracer_scene.
    s.ambient_light = colour_of(global.ambient_light);
    s.iridescence_wavelengths = colour_of(global.iridescence_wavelengths);
    s.background = colour_of(global.background);

    apply_photon_settings(settings.photons);
}

void apply_photon_settings(const PhotonSettings& panel) {
    if (panel.use_photon_mapping == 0) return;
    tracer::RenderOptions& o = tracer::g_options;
    tracer::PhotonOptions& photon = o.photon;
    // Spacing and count are alternatives: each call writes only one of the two.
    if (panel.use_spacing != 0)
        photon.surface_spacing = double(panel.spacing);
    else
        photon.surface_count = panel.count;
    o.photons = true;
    photon.jitter = double(panel.jitter);
    photon.max_trace_level = int(panel.max_trace_level);
    photon.bailout = double(panel.adc_bailout);
    if (panel.use_files != 0) {
        photon.file_name = panel.file_name;
        // The box is worded the other way round: checked saves, unchecked loads.
        photon.load = panel.save_load == 0;
    }
    // Media interaction uses a fixed 100 steps and factor 1; when it is off the media fields are
    // not written.
    if (panel.media_interaction != 0) {
        photon.media_steps = 100;
        photon.media_factor = 1.0;
    }
}

// Clearing the light and object lists makes the linking that follows start from an empty scene;
// the threshold is copied from the options as they stand at this call.
void begin_tracer_scene(tracer::Camera* camera, const tracer::Colour& background) {
    tracer::TracerScene& s = tracer::g_scene;
    s.camera = camera;
    s.light_count = 0;
    s.light_list = nullptr;
    s.object_list = nullptr;
    s.atmosphere_ior = 1.0;
    s.atmosphere_dispersion = 1.0;
    s.antialias_threshold = tracer::g_options.antialias_threshold;
    s.background = background;
}

void set_scene_rainbows(tracer::Rainbow* rainbows) {
    tracer::g_scene.rainbow_list = rainbows;
    for (tracer::Rainbow* r = rainbows; r != nullptr; r = r->next)
        if (r->pigment != nullptr) tracer::post_pigment(r->pigment);
}

tracer::Texture* checker_texture(const tracer::Colour& second) {
    tracer::Pigment* checker = tracer::create_pigment();
    checker->type = tracer::kCheckerPattern;
    checker->frequency = 0.0f;
    // A two-entry colour map, value 0 white and value 1 the given colour, so the checker
    // alternates between the two.
    checker->blend_map = tracer::create_blend_map();
    checker->blend_map->map_type = tracer::kColourMap;
    checker->blend_map->count = 2;
    checker->blend_map->entries = tracer::create_blend_map_entries(2);
    checker->blend_map->entries[0].value = 0.0f;
    checker->blend_map->entries[0].colour = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    checker->blend_map->entries[1].value = 1.0f;
    checker->blend_map->entries[1].colour = second;
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = checker;
    texture->finish = tracer::create_finish();
    return texture;
}

void add_ground_plane() {
    tracer::Texture* texture = checker_texture({0.2f, 1.0f, 0.2f, 0.0f, 0.0f});

    tracer::Plane* plane = tracer::create_plane();
    plane->normal = {0.0, 0.0, 1.0};
    plane->distance = 0.0;
    plane->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(plane->texture, texture);
    tracer::post_process_object(plane);
    tracer::link_object_to_scene(plane);
}

void build_tracer_scene(tracer::RenderHost& host, const SceneSettings& settings, const RenderSettings& render,
                        const MaterialSource* materials) {
    tracer::TracerScene& s = tracer::g_scene;
    if (host.camera_source == nullptr) tracer::fatal_error("There is no camera to render the scene from.");
    begin_tracer_scene(host.camera_source->make_camera(), {1.0f, 1.0f, 1.0f, 0.0f, 0.0f});

    apply_scene_settings(settings, render, materials);
    if (materials != nullptr) {
        const EnvironmentChoice& chosen = settings.environment;
        // An empty choice falls back to the default names, and whatever the copy returns becomes
        // the scene's rainbow list or sky sphere.
        set_scene_rainbows(materials->CopyRainbow(chosen.rainbow.empty() ? kDefaultRainbowName : chosen.rainbow));
        s.sky_sphere = materials->CopySkySphere(chosen.sky_sphere.empty() ? kDefaultSkySphereName : chosen.sky_sphere);
    }
    // The floor is linked before any item, and fill_scene runs only when the host has a scene
    // source.
    add_ground_plane();
    if (host.scene_host != nullptr) host.scene_host->fill_scene();
}

}  // namespace scene
