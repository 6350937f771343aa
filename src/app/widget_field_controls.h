#pragma once
// The field exchange over Qt controls found by id: line edits (and editable combo boxes) hold
// texts, check boxes checks, combo boxes choices, colour buttons colours. The option panels'
// windows, the material editor's panels, the scene settings' pages and the render settings
// dialog exchange their fields so.

#include <QWidget>
#include <cstdint>
#include <map>
#include <string>

#include "framework/data_exchange.h"

namespace app {

class WidgetFieldControls : public framework::FieldControls {
public:
    // The control with the id: by default one of those kept in controls_.
    virtual QWidget* control(int control_id) const;

    std::string text(int control_id) const override;
    void set_text(int control_id, const std::string& text) override;
    int check(int control_id) const override;
    void set_check(int control_id, int state) override;
    int combo_index(int control_id) const override;
    void set_combo_index(int control_id, int index) override;
    std::uint32_t colour(int control_id) const override;
    void set_colour(int control_id, std::uint32_t colour) override;
    // Gives the focus back to a control whose value was refused (activating its window first)
    // and selects an edit's text.
    void focus(int control_id) override;

protected:
    std::map<int, QWidget*> controls_;
};

}  // namespace app
