/*
 * An item owns its panels, keyed by class name, and any tracer object it still holds; the
 * destructor releases the panels first, then the tracer object.
 */
#include "scene/items/item.h"

#include "scene/panels/item_panel.h"
#include "tracer/objects/object.h"

namespace scene {

EngGenItem::~EngGenItem() {
    // Each panel closes its window before it goes itself.
    panels_.clear();
    if (tracer_object != nullptr) tracer::destroy_object(tracer_object);
}

ItemPanel* EngGenItem::panel(std::string_view class_name) const {
    const std::unique_ptr<ItemPanel>* found = panels_.find(class_name);
    return found == nullptr ? nullptr : found->get();
}

void EngGenItem::add_panel(std::unique_ptr<ItemPanel> panel) {
    const std::string key = panel->class_name();
    // target is set here so that a panel always points at the item whose map stores it.
    panel->target = this;
    panels_.set(key, std::move(panel));
}

}  // namespace scene
