#include "app/material_panel_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/panel_widget.h"
#include "materials/colour_panel.h"
#include "materials/pattern_panels.h"

namespace app {

namespace {

using framework::Field;
using framework::FieldKind;

QColor to_qcolor(std::uint32_t packed) {
    return QColor(materials::red_of(packed), materials::green_of(packed), materials::blue_of(packed));
}

// The pegs of a ramp in order: start, the inner ones, end.
std::vector<materials::CPeg*> ramp_pegs(materials::CGradient& ramp) {
    std::vector<materials::CPeg*> pegs{&ramp.start_peg};
    for (materials::CPeg& peg : ramp.pegs) pegs.push_back(&peg);
    pegs.push_back(&ramp.end_peg);
    return pegs;
}

// Draws the ramp (or, in solid mode, the one colour) as a bar.
class RampBar : public QWidget {
public:
    RampBar(materials::CSelectColor& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
        setMinimumHeight(20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (panel_.colour_map_mode == 0) {
            painter.fillRect(rect(), to_qcolor(panel_.colour));
            return;
        }
        QLinearGradient gradient(0, 0, width(), 0);
        for (materials::CPeg* peg : ramp_pegs(panel_.ramp)) {
            const float at = peg == &panel_.ramp.start_peg ? 0.0f : peg == &panel_.ramp.end_peg ? 1.0f : peg->position();
            gradient.setColorAt(at, to_qcolor(peg->colour));
        }
        painter.fillRect(rect(), gradient);
    }

private:
    materials::CSelectColor& panel_;
};

// Dialog 237 "Slopemap entry": position, height and slope of a new entry.
class SlopeEntryDialog : public QDialog, public framework::FieldControls {
public:
    explicit SlopeEntryDialog(QWidget* parent) : QDialog(parent) {
        setObjectName("dlg237");
        setWindowTitle("Slopemap entry");
        auto* form = new QFormLayout(this);
        for (auto [id, label] : {std::pair{1099, "&Num:"}, std::pair{1101, "&Height:"}, std::pair{1102, "&Slope:"}}) {
            auto* edit = new QLineEdit(this);
            edit->setObjectName(QString::number(id));
            edit->setText("0");
            form->addRow(label, edit);
            edits_[id] = edit;
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (framework::update_data(table(), *this, true).ok) accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }
    framework::FieldTable table() {
        return {framework::float_field(1099, entry.number, 0.0, 1.0), framework::float_field(1101, entry.height),
                framework::float_field(1102, entry.slope)};
    }
    std::string text(int id) const override { return edits_.at(id)->text().toStdString(); }
    void set_text(int id, const std::string& text) override { edits_.at(id)->setText(QString::fromStdString(text)); }
    int check(int) const override { return 0; }
    void set_check(int, int) override {}
    int combo_index(int) const override { return 0; }
    void set_combo_index(int, int) override {}
    std::uint32_t colour(int) const override { return 0; }
    void set_colour(int, std::uint32_t) override {}
    void focus(int id) override {
        edits_.at(id)->setFocus();
        edits_.at(id)->selectAll();
    }

    materials::SlopeMap entry;

private:
    std::map<int, QLineEdit*> edits_;
};

}  // namespace

MaterialPanelWidget::MaterialPanelWidget(materials::MaterialPanel& panel, QWidget* parent)
    : QWidget(parent), panel_(panel) {
    setObjectName(QString("dlg%1").arg(panel.template_id()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    if (auto* colour = dynamic_cast<materials::CSelectColor*>(&panel_)) {
        (void)colour;
        build_ramp(column);
    }
    if (dynamic_cast<materials::CSlopeMap*>(&panel_) != nullptr) {
        build_slope_map(column);
        return;
    }
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(form);
    for (const Field& field : current_fields()) add_control(field, form);
    if (dynamic_cast<materials::CBitmapModifier*>(&panel_) != nullptr) {
        // The name comes from the chooser only.
        if (auto* name = qobject_cast<QLineEdit*>(control(materials::CBitmapModifier::kFileNameControl)))
            name->setReadOnly(true);
        auto* browse = new QPushButton("...", this);
        browse->setObjectName(QString::number(materials::CBitmapModifier::kBrowseButton));
        connect(browse, &QPushButton::clicked, this, &MaterialPanelWidget::choose_bitmap);
        column->addWidget(browse);
    }
    load();
}

// The colour panel in ramp mode edits the chosen peg's colour, filter and transmit with the
// controls its solid mode uses for its own.
framework::FieldTable MaterialPanelWidget::current_fields() {
    auto* colour = dynamic_cast<materials::CSelectColor*>(&panel_);
    if (colour == nullptr || colour->colour_map_mode == 0) return panel_.fields();
    std::vector<materials::CPeg*> pegs = ramp_pegs(colour->ramp);
    materials::CPeg& peg = *pegs[std::size_t(std::clamp(peg_, 0, int(pegs.size()) - 1))];
    using namespace framework;
    return {colour_field(materials::CSelectColor::kColourButton, peg.colour, "Colour..."),
            int_field(materials::CSelectColor::kTransmitControl, peg.transmit, 0, 10000, "Transform"),
            int_field(materials::CSelectColor::kFilterControl, peg.filter, 0, 10000, "Filter")};
}

void MaterialPanelWidget::build_ramp(QVBoxLayout* column) {
    auto& colour = static_cast<materials::CSelectColor&>(panel_);
    ramp_bar_ = new RampBar(colour, this);
    ramp_bar_->setObjectName(QString::number(materials::CSelectColor::kGradientControl));
    column->addWidget(ramp_bar_);
    if (colour.colour_map_mode == 0) return;
    pegs_ = new QComboBox(this);
    pegs_->setObjectName(QString::number(kPegChooser));
    const std::vector<materials::CPeg*> pegs = ramp_pegs(colour.ramp);
    for (std::size_t i = 0; i < pegs.size(); ++i) {
        const QString name = i == 0 ? QString("Start") : i + 1 == pegs.size() ? QString("End") : QString("Peg %1").arg(i);
        pegs_->addItem(QString("%1 at %2").arg(name).arg(i == 0 ? 0.0 : i + 1 == pegs.size() ? 1.0 : pegs[i]->position()));
    }
    connect(pegs_, &QComboBox::activated, this, &MaterialPanelWidget::choose_peg);
    column->addWidget(pegs_);
}

void MaterialPanelWidget::choose_peg(int index) {
    // What the controls hold belongs to the peg they showed.
    if (!read()) {
        pegs_->setCurrentIndex(peg_);
        return;
    }
    peg_ = index;
    load();
}

void MaterialPanelWidget::build_slope_map(QVBoxLayout* column) {
    auto& slope_map = static_cast<materials::CSlopeMap&>(panel_);
    slopes_ = new QTableWidget(0, 3, this);
    slopes_->setObjectName(QString::number(materials::CSlopeMap::kListControl));
    slopes_->setHorizontalHeaderLabels({"Number", "Height", "Slope"});
    slopes_->setSelectionBehavior(QAbstractItemView::SelectRows);
    slopes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    slopes_->verticalHeader()->hide();
    column->addWidget(slopes_);
    auto* row = new QHBoxLayout;
    for (auto [id, label] : {std::pair{materials::CSlopeMap::kAddButton, "Add"},
                             std::pair{materials::CSlopeMap::kDeleteButton, "Del"},
                             std::pair{materials::CSlopeMap::kDeleteAllButton, "Del all"}}) {
        auto* button = new QPushButton(label, this);
        button->setObjectName(QString::number(id));
        controls_[id] = button;
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, id, &slope_map] {
            if (id == materials::CSlopeMap::kAddButton) {
                SlopeEntryDialog entry(this);
                if (entry.exec() != QDialog::Accepted) return;
                slope_map.add(entry.entry.number, entry.entry.height, entry.entry.slope);
            } else if (id == materials::CSlopeMap::kDeleteButton) {
                const QList<QTableWidgetItem*> chosen = slopes_->selectedItems();
                if (chosen.isEmpty()) return;
                int first = chosen.front()->row();
                for (QTableWidgetItem* cell : chosen) first = std::min(first, cell->row());
                slope_map.remove_at(std::size_t(first));
            } else {
                slope_map.remove_all();
            }
            show_slope_map();
            emit edited();
        });
    }
    column->addLayout(row);
    show_slope_map();
}

void MaterialPanelWidget::show_slope_map() {
    auto& slope_map = static_cast<materials::CSlopeMap&>(panel_);
    slopes_->setRowCount(int(slope_map.entries.size()));
    for (std::size_t i = 0; i < slope_map.entries.size(); ++i) {
        const materials::SlopeMap& entry = *slope_map.entries[i];
        const float values[3] = {entry.number, entry.height, entry.slope};
        for (int c = 0; c < 3; ++c)
            slopes_->setItem(int(i), c, new QTableWidgetItem(QString::asprintf("%f", double(values[c]))));
    }
}

void MaterialPanelWidget::choose_bitmap() {
    auto& bitmap = static_cast<materials::CBitmapModifier&>(panel_);
    // The other controls keep what the user set in them.
    if (!read()) return;
    if (!bitmap.choose_file()) return;
    load();
    emit edited();
}

void MaterialPanelWidget::add_control(const Field& field, QFormLayout* form) {
    const int id = field.control_id;
    const QString label = QString::fromStdString(field.label);
    QWidget* made = nullptr;
    bool captions_itself = false;
    switch (field.kind) {
        case FieldKind::check: {
            auto* box = new QCheckBox(label, this);
            connect(box, &QCheckBox::clicked, this, &MaterialPanelWidget::edited);
            made = box;
            captions_itself = true;
            break;
        }
        case FieldKind::combo_index: {
            auto* combo = new QComboBox(this);
            for (const std::string& choice : field.choices) combo->addItem(QString::fromStdString(choice));
            connect(combo, &QComboBox::activated, this, &MaterialPanelWidget::edited);
            made = combo;
            break;
        }
        case FieldKind::colour: {
            auto* button = new ColourButton(label, this);
            connect(button, &ColourButton::colour_chosen, this, [this] {
                // A chosen colour is the panel's at once, so the ramp bar shows it.
                read();
                if (ramp_bar_ != nullptr) ramp_bar_->update();
                emit edited();
            });
            made = button;
            captions_itself = true;
            break;
        }
        default: {
            auto* edit = new QLineEdit(this);
            connect(edit, &QLineEdit::textEdited, this, &MaterialPanelWidget::edited);
            made = edit;
            break;
        }
    }
    made->setObjectName(QString::number(id));
    controls_[id] = made;
    if (captions_itself || label.isEmpty())
        form->addRow(made);
    else
        form->addRow(label, made);
}

QWidget* MaterialPanelWidget::control(int control_id) const {
    const auto found = controls_.find(control_id);
    return found == controls_.end() ? nullptr : found->second;
}

void MaterialPanelWidget::load() {
    if (slopes_ != nullptr) {
        show_slope_map();
        return;
    }
    framework::update_data(current_fields(), *this, false);
    if (ramp_bar_ != nullptr) ramp_bar_->update();
}

bool MaterialPanelWidget::read() {
    if (slopes_ != nullptr) return true;
    return framework::update_data(current_fields(), *this, true).ok;
}

std::string MaterialPanelWidget::text(int control_id) const {
    if (auto* edit = qobject_cast<QLineEdit*>(control(control_id))) return edit->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(control(control_id))) return combo->currentText().toStdString();
    return {};
}

void MaterialPanelWidget::set_text(int control_id, const std::string& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control(control_id))) edit->setText(QString::fromStdString(text));
}

