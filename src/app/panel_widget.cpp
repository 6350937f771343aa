#include "app/panel_widget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace app {

namespace {

using framework::Field;
using framework::FieldKind;

QColor to_qcolor(std::uint32_t packed) {
    return QColor(int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF));
}

std::uint32_t from_qcolor(const QColor& colour) {
    return std::uint32_t(colour.red()) | (std::uint32_t(colour.green()) << 8) |
           (std::uint32_t(colour.blue()) << 16);
}

// One factory per field kind. Each builds the control, names it by its id and connects it so
// that leaving or clicking it reports to the panel window. The caption is the control's own
// text for check boxes and buttons; the other kinds get a label beside them.
struct ControlFactory {
    QWidget* (*make)(const Field& field, PanelWidget& window);
    bool captions_itself;
};

QWidget* make_edit(const Field& field, PanelWidget& window) {
    auto* edit = new QLineEdit(&window);
    const int id = field.control_id;
    // Return reports at once; leaving the edit is caught by the window's focus filter.
    QObject::connect(edit, &QLineEdit::returnPressed, &window,
                     [&window, id] { window.report(id); });
    edit->installEventFilter(&window);
    return edit;
}

QWidget* make_check_box(const Field& field, PanelWidget& window) {
    auto* box = new QCheckBox(QString::fromStdString(field.label), &window);
    const int id = field.control_id;
    QObject::connect(box, &QCheckBox::clicked, &window, [&window, id] { window.report(id); });
    return box;
}

QWidget* make_combo_box(const Field& field, PanelWidget& window) {
    auto* combo = new QComboBox(&window);
    for (const std::string& choice : field.choices) combo->addItem(QString::fromStdString(choice));
    const int id = field.control_id;
    QObject::connect(combo, &QComboBox::activated, &window, [&window, id] { window.report(id); });
    return combo;
}

QWidget* make_colour_button(const Field& field, PanelWidget& window) {
    auto* button = new ColourButton(QString::fromStdString(field.label), &window);
    const int id = field.control_id;
    QObject::connect(button, &ColourButton::colour_chosen, &window,
                     [&window, id] { window.report(id); });
    return button;
}

const ControlFactory& factory_for(FieldKind kind) {
    static const std::map<FieldKind, ControlFactory> factories = {
        {FieldKind::float_value, {make_edit, false}},
        {FieldKind::double_value, {make_edit, false}},
        {FieldKind::int_value, {make_edit, false}},
        {FieldKind::string_value, {make_edit, false}},
        {FieldKind::check, {make_check_box, true}},
        {FieldKind::combo_index, {make_combo_box, false}},
        {FieldKind::colour, {make_colour_button, true}},
    };
    return factories.at(kind);
}

}  // namespace

ColourButton::ColourButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    connect(this, &QPushButton::clicked, this, &ColourButton::choose);
    set_colour(0);
}

void ColourButton::set_colour(std::uint32_t colour) {
    colour_ = colour;
    const QColor shown = to_qcolor(colour);
    const QColor ink = shown.lightness() < 128 ? Qt::white : Qt::black;
    setStyleSheet(
        QString("QPushButton { background-color: %1; color: %2; }").arg(shown.name(), ink.name()));
}

void ColourButton::choose() {
    const QColor chosen = QColorDialog::getColor(to_qcolor(colour_), this, text());
    if (!chosen.isValid()) return;
    set_colour(from_qcolor(chosen));
    emit colour_chosen();
}

PanelWidget::PanelWidget(scene::ItemPanel& panel, QWidget* parent)
    : QWidget(parent), panel_(panel) {
    setObjectName(QString("dlg%1").arg(panel.template_id()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(form);
    for (const Field& field : panel.fields()) {
        const ControlFactory& factory = factory_for(field.kind);
        QWidget* control = factory.make(field, *this);
        control->setObjectName(QString::number(field.control_id));
        if (panel.read_only(field.control_id)) control->setEnabled(false);
        controls_[field.control_id] = control;
        if (factory.captions_itself) {
            form->addRow(control);
        } else {
            form->addRow(QString::fromStdString(field.label), control);
        }
    }
    for (const scene::PanelButton& button : panel.buttons()) {
        auto* push = new QPushButton(QString::fromStdString(button.label), this);
        push->setObjectName(QString::number(button.control_id));
        const int id = button.control_id;
        connect(push, &QPushButton::clicked, this, [this, id] { press(id); });
        controls_[id] = push;
        column->addWidget(push);
    }
}

void PanelWidget::focus(int control_id) {
    WidgetFieldControls::focus(control_id);
    // The refused text is still an edit to read: the next focus loss reads it again.
    if (auto* edit = qobject_cast<QLineEdit*>(control(control_id))) edit->setModified(true);
}

bool PanelWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // A menu opening over the window takes the focus only for a while, and so does the
        // message box of a report under way.
        const bool leaves =
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !reporting_;
        if (edit != nullptr && leaves && !quiet_ && edit->isModified()) {
            const int id = edit->objectName().toInt();
            // Read once the focus has moved on, so that a message box shown for a bad value
            // does not run inside the focus change; unless the panel has read it meanwhile.
            QPointer<QLineEdit> left = edit;
            QMetaObject::invokeMethod(
                this,
                [this, left, id] {
                    if (left && left->isModified()) report(id);
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PanelWidget::mark_read(int control_id) {
    if (auto* edit = qobject_cast<QLineEdit*>(control(control_id))) edit->setModified(false);
}

int PanelWidget::pending_control() const {
    for (const auto& [id, widget] : controls_) {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        if (edit != nullptr && edit->isModified()) return id;
    }
    return 0;
}

void PanelWidget::report(int control_id) {
    if (quiet_ || reporting_) return;
    reporting_ = true;
    panel_.control_changed(control_id);
    reporting_ = false;
}

void PanelWidget::press(int control_id) {
    if (quiet_ || reporting_) return;
    reporting_ = true;
    panel_.button_clicked(control_id);
    reporting_ = false;
}

PanelWindowHandle::~PanelWindowHandle() {
    delete widget_.data();
}

std::string PanelWindowHandle::text(int id) const {
    if (!widget_) return "";
    // The panel reads it now: the edit has no unread change left (a refusal marks it again).
    widget_->mark_read(id);
    return widget_->text(id);
}
void PanelWindowHandle::set_text(int id, const std::string& text) {
    if (widget_) widget_->set_text(id, text);
}
int PanelWindowHandle::check(int id) const {
    return widget_ ? widget_->check(id) : 0;
}
void PanelWindowHandle::set_check(int id, int state) {
    if (widget_) widget_->set_check(id, state);
}
int PanelWindowHandle::combo_index(int id) const {
    return widget_ ? widget_->combo_index(id) : 0;
}
void PanelWindowHandle::set_combo_index(int id, int index) {
    if (widget_) widget_->set_combo_index(id, index);
}
std::uint32_t PanelWindowHandle::colour(int id) const {
    return widget_ ? widget_->colour(id) : 0;
}
void PanelWindowHandle::set_colour(int id, std::uint32_t colour) {
    if (widget_) widget_->set_colour(id, colour);
}
void PanelWindowHandle::focus(int id) {
    if (widget_) widget_->focus(id);
}
int PanelWindowHandle::pending_control() const {
    return widget_ ? widget_->pending_control() : 0;
}

std::unique_ptr<PanelWindowHandle> make_panel_window(scene::ItemPanel& panel, QWidget* parent) {
    auto* widget = new PanelWidget(panel, parent);
    widget->hide();
    return std::make_unique<PanelWindowHandle>(widget);
}

}  // namespace app
