// Reads arbitrary bytes as a scene file. Every input must end in a scene or a message, never a
// crash, a hang or a leak; a refused input leaves the open scene as it was; and a scene that
// was read saves as text that reads back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "materials/material_tree.h"
#include "scene/document.h"
#include "scene/object_tree.h"
#include "scene/scene_file.h"

namespace {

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NoWindows windows;
    scene::SceneDocument document(windows);
    document.new_document();
    materials::MaterialTree tree;
    const std::string before = scene::write_scene(document, tree);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const scene::SceneReadResult read = scene::read_scene(text, document, tree);
    if (!read.ok) {
        if (read.error.empty() || scene::write_scene(document, tree) != before) std::abort();
        return 0;
    }
    const std::string written = scene::write_scene(document, tree);
    materials::MaterialTree again;
    if (!scene::read_scene(written, document, again).ok || scene::write_scene(document, again) != written)
        std::abort();
    return 0;
}
