/*
 * Builds the editing window of a material panel and moves values between its controls and the
 * panel's members. The constructor picks a layout from the panel's dynamic type: colour panels get
 * a ramp bar and, in ramp mode, a peg chooser with add and delete buttons. Slope maps get an entry
 * table with its own buttons and no form, and every other panel gets one form row per field of
 * current_fields() plus a few type-specific hooks. load() and read() both run
 * framework::update_data over current_fields(), so in ramp mode the same colour, transmit and
 * filter controls follow whichever peg peg_ names. Every switch to another peg reads the old peg's
 * values first, then loads the new one.
 */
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
#include <algorithm>

#include "app/panel_widget.h"
#include "materials/colour_panel.h"
#include "materials/pattern_panels.h"

namespace app {

namespace {

using framework::Field;
using framework::FieldKind;

// Builds an opaque colour from the red, green and blue parts the materials helpers take out of a
// packed value.
QColor to_qcolor(std::uint32_t packed) {
    return QColor(materials::red_of(packed), materials::green_of(packed), materials::blue_of(packed));
}

// The pegs of a ramp in order: start, the inner ones, end.
std::vector<materials::CPeg*> ramp_pegs(materials::CGradient& ramp) {
    // Pointers into the ramp itself: index 0 is the start peg, index i for 1..n is ramp.pegs[i -
    // 1], and the last index is the end peg; two inner pegs, for example, give four entries.
    std::vector<materials::CPeg*> pegs{&ramp.start_peg};
    for (materials::CPeg& peg : ramp.pegs) pegs.push_back(&peg);
    pegs.push_back(&ramp.end_peg);
    return pegs;
}

// Draws the ramp (or, in solid mode, the one colour) as a bar.
class RampBar : public QWidget {
public:
    // Holds the panel by reference and paints from it every time, so a plain update() is enough to
    // show edited colours.
    RampBar(materials::CSelectColor& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
        setMinimumHeight(20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Mode 0 is solid: the bar shows the panel's single colour.
        if (panel_.colour_map_mode == 0) {
            painter.fillRect(rect(), to_qcolor(panel_.colour));
            return;
        }
        // The gradient runs left to right over the widget's width; the ends are pinned at stops 0
        // and 1 whatever they store, and inner pegs use their own position.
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
    // Three line edits keyed by control id, each named by its id and starting at "0"; OK closes
    // the dialog only when update_data reads all three into entry without a bad value, otherwise
    // the dialog stays open.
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
    // Num is limited to 0..1; height and slope are read with no range given.
    framework::FieldTable table() {
        return {framework::float_field(1099, entry.number, 0.0, 1.0), framework::float_field(1101, entry.height),
                framework::float_field(1102, entry.slope)};
    }
    // Only line edits exist here, so the check, combo and colour accessors answer 0 and ignore
    // writes; map::at throws std::out_of_range for any id but the three.
    std::string text(int id) const override { return edits_.at(id)->text().toStdString(); }
    void set_text(int id, const std::string& text) override { edits_.at(id)->setText(QString::fromStdString(text)); }
    int check(int) const override { return 0; }
    void set_check(int, int) override {}
    int combo_index(int) const override { return 0; }
    void set_combo_index(int, int) override {}
    std::uint32_t colour(int) const override { return 0; }
    void set_colour(int, std::uint32_t) override {}
    // Used at a bad value: the edit gets the focus with its text selected for retyping.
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
    // Named "dlg" plus the panel's template id, e.g. "dlg237" for template 237.
    setObjectName(QString("dlg%1").arg(panel.template_id()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    // Every colour panel gets the ramp bar; build_ramp adds the peg controls only in ramp mode.
    if (auto* colour = dynamic_cast<materials::CSelectColor*>(&panel_)) {
        (void)colour;
        build_ramp(column);
    }
    // The slope map is edited through its table and buttons alone: it gets no form, and the early
    // return skips load() because build_slope_map has already filled the table.
    if (dynamic_cast<materials::CSlopeMap*>(&panel_) != nullptr) {
        build_slope_map(column);
        return;
    }
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(form);
    // One control per field; controls_ links each id to its widget for the data exchange.
    for (const Field& field : current_fields()) add_control(field, form);
    // pegs_ is set only by build_ramp in ramp mode. peg_ starts at 0, the start peg, so
    // current_fields() has no position field yet and the box is added here once, then
    // show_peg_list disables it.
    if (pegs_ != nullptr) {
        // Every peg but the start and end pegs can move; the box stays for them, disabled.
        add_control(framework::float_field(kPegPosition, peg_position_, 0.0, 1.0, "Position"), form);
        show_peg_list();
    }
    // The pattern's own controls follow its type at once.
    if (dynamic_cast<materials::CNoisePattern*>(&panel_) != nullptr)
        if (auto* type = qobject_cast<QComboBox*>(control(materials::CNoisePattern::kPatternTypeControl)))
            connect(type, &QComboBox::activated, this, [this] { read(); });
    if (dynamic_cast<materials::CBitmapModifier*>(&panel_) != nullptr) {
        // The name comes from the chooser only.
        if (auto* name = qobject_cast<QLineEdit*>(control(materials::CBitmapModifier::kFileNameControl)))
            name->setReadOnly(true);
        // The browse button goes below the form and runs choose_bitmap.
        auto* browse = new QPushButton("...", this);
        browse->setObjectName(QString::number(materials::CBitmapModifier::kBrowseButton));
        connect(browse, &QPushButton::clicked, this, &MaterialPanelWidget::choose_bitmap);
        column->addWidget(browse);
    }
    // Fills every control from the panel's members.
    load();
}

// The colour panel in ramp mode edits the chosen peg's colour, filter and transmit with the
// controls its solid mode uses for its own.
framework::FieldTable MaterialPanelWidget::current_fields() {
    auto* colour = dynamic_cast<materials::CSelectColor*>(&panel_);
    // Solid-mode colour panels and every other panel use the panel's own table unchanged.
    if (colour == nullptr || colour->colour_map_mode == 0) return panel_.fields();
    std::vector<materials::CPeg*> pegs = ramp_pegs(colour->ramp);
    // peg_ is clamped into 0..pegs.size() - 1, so an index out of range picks the start or end peg
    // instead of reading past the list.
    materials::CPeg& peg = *pegs[std::size_t(std::clamp(peg_, 0, int(pegs.size()) - 1))];
    using namespace framework;
    // The fields bind straight to the chosen peg's members, so update_data reads into and writes
    // from that peg.
    FieldTable table{colour_field(materials::CSelectColor::kColourButton, peg.colour, "Colour..."),
                     int_field(materials::CSelectColor::kTransmitControl, peg.transmit, 0, 10000, "Transform"),
                     int_field(materials::CSelectColor::kFilterControl, peg.filter, 0, 10000, "Filter")};
    // Only an inner peg's position is edited, and through peg_position_ rather than the peg;
    // read() applies it so the pegs can be re-sorted.
    if (inner_peg()) table.push_back(float_field(kPegPosition, peg_position_, 0.0, 1.0, "Position"));
    return table;
}

// With n inner pegs this is true for peg_ 1..n; 0 is the start and n + 1 the end. Panels that are
// not colour panels always answer false.
bool MaterialPanelWidget::inner_peg() const {
    auto* colour = dynamic_cast<materials::CSelectColor*>(&panel_);
    return colour != nullptr && peg_ > 0 && peg_ <= int(colour->ramp.pegs.size());
}

void MaterialPanelWidget::build_ramp(QVBoxLayout* column) {
    // The static_cast depends on the constructor calling this only after the dynamic_cast to
    // CSelectColor succeeded.
    auto& colour = static_cast<materials::CSelectColor&>(panel_);
    ramp_bar_ = new RampBar(colour, this);
    ramp_bar_->setObjectName(QString::number(materials::CSelectColor::kGradientControl));
    column->addWidget(ramp_bar_);
    // Solid mode: bar only, and pegs_ stays null, which the constructor and load() use as the test
    // for ramp mode.
    if (colour.colour_map_mode == 0) return;
    auto* row = new QHBoxLayout;
    pegs_ = new QComboBox(this);
    pegs_->setObjectName(QString::number(kPegChooser));
    connect(pegs_, &QComboBox::activated, this, &MaterialPanelWidget::choose_peg);
    row->addWidget(pegs_, 1);
    auto* add = new QPushButton("Add Peg", this);
    add->setObjectName(QString::number(kAddPeg));
    connect(add, &QPushButton::clicked, this, &MaterialPanelWidget::add_peg);
    auto* remove = new QPushButton("Delete Peg", this);
    remove->setObjectName(QString::number(kDeletePeg));
    connect(remove, &QPushButton::clicked, this, &MaterialPanelWidget::delete_peg);
    // The add and delete buttons go into controls_ so show_peg_list can find the delete button by
    // id.
    controls_[kAddPeg] = add;
    controls_[kDeletePeg] = remove;
    row->addWidget(add);
    row->addWidget(remove);
    column->addLayout(row);
    show_peg_list();
}

void MaterialPanelWidget::show_peg_list() {
    auto& colour = static_cast<materials::CSelectColor&>(panel_);
    const std::vector<materials::CPeg*> pegs = ramp_pegs(colour.ramp);
    // Rebuilds every entry from the ramp, e.g. with one inner peg at 0.25: "Start at 0", "Peg 1 at
    // 0.25", "End at 1"; positions show up to four significant digits.
    pegs_->clear();
    for (std::size_t i = 0; i < pegs.size(); ++i) {
        const bool last = i + 1 == pegs.size();
        const QString name = i == 0 ? QString("Start") : last ? QString("End") : QString("Peg %1").arg(i);
        const double at = i == 0 ? 0.0 : last ? 1.0 : double(pegs[i]->position());
        pegs_->addItem(QString("%1 at %2").arg(name).arg(at, 0, 'g', 4));
    }
    // Re-selects peg_ and enables the position box and Delete Peg only for inner pegs.
    pegs_->setCurrentIndex(peg_);
    if (QWidget* position = control(kPegPosition)) position->setEnabled(inner_peg());
    if (QWidget* remove = control(kDeletePeg)) remove->setEnabled(inner_peg());
}

void MaterialPanelWidget::add_peg() {
    // Stores what the controls hold in the current peg first, so the copy made below carries it; a
    // bad value stops the add.
    if (!read()) return;
    auto& ramp = static_cast<materials::CSelectColor&>(panel_).ramp;
    std::vector<materials::CPeg*> pegs = ramp_pegs(ramp);
    const std::size_t chosen = std::size_t(peg_);
    // Halfway to the next peg (or back from the end peg), in the chosen peg's colour.
    const auto at = [&](std::size_t i) { return i == 0 ? 0.0f : i + 1 == pegs.size() ? 1.0f : pegs[i]->position(); };
    // With pegs Start 0, Peg 1 at 0.5 and End 1: choosing Peg 1 gives from 1, next 2 and a new peg
    // at 0.75; choosing End gives next 2, from 1 and the same 0.75; choosing Start gives from 0,
    // next 1 and 0.25.
    const std::size_t next = chosen + 1 < pegs.size() ? chosen + 1 : chosen;
    const std::size_t from = next == chosen ? chosen - 1 : chosen;
    // The copy keeps the chosen peg's colour, filter and transmit; only its position is set.
    materials::CPeg peg(*pegs[chosen]);
    peg.set_position((at(from) + at(next)) / 2.0f);
    // Inner pegs sit at index - 1 of the ramp's list; the new one goes after from.
    ramp.pegs.insert(ramp.pegs.begin() + std::ptrdiff_t(from), peg);
    // The new peg, at index from + 1 of the full peg list, becomes the chosen one, and load()
    // shows it in the controls.
    peg_ = int(from) + 1;
    load();
    show_peg_list();
    emit edited();
}

void MaterialPanelWidget::delete_peg() {
    // Start and end pegs cannot be deleted; show_peg_list also disables the button for them.
    if (!inner_peg()) return;
    auto& ramp = static_cast<materials::CSelectColor&>(panel_).ramp;
    // Inner peg peg_ lives at ramp.pegs[peg_ - 1]; after the erase, the peg before it, or the
    // start peg, becomes the chosen one.
    ramp.pegs.erase(ramp.pegs.begin() + (peg_ - 1));
    --peg_;
    load();
    show_peg_list();
    emit edited();
}

void MaterialPanelWidget::sort_pegs() {
    auto& ramp = static_cast<materials::CSelectColor&>(panel_).ramp;
    // Sorts an index list rather than the pegs so it can tell where each old index lands;
    // stable_sort keeps pegs with equal positions in their old order.
    std::vector<std::size_t> order(ramp.pegs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ramp.pegs[a].position() < ramp.pegs[b].position(); });
    std::vector<materials::CPeg> sorted;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(ramp.pegs[order[i]]);
        // When the copied entry is the one peg_ named, peg_ takes its new inner index.
        if (inner_peg() && order[i] == std::size_t(peg_ - 1)) peg_ = int(i) + 1;
    }
    // Replaces the inner pegs only; start and end pegs are not touched.
    ramp.pegs = std::move(sorted);
}

void MaterialPanelWidget::choose_peg(int index) {
    // What the controls hold belongs to the peg they showed.
    if (!read()) {
        // The chooser goes back to the peg whose values failed, so the message and the focus refer
        // to it.
        pegs_->setCurrentIndex(peg_);
        return;
    }
    // A combo row equals a peg index, since show_peg_list adds one row per peg in ramp order.
    peg_ = index;
    load();
    show_peg_list();
}

void MaterialPanelWidget::build_slope_map(QVBoxLayout* column) {
    auto& slope_map = static_cast<materials::CSlopeMap&>(panel_);
    // Three read-only columns with whole-row selection; the table only shows entries, and changes
    // come through the buttons.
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
        // All three buttons share this handler and switch on the id captured from the loop.
        connect(button, &QPushButton::clicked, this, [this, id, &slope_map] {
            if (id == materials::CSlopeMap::kAddButton) {
                // Add opens the entry dialog and adds only when it is accepted, so Cancel leaves
                // the map as it was.
                SlopeEntryDialog entry(this);
                if (entry.exec() != QDialog::Accepted) return;
                slope_map.add(entry.entry.number, entry.entry.height, entry.entry.slope);
            } else if (id == materials::CSlopeMap::kDeleteButton) {
                const QList<QTableWidgetItem*> chosen = slopes_->selectedItems();
                if (chosen.isEmpty()) return;
                // Delete removes one entry, the lowest selected row; with nothing selected it does
                // nothing.
                int first = chosen.front()->row();
                for (QTableWidgetItem* cell : chosen) first = std::min(first, cell->row());
                slope_map.remove_at(std::size_t(first));
            } else {
                slope_map.remove_all();
            }
            // Every change refills the table from the map and reports the edit.
            show_slope_map();
            emit edited();
        });
    }
    column->addLayout(row);
    show_slope_map();
}

void MaterialPanelWidget::show_slope_map() {
    auto& slope_map = static_cast<materials::CSlopeMap&>(panel_);
    // The row count follows the entry count and every cell is rebuilt, e.g. 0.5 shows as
    // "0.500000".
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
    // A false answer from choose_file leaves the panel and the controls as they are; otherwise
    // load() shows the new name.
    if (!bitmap.choose_file()) return;
    load();
    emit edited();
}

void MaterialPanelWidget::add_control(const Field& field, QFormLayout* form) {
    const int id = field.control_id;
    const QString label = QString::fromStdString(field.label);
    QWidget* made = nullptr;
    bool captions_itself = false;
    // One widget per field kind; kinds other than check, combo index and colour become line edits.
    // Each control reports user changes through edited().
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
    // Check boxes and colour buttons carry their own caption and unlabelled fields span the row;
    // the others get the label in the form's left column.
    if (captions_itself || label.isEmpty())
        form->addRow(made);
    else
        form->addRow(label, made);
}

void MaterialPanelWidget::load() {
    // A slope map's state is its table.
    if (slopes_ != nullptr) {
        show_slope_map();
        return;
    }
    // Copies the inner peg's position into the bound member before update_data shows it.
    if (inner_peg())
        peg_position_ = static_cast<materials::CSelectColor&>(panel_).ramp.pegs[std::size_t(peg_ - 1)].position();
    framework::update_data(current_fields(), *this, false);
    // The ends stay where they are; their box shows where that is.
    if (pegs_ != nullptr && !inner_peg()) set_text(kPegPosition, peg_ == 0 ? "0" : "1");
    if (ramp_bar_ != nullptr) ramp_bar_->update();
}

bool MaterialPanelWidget::read() {
    // Slope maps have nothing to read, because their buttons change the map at once.
    if (slopes_ != nullptr) return true;
    // Taken before update_data, which writes the position box into peg_position_.
    const bool moves = inner_peg();
    if (!framework::update_data(current_fields(), *this, true).ok) return false;
    if (moves) {
        auto& ramp = static_cast<materials::CSelectColor&>(panel_).ramp;
        materials::CPeg& peg = ramp.pegs[std::size_t(peg_ - 1)];
        // Only a real move re-sorts: e.g. moving Peg 1 from 0.25 to 0.8, past a Peg 2 at 0.5,
        // makes it Peg 2, and the chooser is rebuilt to match.
        if (peg.position() != peg_position_) {
            peg.set_position(peg_position_);
            sort_pegs();
            show_peg_list();
        }
    }
    if (ramp_bar_ != nullptr) ramp_bar_->update();
    return true;
}

}  // namespace app
