/*
 * Builds a fresh document, converts its items for the tracer and renders them through the real
 * `run_render`, handing back the pixels and whether the render aborted.
 * `ConversionFixture::render` wires a `ConversionHost` whose static callbacks cast the host
 * pointer back to reach the settings, materials and `RenderResult` stored on it, so the conversion
 * runs as the host's `build_scene`. `TracerTexts` captures the tracer's messages for as long as it
 * lives, so tests can check for warnings and fatal texts. `materials` selects the material source;
 * tests that swap it restore `no_materials` afterwards.
 */
#pragma once
// A new document whose items are converted for the tracer, and a render of it run for real
// through run_render with the conversion as the host's build_scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "scene/conversion/scene_builder.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"
#include "scene_fixture.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"

namespace scene {

// Records the tracer's texts while alive.
class TracerTexts {
public:
    // Routes every tracer message to `record`, with this object as context; the destructor clears
    // the output, so only one recorder can be active at a time, and copying is forbidden because
    // the tracer holds this exact address.
    TracerTexts() { tracer::set_message_output(&TracerTexts::record, this); }
    ~TracerTexts() { tracer::set_message_output(nullptr, nullptr); }
    TracerTexts(const TracerTexts&) = delete;
    TracerTexts& operator=(const TracerTexts&) = delete;
    // Matches the kind exactly but the text only as a substring, so a test can check for one
    // sentence inside a longer message.
    bool contains(int kind, const std::string& text) const {
        for (const auto& [k, t] : entries)
            if (k == kind && t.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::pair<int, std::string>> entries;

private:
    // `self` is the pointer given at registration; the C string is copied into `entries` right
    // away, so later tracer buffers do not matter.
    static void record(int kind, const char* text, void* self) {
        static_cast<TracerTexts*>(self)->entries.emplace_back(kind, text);
    }
};

// What one render of the document's scene produced.
struct RenderResult {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row; 0xFF000000 where nothing came
    bool aborted = false;
    // Row-major index: in a 40×30 result, `at(20, 0)` reads element 20, the middle of the top row.
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
};

class ConversionFixture : public DocumentFixture {
protected:
    template <class T>
    T& create(ItemType type) {
        // If the document builds an item that is not a `T`, the cast yields null and the test
        // records a failure.
        auto* item = dynamic_cast<T*>(document.create_item(type));
        EXPECT_NE(item, nullptr);
        return *item;
    }

    EngGenScene& scene() { return *document.current_scene(); }
    // Gives null for a name that matches no camera, as `UnknownNameFindsNoCamera` checks.
    EngGenCamera* camera(const std::string& name) {
        return find_render_camera(document.current_scene(), document.engine(), name);
    }

    // Renders the scene through the named camera at the given size, without an output file.
    RenderResult render(const std::string& camera_name, int width, int height);

    RenderSettings render_settings;
    NoMaterials no_materials;
    // What render() converts materials with.
    const MaterialSource* materials = &no_materials;
};

struct ConversionHost : tracer::RenderHost {
    ConversionHost(tracer::SceneHostSource* scene, tracer::CameraSource* camera)
        : tracer::RenderHost(scene, camera) {}
    // The callbacks receive only a `RenderHost*`, so everything they need is stored on the host
    // itself.
    const SceneSettings* settings = nullptr;
    const RenderSettings* render = nullptr;
    const MaterialSource* materials = nullptr;
    RenderResult* result = nullptr;
};

inline RenderResult ConversionFixture::render(const std::string& camera_name, int width, int height) {
    prepare_scene_for_render(scene());
    render_settings.width = width;
    render_settings.height = height;
    RenderResult result;
    result.width = width;
    result.height = height;
    // Starts every pixel at `0xFF000000`, a value `plot_pixel` can never write because it leaves
    // the top byte zero, so pixels an aborted render never reached stay recognisable.
    result.pixels.assign(std::size_t(width * height), 0xFF000000u);
    ObjectPass pass(scene(), *materials);
    ConversionHost host(&pass, camera(camera_name));
    host.settings = &document.settings;
    host.render = &render_settings;
    host.materials = materials;
    host.result = &result;
    // The lambdas capture nothing, so they can be stored as plain callbacks; the `static_cast` is
    // valid because `host` really is a `ConversionHost`.
    host.setup_options = [](tracer::RenderHost* h) {
        auto* self = static_cast<ConversionHost*>(h);
        apply_render_settings(*self->render);
        tracer::g_options.output_to_file = false;
    };
    host.build_scene = [](tracer::RenderHost* h) {
        auto* self = static_cast<ConversionHost*>(h);
        build_tracer_scene(*self, *self->settings, *self->render, self->materials);
    };
    host.plot_pixel = [](tracer::RenderHost* h, int x, int y, int r, int g, int b, int) {
        RenderResult& out = *static_cast<ConversionHost*>(h)->result;
        // Packs channels as `0xRRGGBB`: r=255, g=51, b=0 becomes `0xFF3300`.
        out.pixels[std::size_t(y * out.width + x)] = std::uint32_t(r << 16 | g << 8 | b);
    };
    host.on_abort = [](tracer::RenderHost* h) { static_cast<ConversionHost*>(h)->result->aborted = true; };
    host.run_render();
    return result;
}

}  // namespace scene
