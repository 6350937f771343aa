// Reads arbitrary bytes as a scene file. Every input must end in a scene or a message, never a
// crash, a hang or a leak; a refused input leaves the open scene as it was; and a scene that
// was read saves as text that reads back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "materials/material_tree.h"
#include "scene/document.h"
#include "scene/headless_windows.h"
#include "scene/object_tree.h"
#include "scene/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    scene::HeadlessWindows windows;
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
