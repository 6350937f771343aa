#include "scene/panels/item_panel.h"

namespace scene {

ItemPanel::~ItemPanel() = default;

void ItemPanel::set_window(std::unique_ptr<PanelWindow> window) {
    window_ = std::move(window);
    show_values();
}

void ItemPanel::show_values() {
    if (window_) framework::update_data(fields(), *window_, false);
}

bool ItemPanel::read_values() {
    return window_ == nullptr || framework::update_data(fields(), *window_, true).ok;
}

void ItemPanel::control_changed(int control_id) {
    if (!read_values()) return;
    if (target != nullptr) apply(control_id);
}

}  // namespace scene
