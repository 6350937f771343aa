/*
 * Keeps the scene's items in two owning lists, cameras and everything else, plus a name index
 * whose entries point into those lists. register_item puts the item into the list chosen by
 * is_camera and indexes a new entry under its entity's name. take_item undoes both steps, and
 * reindex moves an entry to a new key after a rename. entry_for maps a picked entity back to its
 * entry, falling back to glyph boxes.
 */
#include "scene/gen_scene.h"

#include <algorithm>

#include "engine/meshes/glyphs.h"

namespace scene {

EngGenScene::~EngGenScene() {
    // Panels may refer to their entities: the items go first, the engine scene's entities after.
    index_.clear();
    // The index goes before the items because its entries hold raw pointers to the items in these
    // lists.
    items_.clear();
    cameras_.clear();
}

ItemTreeEntry& EngGenScene::register_item(std::unique_ptr<EngGenItem> item) {
    // Appends: the position passed on is the current size of the list the item will join.
    const std::size_t end = (item->is_camera() ? cameras_ : items_).size();
    return register_item(std::move(item), end);
}

ItemTreeEntry& EngGenScene::register_item(std::unique_ptr<EngGenItem> item, std::size_t position) {
    auto entry = std::make_unique<ItemTreeEntry>();
    entry->item = item.get();
    // The reference is taken before the unique_ptr moves into the index; the heap entry itself
    // does not move, so the reference stays valid.
    ItemTreeEntry& stored = *entry;
    index_.set(item->entity()->name(), std::move(entry));
    ItemList& list = item->is_camera() ? cameras_ : items_;
    // position is clamped, so any larger value appends, such as size_t(-1) from
    // ObjectTree::position. For example, a list of 3 with position 7 inserts at index 3.
    list.insert(list.begin() + std::ptrdiff_t(std::min(position, list.size())), std::move(item));
    return stored;
}

ItemTreeEntry* EngGenScene::find_entry(std::string_view name) const {
    const std::unique_ptr<ItemTreeEntry>* found = index_.find(name);
    return found == nullptr ? nullptr : found->get();
}

ItemTreeEntry* EngGenScene::entry_for(const engine::KEntity* entity) const {
    if (entity == nullptr) return nullptr;
    // A name hit counts only when that entry's entity is this very entity; otherwise every entry
    // is scanned, in index order, for a glyph whose source or target box it is.
    if (ItemTreeEntry* own = find_entry(entity->name()); own && own->item->entity() == entity)
        return own;
    for (const auto& entry : index_) {
        auto* glyph = dynamic_cast<engine::KMeshGlyph*>(entry.value->item->entity());
        if (glyph && (&glyph->source_box() == entity || &glyph->target_box() == entity))
            return entry.value.get();
    }
    return nullptr;
}

std::unique_ptr<EngGenItem> EngGenScene::take_item(std::string_view name) {
    ItemTreeEntry* entry = find_entry(name);
    if (entry == nullptr) return nullptr;
    ItemList& list = entry->item->is_camera() ? cameras_ : items_;
    // The list holds no names, so the item is found by comparing pointers.
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const auto& item) { return item.get() == entry->item; });
    std::unique_ptr<EngGenItem> item;
    // If the entry's item is not in its list, the entry is still removed and null is answered.
    if (found != list.end()) {
        item = std::move(*found);
        list.erase(found);
    }
    // The index entry is removed last because entry is still read by the search above.
    index_.remove(name);
    return item;
}

bool EngGenScene::reindex(std::string_view old_name, const std::string& new_name) {
    std::unique_ptr<ItemTreeEntry>* found = index_.find(old_name);
    if (found == nullptr) return false;
    // The entry is moved out before remove, so dropping the old key does not destroy it; only its
    // key changes.
    std::unique_ptr<ItemTreeEntry> entry = std::move(*found);
    index_.remove(old_name);
    index_.set(new_name, std::move(entry));
    return true;
}

}  // namespace scene
