/*
 * Implements SceneDocument: the engine's lifetime, item creation, renaming, and taking items out
 * and putting them back so that a deletion can be undone. Each item has places that must stay in
 * step: the scene's item or camera list with its name index, the engine scene holding its entity,
 * the tree node whose data points at the index entry, and the selection. detach_items records each
 * place before removing it and attach_items restores them in reverse. The transform helpers
 * capture and restore whole transform stacks around edits.
 */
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
    // Only a document that has an engine has anything to empty.
    if (engine_) reset_contents();
}

void SceneDocument::new_document() {
    // The reset destroys any old engine, so a fresh one is always made here and made current
    // before the default scene is built into it.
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
    // Views get the reset hint first, while the scene still exists, and the tree is emptied before
    // the engine that owns the items goes.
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
    // The chosen rainbow and sky sphere name materials of the scene, which go with it.
    settings.environment = {};
}

void DetachedItem::EntityDeleter::operator()(engine::KEntity* entity) const {
    delete entity;
}

DetachedItem::~DetachedItem() {
    item.reset();
    entity.reset();
}

TransformState capture_transforms(const std::vector<engine::KEntity*>& entities) {
    TransformState state;
    // Each stack is copied from index 0 up, so restoring pushes the matrices back in the same
    // order.
    for (engine::KEntity* entity : entities) {
        std::vector<engine::KMatrix> matrices;
        const engine::KTransformStack& stack = entity->transforms();
        for (std::size_t i = 0; i < stack.count(); ++i) matrices.push_back(stack.at(i));
        state.emplace_back(entity, std::move(matrices));
    }
    return state;
}

bool restore_transforms(const TransformState& state) {
    bool changed = false;
    for (const auto& [entity, matrices] : state) {
        engine::KTransformStack& stack = entity->transforms();
        // A stack already matching in count and in every matrix is left alone; otherwise it is
        // emptied, refilled, and its world box recomputed from the entity's world matrix.
        bool same = stack.count() == matrices.size();
        for (std::size_t i = 0; same && i < matrices.size(); ++i) same = stack.at(i) == matrices[i];
        if (same) continue;
        changed = true;
        while (stack.count() > 0) stack.pop();
        for (const engine::KMatrix& matrix : matrices) stack.push(matrix);
        stack.world_box(entity->world_matrix());
    }
    return changed;
}

bool same_placement(const TransformState& a, const TransformState& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first) return false;
        engine::KMatrix pa, pb;
        // Each stack is multiplied in order into one matrix, so stacks with different matrices but
        // the same product count as the same placement; entities must come in the same order in
        // both captures.
        for (const engine::KMatrix& m : a[i].second) pa = pa * m;
        for (const engine::KMatrix& m : b[i].second) pb = pb * m;
        if (!(pa == pb)) return false;
    }
    return true;
}

EngGenItem* SceneDocument::create_item(ItemType type, bool announce) {
    if (current_scene_ == nullptr) return nullptr;
    return add_item(make_item(type), announce);
}

std::vector<EngGenItem*> SceneDocument::selected_items() const {
    std::vector<EngGenItem*> items;
    if (selection_ == nullptr || current_scene_ == nullptr) return items;
    for (engine::KEntity* entity : selection_->selected()) {
        ItemTreeEntry* entry = current_scene_->entry_for(entity);
        // A glyph's source and target boxes lead to the same item, which is kept once, at the
        // place of its first selected entity.
        if (entry != nullptr && std::find(items.begin(), items.end(), entry->item) == items.end())
            items.push_back(entry->item);
    }
    return items;
}

EngGenItem* SceneDocument::item_named(const std::string& name) const {
    if (current_scene_ == nullptr) return nullptr;
    ItemTreeEntry* entry = current_scene_->find_entry(name);
    return entry != nullptr ? entry->item : nullptr;
}

bool SceneDocument::rename_item(EngGenItem& item, const std::string& wanted, bool check) {
    if (current_scene_ == nullptr || engine_ == nullptr || item.entity() == nullptr) return false;
    // Leading and trailing spaces and tabs are trimmed: "  box1 \t" gives "box1", and a name of
    // only blanks gives the empty name.
    const auto first = wanted.find_first_not_of(" \t");
    const std::string name =
        first == std::string::npos ? std::string()
                                   : wanted.substr(first, wanted.find_last_not_of(" \t") - first + 1);
    engine::KEntity* entity = item.entity();
    const std::string old_name = entity->name();
    if (name == old_name) return true;
    if (check && name.empty()) {
        framework::show_message(kEmptyNameMessage);
        return false;
    }
    // A name is refused when the engine's name registry has it or the scene already holds an
    // entity of that name.
    if (check && (engine_->names().in_use(name) || current_scene_->find(name) != nullptr)) {
        std::string text = kTakenNameMessage;
        text.replace(text.find("%1"), 2, name);
        framework::show_message(text);
        return false;
    }
    ItemTreeEntry* entry = current_scene_->find_entry(old_name);
    // The scene rename must succeed before the name is reserved, the index re-keyed and the tree
    // label changed; a failed one leaves all of them as they were.
    if (entry == nullptr || entry->item != &item || !current_scene_->rename(entity, name)) return false;
    engine_->names().reserve(name);
    current_scene_->reindex(old_name, name);
    windows_.object_tree().set_text(entry->node, name);
    windows_.update_all_views(kHintRedraw);
    return true;
}

