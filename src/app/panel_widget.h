#pragma once
// The editing window of an option panel, built from the panel's field table: one control per
// field, made by the factory of the field's kind, plus the panel's push buttons. A control that
// loses the focus after an edit (every time, until the panel accepts what it holds), or is
// clicked, is reported to the panel, which reads every control and writes into its item. Each
// control's objectName is its id, the window's "dlg" and the template id.

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>

#include "app/widget_field_controls.h"
#include "framework/data_exchange.h"
#include "scene/panels/item_panel.h"

namespace app {

// A push button showing a colour (packed red-green-blue, red low) that opens the colour
// chooser when clicked.
class ColourButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColourButton(const QString& text, QWidget* parent = nullptr);
    std::uint32_t colour() const { return colour_; }
    void set_colour(std::uint32_t colour);

signals:
    // A colour was chosen in the chooser.
    void colour_chosen();

private:
    void choose();
    std::uint32_t colour_ = 0;
};

class PanelWidget : public QWidget, public WidgetFieldControls {
    Q_OBJECT
public:
    PanelWidget(scene::ItemPanel& panel, QWidget* parent = nullptr);

    scene::ItemPanel& panel() const { return panel_; }

    // Gives the focus back to a control whose value was refused (activating its window first)
    // and keeps an edit's text marked as not yet read.
    void focus(int control_id) override;
    // The first edit typed into and not read yet; 0 for none.
    int pending_control() const;
    // The panel has read the control: an edit's change is no longer pending.
    void mark_read(int control_id);

    // While quiet, the controls report nothing (the window is being taken off its page).
    void set_quiet(bool quiet) { quiet_ = quiet; }

    // Reports a control to the panel; nested reports (from a message box shown meanwhile) are
    // dropped.
    void report(int control_id);
    void press(int control_id);

protected:
    // An edit that loses the focus with an unread change is reported once the focus has moved.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    scene::ItemPanel& panel_;
    bool quiet_ = false;
    bool reporting_ = false;
};

// The panel's hold on its window. The window may go first (with its parent); then the
// controls read as empty.
class PanelWindowHandle : public scene::PanelWindow {
public:
    explicit PanelWindowHandle(PanelWidget* widget) : widget_(widget) {}
    ~PanelWindowHandle() override;

    PanelWidget* widget() const { return widget_; }

    std::string text(int id) const override;
    void set_text(int id, const std::string& text) override;
    int check(int id) const override;
    void set_check(int id, int state) override;
    int combo_index(int id) const override;
    void set_combo_index(int id, int index) override;
    std::uint32_t colour(int id) const override;
    void set_colour(int id, std::uint32_t colour) override;
    void focus(int id) override;
    int pending_control() const override;

private:
    QPointer<PanelWidget> widget_;
};

// Builds the (hidden) window of a panel as a child of parent.
std::unique_ptr<PanelWindowHandle> make_panel_window(scene::ItemPanel& panel, QWidget* parent);

}  // namespace app
