/*
 * Lets an object panel choose a material by name. It uses two hooks held in function-local
 * statics: a lister that gives the names of a kind and a chooser that asks the user. Each setter
 * returns the hook it replaces, so a caller can put the old one back.
 */
#include "scene/panels/material_picker.h"

#include "framework/messages.h"

namespace scene {

namespace {

MaterialLister& current_lister() {
    static MaterialLister lister;
    return lister;
}

MaterialChooser& current_chooser() {
    static MaterialChooser chooser;
    return chooser;
}

}  // namespace

MaterialLister set_material_lister(MaterialLister lister) {
    // The old hook is moved out before the new one is stored, so the caller gets back exactly what
    // was installed before.
    MaterialLister previous = std::move(current_lister());
    current_lister() = std::move(lister);
    return previous;
}

MaterialChooser set_material_chooser(MaterialChooser chooser) {
    MaterialChooser previous = std::move(current_chooser());
    current_chooser() = std::move(chooser);
    return previous;
}

std::optional<std::string> pick_material(int kind) {
    std::vector<std::string> names =
        current_lister() ? current_lister()(kind) : std::vector<std::string>{};
    // Only named materials can be referred to by an object.
    std::erase(names, std::string());
    if (names.empty()) {
        framework::show_message(kNoSuchMaterial);
        // An empty string, not an empty optional, is returned here, so the caller treats it as a
        // confirmed choice rather than a cancel.
        return std::string();
    }
    // Without a chooser the first name is taken, for example "Gold" from {"Gold", "Steel"}.
    if (!current_chooser()) return names.front();
    return current_chooser()(names);
}

}  // namespace scene
