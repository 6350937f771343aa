/*
 * Moves values between a panel's members, its window and its item, all driven by the field table
 * that fields() returns. A reported control reads the whole window, applies that one control to
 * the target, and tells the shared edit listener if the members changed. values and restore
 * capture and put back the members in table order.
 */
#include "scene/panels/item_panel.h"

#include <type_traits>
#include <utility>

namespace scene {

ItemPanel::~ItemPanel() = default;

void ItemPanel::set_window(std::unique_ptr<PanelWindow> window) {
    window_ = std::move(window);
    show_values();
}

void ItemPanel::show_values() {
    // Without a window there is nothing to show, and the members stay as they are.
    if (window_) framework::update_data(fields(), *window_, false);
}

bool ItemPanel::read_values() {
    // A panel without a window counts as read, and its members are left unchanged.
    return window_ == nullptr || framework::update_data(fields(), *window_, true).ok;
}

namespace {

// A single listener, kept in a function-local static, is shared by every panel.
ItemPanel::EditListener& edit_listener() {
    static ItemPanel::EditListener listener;
    return listener;
}

}  // namespace

void ItemPanel::set_edit_listener(EditListener listener) {
    edit_listener() = std::move(listener);
}

void ItemPanel::control_changed(int control_id) {
    // The snapshot is taken before the controls are read, so it holds the members as they were
    // before this edit.
    const PanelValues before = values();
    // When a control fails its check, nothing is applied and the listener hears nothing.
    if (!read_values()) return;
    if (target != nullptr) apply(control_id);
    // An edit that changed nothing (a focus leaving a box untouched) is no step of the history.
    if (edit_listener() && values() != before) edit_listener()(*this, before, control_id);
}

PanelValues ItemPanel::values() {
    PanelValues out;
    for (const framework::Field& field : fields())
        std::visit([&](auto* member) { out.emplace_back(*member); }, field.member);
    return out;
}

void ItemPanel::restore(const PanelValues& values) {
    const framework::FieldTable table = fields();
    // A list of any other length is ignored whole, because values are matched to fields only by
    // position.
    if (values.size() != table.size()) return;
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::visit(
            [&](auto* member) {
                using Value = std::remove_pointer_t<decltype(member)>;
                // A stored value of a different type from the member leaves that member unchanged.
                if (const Value* value = std::get_if<Value>(&values[i])) *member = *value;
            },
            table[i].member);
    }
    if (target != nullptr) {
        for (const framework::Field& field : table) apply(field.control_id);
    }
    show_values();
}

}  // namespace scene
