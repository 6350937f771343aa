/*
 * Mirrors the selection in the option panel container. A "Selection" notice first reads back and
 * drops the current pages, then shows one page per panel of the single selected item. A
 * "DeSelection" notice only reads back and drops them. Reading back goes through each shown panel
 * before the host removes its pages.
 */
#include "scene/option_panels.h"

#include "engine/scene/scene_selector.h"
#include "scene/gen_scene.h"
#include "scene/panels/item_panel.h"

namespace scene {

void OptionPanelContainer::selection_changed(const engine::KSceneSelector& selector,
                                             const std::string& what, const EngGenScene* scene) {
    // Notices other than these two leave the pages as they are.
    if (what != "Selection") {
        if (what == "DeSelection") remove_all_panels();
        return;
    }
    remove_all_panels();
    // Pages are cleared even when nothing new is shown: two selected objects leave the container
    // empty.
    if (selector.selected().size() != 1 || scene == nullptr) return;
    const ItemTreeEntry* entry = scene->entry_for(selector.selected().front());
    if (entry == nullptr) return;
    // Each page is titled with its map key, the panel's class name.
    for (const auto& panel : entry->item->panels()) {
        host_.add_page(panel.key, *panel.value);
        shown_.push_back(panel.value.get());
    }
    host_.expand_all();
}

void OptionPanelContainer::remove_all_panels() {
    for (ItemPanel* panel : shown_) {
        PanelWindow* window = panel->window();
        // An edit still being typed in is reported first, so it reaches the item.
        if (const int pending = window ? window->pending_control() : 0; pending != 0) {
            panel->control_changed(pending);
        } else {
            panel->read_values();
        }
    }
    // shown_ is emptied before the host removes the pages.
    shown_.clear();
    host_.remove_all_pages();
}

}  // namespace scene