std::vector<EngGenItem*> SceneDocument::all_items() const {
    std::vector<EngGenItem*> items;
    if (current_scene_ == nullptr) return items;
    for (const auto& item : current_scene_->items()) items.push_back(item.get());
    for (const auto& item : current_scene_->cameras()) items.push_back(item.get());
    return items;
}

DetachedItems SceneDocument::detach_items(const std::vector<EngGenItem*>& items) {
    DetachedItems detached;
    if (current_scene_ == nullptr) return detached;
    OptionPanelContainer* container = windows_.option_panels();
    if (container != nullptr) {
        const auto& shown = container->shown();
        // The container is emptied only if a shown page belongs to one of these items; otherwise
        // its pages stay.
        const bool shows_doomed = std::any_of(shown.begin(), shown.end(), [&](ItemPanel* panel) {
            return std::find(items.begin(), items.end(), panel->target) != items.end();
        });
        if (shows_doomed) container->remove_all_panels();
    }
    ObjectTree& tree = windows_.object_tree();
    for (EngGenItem* item : items) {
        engine::KEntity* entity = item->entity();
        const std::string name = entity->name();
        ItemTreeEntry* entry = current_scene_->find_entry(name);
        // Items not found under their entity's name, or found as another item, are skipped and
        // give no entry.
        if (entry == nullptr || entry->item != item) continue;
        if (selection_ != nullptr) {
            // A glyph is picked through its boxes: they leave the selection with it.
            std::vector<engine::KEntity*> selected = selection_->selected();
            for (engine::KEntity* chosen : selected) {
                ItemTreeEntry* owner = current_scene_->entry_for(chosen);
                if (owner != nullptr && owner->item == item) selection_->remove(chosen);
            }
            if (selection_->selected().empty()) selection_->clear();
            selection_->forget_last_press();
        }
        DetachedItem out;
        // Positions are taken before each removal, so each is relative to the lists as they stand
        // after the earlier items left; this is why attach_items restores in reverse.
        out.tree_position = tree.position(entry->node);
        tree.remove(entry->node);
        const ItemList& list = item->is_camera() ? current_scene_->cameras() : current_scene_->items();
        out.list_position = std::size_t(
            std::find_if(list.begin(), list.end(), [&](const auto& held) { return held.get() == item; }) -
            list.begin());
        out.item = current_scene_->take_item(name);
        // The DetachedItem owns the entity only if the scene actually gave it up.
        if (current_scene_->take(entity, out.scene_place)) out.entity.reset(entity);
        detached.push_back(std::move(out));
    }
    windows_.update_all_views(kHintRedraw);
    return detached;
}

void SceneDocument::attach_items(DetachedItems& items) {
    if (current_scene_ == nullptr) return;
    ObjectTree& tree = windows_.object_tree();
    tree.set_enabled(false);
    // Reverse order: items taken from list positions 2 then 4 (the second counted after the first
    // left) go back at 4 first, then at 2, rebuilding the original order.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->item) continue;
        engine::KEntity* entity = it->entity.release();
        if (entity != nullptr) current_scene_->put_back(entity, it->scene_place);
        const std::string name = it->item->entity()->name();
        const TreeNodeHandle node = tree.insert_root_at(name, it->tree_position);
        ItemTreeEntry& entry = current_scene_->register_item(std::move(it->item), it->list_position);
        entry.node = node;
        tree.set_node_data(node, &entry);
    }
    tree.set_enabled(true);
    items.clear();
    windows_.update_all_views(kHintRedraw);
}

EngGenItem* SceneDocument::add_item(std::unique_ptr<EngGenItem> item, bool announce) {
    if (current_scene_ == nullptr || item == nullptr || item->entity() == nullptr) return nullptr;
    EngGenItem* added = item.get();
    current_scene_->add(item->entity());

    ObjectTree& tree = windows_.object_tree();
    tree.set_enabled(false);
    const TreeNodeHandle node = tree.insert_root(item->entity()->name());
    // The tree node's data is the address of the index entry register_item returns.
    ItemTreeEntry& entry = current_scene_->register_item(std::move(item));
    entry.node = node;
    tree.set_node_data(node, &entry);

    OptionPanelContainer* container = windows_.option_panels();
    // Panels are created with the container's host, or with null when the container has no window.
    create_panels(*added, container ? &container->host() : nullptr);
    tree.set_enabled(true);
    // Without announce neither the modified flag nor the views are touched.
    if (announce) {
        windows_.set_modified(true);
        windows_.update_all_views(kHintRedraw);
    }
    return added;
}

DetachedItems SceneDocument::delete_selection() {
    OptionPanelContainer* container = windows_.option_panels();
    // When the main window is not this frame a message is shown and the container is not emptied.
    if (!windows_.main_window_is_frame()) {
        framework::show_message(kNotMainFrame);
    } else if (container != nullptr) {
        container->remove_all_panels();
    }
    if (selection_ == nullptr || current_scene_ == nullptr) {
        windows_.update_all_views(kHintRedraw);
        return {};
    }
    // The items are found before anything is taken: a glyph's two boxes may both be selected,
    // and the selection must not outlive the entities it points at.
    const std::vector<EngGenItem*> doomed = selected_items();
    selection_->clear();
    selection_->forget_last_press();
    return detach_items(doomed);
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
