#include "scene_check.h"

#include "framework/messages.h"
#include "materials/material_tree.h"
#include "scene/conversion/scene_builder.h"
#include "scene/document.h"
#include "scene/object_tree.h"
#include "scene/scene_file.h"

namespace farm {

namespace {

// The renderer's camera when none is named.
constexpr const char* kDefaultCamera = "Prespective";

// A document with no windows: the farm only reads the file.
class NoTree : public scene::ObjectTree {
public:
    void set_enabled(bool) override {}
    scene::TreeNodeHandle insert_root(const std::string&) override { return ++last_; }
    void set_node_data(scene::TreeNodeHandle, scene::ItemTreeEntry*) override {}
    void remove(scene::TreeNodeHandle) override {}
    void remove_all() override {}

private:
    scene::TreeNodeHandle last_ = 0;
};

class NoWindows : public scene::DocumentWindows {
public:
    scene::ObjectTree& object_tree() override { return tree_; }
    scene::OptionPanelContainer* option_panels() override { return nullptr; }
    bool main_window_is_frame() const override { return true; }
    void update_all_views(int) override {}
    void set_modified(bool) override {}

private:
    NoTree tree_;
};

}  // namespace

bool read_scene_facts(const std::string& path, const std::string& camera, SceneFacts& facts, std::string& error) {
    std::string said;
    const framework::MessageHandler before =
        framework::set_message_handler([&said](const std::string& text) { said += (said.empty() ? "" : "; ") + text; });
    NoWindows windows;
    scene::SceneDocument document(windows);
    materials::MaterialTree materials;
    const bool opened = scene::open_scene_file(path, document, materials);
    framework::set_message_handler(before);
    if (!opened) {
        error = said.empty() ? "cannot read the scene file '" + path + "'" : said;
        return false;
    }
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
