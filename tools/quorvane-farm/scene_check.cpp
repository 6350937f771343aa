/*
 * Opens a scene file with a headless document, capturing the reader's messages, and checks that
 * the chosen camera exists before reporting the render settings' picture size.
 */
#include "scene_check.h"

#include "framework/messages.h"
#include "materials/material_tree.h"
#include "scene/conversion/scene_builder.h"
#include "scene/document.h"
#include "scene/headless_windows.h"
#include "scene/object_tree.h"
#include "scene/scene_file.h"

namespace farm {

namespace {

// The renderer's camera when none is named.
constexpr const char* kDefaultCamera = "Prespective";

}  // namespace

bool read_scene_facts(const std::string& path, const std::string& camera, SceneFacts& facts, std::string& error) {
    std::string said;
    // Reader messages are joined with "; " into said and become the error if opening fails.
    const framework::MessageHandler before =
        framework::set_message_handler([&said](const std::string& text) { said += (said.empty() ? "" : "; ") + text; });
    scene::HeadlessWindows windows;
    scene::SceneDocument document(windows);
    materials::MaterialTree materials;
    const bool opened = scene::open_scene_file(path, document, materials);
    // The previous handler is put back before any return, so later messages go where they went
    // before.
    framework::set_message_handler(before);
    if (!opened) {
        error = said.empty() ? "cannot read the scene file '" + path + "'" : said;
        return false;
    }
    // An empty camera selects the renderer's default camera name.
    const std::string name = camera.empty() ? kDefaultCamera : camera;
    if (scene::find_render_camera(document.current_scene(), document.engine(), name) == nullptr) {
        error = "the scene '" + path + "' has no camera named '" + name + "'";
        return false;
    }
    facts.width = document.render_settings.width;
    facts.height = document.render_settings.height;
    return true;
}

}  // namespace farm
