#include "scene/document.h"

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"
#include "engine/scene/scene_selector.h"
#include "framework/messages.h"
#include "scene/default_scene.h"
#include "scene/gen_scene.h"
#include "scene/object_tree.h"
#include "scene/option_panels.h"
#include "scene/panels/item_panel.h"

namespace scene {

SceneDocument::SceneDocument(DocumentWindows& windows) : windows_(windows) {}

SceneDocument::~SceneDocument() {
    if (engine_) reset_contents();
}

void SceneDocument::new_document() {
    reset_contents();
    if (!engine_) engine_ = std::make_unique<engine::KEngine>();
    engine::KEngine::set_current(engine_.get());
    set_up_default_scene(*engine_);
    current_scene_ = dynamic_cast<EngGenScene*>(engine_->scenes().find(kSceneName));
    selection_ = engine_->selectors().find(kSelectorName);
}

void SceneDocument::clear_option_panels_for_reset() {
    OptionPanelContainer* container = windows_.option_panels();
    if (container == nullptr) return;
    // Pages of items about to be destroyed never stay on show, whoever owns the main window.
    if (windows_.main_window_is_frame() || !container->shown().empty())
        container->remove_all_panels();
}

void SceneDocument::reset_contents() {
    windows_.update_all_views(kHintReset);
    windows_.object_tree().remove_all();
    clear_option_panels_for_reset();
    if (engine_) {
        engine_.reset();
        engine::KEngine::set_current(nullptr);
    }
    selection_ = nullptr;
    current_scene_ = nullptr;
    camera_chosen = false;
    settings.fog.clear();
}

EngGenItem* SceneDocument::create_item(ItemType type) {
    if (current_scene_ == nullptr) return nullptr;
    return add_item(make_item(type));
}

EngGenItem* SceneDocument::add_item(std::unique_ptr<EngGenItem> item, bool announce) {
    if (current_scene_ == nullptr || item == nullptr || item->entity() == nullptr) return nullptr;
    EngGenItem* added = item.get();
    current_scene_->add(item->entity());

    ObjectTree& tree = windows_.object_tree();
    tree.set_enabled(false);
    const TreeNodeHandle node = tree.insert_root(item->entity()->name());
    ItemTreeEntry& entry = current_scene_->register_item(std::move(item));
    entry.node = node;
    tree.set_node_data(node, &entry);

    OptionPanelContainer* container = windows_.option_panels();
    create_panels(*added, container ? &container->host() : nullptr);
    tree.set_enabled(true);
    if (announce) {
        windows_.set_modified(true);
        windows_.update_all_views(kHintRedraw);
    }
    return added;
}

void SceneDocument::delete_selection() {
    OptionPanelContainer* container = windows_.option_panels();
    if (!windows_.main_window_is_frame()) {
        framework::show_message(kNotMainFrame);
    } else if (container != nullptr) {
        container->remove_all_panels();
    }
    if (selection_ == nullptr || current_scene_ == nullptr) {
        windows_.update_all_views(kHintRedraw);
        return;
    }

    // The items are found before anything is destroyed: a glyph's two boxes may both be
    // selected, and the selection must not outlive the entities it points at.
    std::vector<EngGenItem*> doomed;
    for (engine::KEntity* entity : selection_->selected()) {
        ItemTreeEntry* entry = current_scene_->entry_for(entity);
        if (entry != nullptr &&
            std::find(doomed.begin(), doomed.end(), entry->item) == doomed.end())
            doomed.push_back(entry->item);
    }
    selection_->clear();
    selection_->forget_last_press();
    if (container != nullptr) {
        const auto& shown = container->shown();
        const bool shows_doomed = std::any_of(shown.begin(), shown.end(), [&](ItemPanel* panel) {
            return std::find(doomed.begin(), doomed.end(), panel->target) != doomed.end();
        });
        if (shows_doomed) container->remove_all_panels();
    }

    ObjectTree& tree = windows_.object_tree();
    for (EngGenItem* item : doomed) {
        engine::KEntity* entity = item->entity();
        const std::string name = entity->name();
        tree.remove(current_scene_->find_entry(name)->node);
        current_scene_->take_item(name).reset();
        current_scene_->remove(entity);
    }
    windows_.update_all_views(kHintRedraw);
}

void SceneDocument::request_tool(int kind) {
    if (selection_ != nullptr) selection_->set_requested_tool(kind);
}

void SceneDocument::forward_selection(const engine::KSceneSelector& selector,
                                      const std::string& what) {
    if (OptionPanelContainer* container = windows_.option_panels())
        container->selection_changed(selector, what, current_scene_);
}

}  // namespace scene