int MaterialPanelWidget::check(int control_id) const {
    auto* box = qobject_cast<QCheckBox*>(control(control_id));
    return box != nullptr && box->isChecked() ? 1 : 0;
}

void MaterialPanelWidget::set_check(int control_id, int state) {
    if (auto* box = qobject_cast<QCheckBox*>(control(control_id))) box->setChecked(state != 0);
}

int MaterialPanelWidget::combo_index(int control_id) const {
    auto* combo = qobject_cast<QComboBox*>(control(control_id));
    return combo == nullptr ? 0 : combo->currentIndex();
}

void MaterialPanelWidget::set_combo_index(int control_id, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(control(control_id))) combo->setCurrentIndex(index);
}

std::uint32_t MaterialPanelWidget::colour(int control_id) const {
    auto* button = qobject_cast<ColourButton*>(control(control_id));
    return button == nullptr ? 0 : button->colour();
}

void MaterialPanelWidget::set_colour(int control_id, std::uint32_t colour) {
    if (auto* button = qobject_cast<ColourButton*>(control(control_id))) button->set_colour(colour);
}

void MaterialPanelWidget::focus(int control_id) {
    QWidget* target = control(control_id);
    if (target == nullptr) return;
    if (!target->window()->isActiveWindow()) target->window()->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->selectAll();
}

}  // namespace app
