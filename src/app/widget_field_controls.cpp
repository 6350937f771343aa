#include "app/widget_field_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/panel_widget.h"

namespace app {

QWidget* WidgetFieldControls::control(int control_id) const {
    const auto found = controls_.find(control_id);
    return found == controls_.end() ? nullptr : found->second;
}

std::string WidgetFieldControls::text(int control_id) const {
    if (auto* edit = qobject_cast<QLineEdit*>(control(control_id))) return edit->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(control(control_id))) return combo->currentText().toStdString();
    return {};
}

void WidgetFieldControls::set_text(int control_id, const std::string& text) {
    // setText also clears the edit's modified mark: what it shows now is what the panel holds.
    if (auto* edit = qobject_cast<QLineEdit*>(control(control_id))) edit->setText(QString::fromStdString(text));
    if (auto* combo = qobject_cast<QComboBox*>(control(control_id)); combo != nullptr && combo->isEditable()) {
        const int found = combo->findText(QString::fromStdString(text));
        if (found >= 0) combo->setCurrentIndex(found);
        combo->setEditText(QString::fromStdString(text));
    }
}

int WidgetFieldControls::check(int control_id) const {
    auto* box = qobject_cast<QCheckBox*>(control(control_id));
    return box != nullptr && box->isChecked() ? 1 : 0;
}

void WidgetFieldControls::set_check(int control_id, int state) {
    if (auto* box = qobject_cast<QCheckBox*>(control(control_id))) box->setChecked(state != 0);
}

int WidgetFieldControls::combo_index(int control_id) const {
    auto* combo = qobject_cast<QComboBox*>(control(control_id));
    return combo == nullptr ? 0 : combo->currentIndex();
}

void WidgetFieldControls::set_combo_index(int control_id, int index) {
    auto* combo = qobject_cast<QComboBox*>(control(control_id));
    if (combo != nullptr && index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
}

std::uint32_t WidgetFieldControls::colour(int control_id) const {
    auto* button = qobject_cast<ColourButton*>(control(control_id));
    return button == nullptr ? 0 : button->colour();
}

void WidgetFieldControls::set_colour(int control_id, std::uint32_t colour) {
    if (auto* button = qobject_cast<ColourButton*>(control(control_id))) button->set_colour(colour);
}

void WidgetFieldControls::focus(int control_id) {
    QWidget* target = control(control_id);
    if (target == nullptr) return;
    // The message box that refused the value may have left no window active (a display without
    // a window manager gives nothing back): without an active window the control would never
    // have the focus, so it would never lose it, and what is typed next would never be read.
    if (!target->window()->isActiveWindow()) target->window()->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->selectAll();
}

}  // namespace app
