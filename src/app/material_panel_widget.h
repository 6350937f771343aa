#pragma once
// The editing window of a material panel, built from the panel's field table by one factory per
// field kind: edits, check boxes, combo boxes and colour buttons, each named by its control id.
// A few panels need more than their table: the colour ramp edits one peg at a time, the bitmap
// panel chooses its file, the slope map lists its entries. The window is also the panel's
// controls for the data exchange: read() moves what the controls hold into the panel's members
// (with the standard message at the first bad value), load() shows the members.

#include <QWidget>
#include <cstdint>
#include <map>

#include "app/widget_field_controls.h"
#include "framework/data_exchange.h"
#include "materials/material_panel.h"

class QComboBox;
class QFormLayout;
class QTableWidget;
class QVBoxLayout;

namespace app {

class MaterialPanelWidget : public QWidget, public WidgetFieldControls {
    Q_OBJECT
public:
    // The colour ramp's own controls: which peg the colour controls edit (standing in for a
    // click on the peg), a new peg after it, the chosen inner peg taken out, and its position.
    static constexpr int kPegChooser = 2001;
    static constexpr int kAddPeg = 2002;
    static constexpr int kDeletePeg = 2003;
    static constexpr int kPegPosition = 2004;

    MaterialPanelWidget(materials::MaterialPanel& panel, QWidget* parent = nullptr);

    materials::MaterialPanel& panel() const { return panel_; }

    // Members -> controls.
    void load();
    // Controls -> members; false (after the message, with the focus on the control) at the first
    // value that is not a number or lies outside its range.
    bool read();

signals:
    // The user changed something in the window.
    void edited();

private:
    framework::FieldTable current_fields();
    void add_control(const framework::Field& field, QFormLayout* form);
    void build_ramp(QVBoxLayout* column);
    void build_slope_map(QVBoxLayout* column);
    void show_slope_map();
    void choose_peg(int index);
    void add_peg();
    void delete_peg();
    // The pegs in position order again (after a move), the chosen one still chosen.
    void sort_pegs();
    void show_peg_list();
    bool inner_peg() const;
    void choose_bitmap();

    materials::MaterialPanel& panel_;
    QComboBox* pegs_ = nullptr;    // colour ramp: which peg the controls edit
    int peg_ = 0;                  // 0 start, 1..n inner, n + 1 end
    float peg_position_ = 0.0f;    // the chosen inner peg's position while it is edited
    QWidget* ramp_bar_ = nullptr;
    QTableWidget* slopes_ = nullptr;
};

}  // namespace app
