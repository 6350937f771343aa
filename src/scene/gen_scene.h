#pragma once
// The document's scene: the engine scene plus the items that pair its entities with their
// panels. Cameras and other items are kept in two lists in creation order; every item is
// indexed under its entity's name. The scene owns its items and destroys them before the
// entities go.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/scene/scene.h"
#include "framework/string_map.h"
#include "scene/items/item.h"

namespace scene {

using ItemList = std::vector<std::unique_ptr<EngGenItem>>;

class EngGenScene : public engine::KScene {
public:
    EngGenScene() = default;
    ~EngGenScene() override;

    // Every item but the cameras, in creation order.
    const ItemList& items() const { return items_; }
    // Every camera item, in creation order.
    const ItemList& cameras() const { return cameras_; }

    // Appends the item to its list and indexes it under its entity's name; answers its entry.
    ItemTreeEntry& register_item(std::unique_ptr<EngGenItem> item);
    // The same, at that place of its list (the end when the list is shorter).
    ItemTreeEntry& register_item(std::unique_ptr<EngGenItem> item, std::size_t position);
    // The entry indexed under name, or null.
    ItemTreeEntry* find_entry(std::string_view name) const;
    // The entry of the item an entity belongs to: the entity's own, or that of the glyph whose
    // source or target box the entity is (picking selects those boxes). Null for none.
    ItemTreeEntry* entry_for(const engine::KEntity* entity) const;
    // Removes the item indexed under name from its list, destroys its entry and hands the item
    // over; null when nothing is indexed under name.
    std::unique_ptr<EngGenItem> take_item(std::string_view name);
    // Indexes the entry found under old_name under new_name instead; false when there is none.
    bool reindex(std::string_view old_name, const std::string& new_name);

private:
    ItemList items_;
    ItemList cameras_;
    framework::StringMap<std::unique_ptr<ItemTreeEntry>> index_;
};

}  // namespace scene
