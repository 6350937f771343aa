#pragma once
// Option panels of scene items: records with members and a field table. The application builds
// each panel's window from its table; the window reports a control that lost the focus or was
// clicked, and the panel then reads every control (with range checks) and writes what that
// control edits into its item.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/data_exchange.h"

namespace scene {

class EngGenItem;

// The window of a panel, seen through its controls. Destroying it closes the window.
class PanelWindow : public framework::FieldControls {
public:
    // The control holding an edit that has not been reported yet (0 for none), so that taking
    // the window away does not lose what the user typed last.
    virtual int pending_control() const { return 0; }
};

// A push button of a panel, outside the field table.
struct PanelButton {
    int control_id = 0;
    std::string label;
};

// The members of a panel in field-table order, as plain values.
using PanelValue = std::variant<float, double, std::int32_t, std::string, std::uint32_t>;
using PanelValues = std::vector<PanelValue>;

class ItemPanel {
public:
    // Hears every edit that changed a panel's members: the panel, its members before the edit
    // and the control that was edited. The document records it as one step of its history.
    using EditListener =
        std::function<void(ItemPanel& panel, const PanelValues& before, int control_id)>;
    static void set_edit_listener(EditListener listener);

    virtual ~ItemPanel();
    ItemPanel(const ItemPanel&) = delete;
    ItemPanel& operator=(const ItemPanel&) = delete;

    // The key in the item's panel map and the title of its page.
    virtual const char* class_name() const = 0;
    // The dialog template the window is built after.
    virtual int template_id() const = 0;
    // The members with their controls, in reading order.
    virtual framework::FieldTable fields() = 0;
    virtual std::vector<PanelButton> buttons() const { return {}; }
    // Controls that show a value the user cannot type over.
    virtual bool read_only(int /*control_id*/) const { return false; }

    // The item the panel edits.
    EngGenItem* target = nullptr;

    PanelWindow* window() const { return window_.get(); }
    // Takes the window and shows the members in it.
    void set_window(std::unique_ptr<PanelWindow> window);

    // Members -> controls.
    void show_values();
    // Controls -> members, stopping with the standard message at the first bad control.
    bool read_values();
    // A control lost the focus or was clicked: read the controls, then write what that control
    // edits into the item.
    void control_changed(int control_id);
    virtual void button_clicked(int /*control_id*/) {}

    // The members as values, and back: restore writes the members, writes each of them into the
    // item as its control would, then shows them in the window. No listener hears it.
    PanelValues values();
    void restore(const PanelValues& values);

protected:
    ItemPanel() = default;
    // Writes the member that control_id edits into the item.
    virtual void apply(int control_id) = 0;

private:
    std::unique_ptr<PanelWindow> window_;
};

}  // namespace scene
