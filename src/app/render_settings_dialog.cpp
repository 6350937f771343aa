/*
 * Builds the "Render Scene" dialog and moves values between its controls and a RenderSettings held
 * by reference. Every control gets an object name from its numeric id, which control() uses to
 * find it, so framework::update_data can read and write the fields listed by
 * render_settings_fields. exec refills the camera list and the controls each time it runs, then
 * overrides the depth and resolution choices. Render and Ok first read the controls back and stay
 * open when a value is refused.
 */
#include "app/render_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


namespace app {

namespace {

// Ids of the Ok and Cancel buttons, used only as their object names.
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
// Index into the depth choices that is selected each time the dialog opens, whatever the settings
// hold.
constexpr int kOpeningDepthIndex = 8;  // "9"

QString id_name(int id) { return QString::number(id); }

QLineEdit* make_edit(int id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(id_name(id));
    edit->setMaximumWidth(80);
    return edit;
}

QCheckBox* make_check(int id, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(id_name(id));
    return box;
}

QComboBox* make_combo(int id, const std::vector<std::string>& entries, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(id_name(id));
    for (const std::string& entry : entries) combo->addItem(QString::fromStdString(entry));
    return combo;
}

QPushButton* make_button(int id, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id_name(id));
    // No button becomes default by focus, so Enter stays with Render, the one set as default.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CRenderSettingsDlg::CRenderSettingsDlg(scene::RenderSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    using namespace scene;
    setObjectName("dlg133");
    setWindowTitle("Render Scene");

    auto* layout = new QVBoxLayout(this);

    auto* size_group = new QGroupBox("Image Size", this);
    auto* size = new QGridLayout(size_group);
    std::vector<std::string> presets;
    // The preset combo lists the presets in table order, so an index chosen in it is an index into
    // kResolutionPresets.
    for (const ResolutionPreset& preset : kResolutionPresets) presets.emplace_back(preset.text);
    preset_combo_ = make_combo(kResolutionCombo, presets, this);
    size->addWidget(new QLabel("R&esolution:", this), 0, 0);
    size->addWidget(preset_combo_, 0, 1, 1, 3);
    size->addWidget(make_edit(kWidthBox, this), 1, 1);
    size->addWidget(new QLabel("x", this), 1, 2);
    size->addWidget(make_edit(kHeightBox, this), 1, 3);
    layout->addWidget(size_group);

    auto* aa_group = new QGroupBox("Antialiasing", this);
    auto* aa = new QGridLayout(aa_group);
    aa->addWidget(make_check(kAntialiasingCheck, "&Antialiasing", this), 0, 0, 1, 2);
    aa->addWidget(make_combo(kSamplingCombo, sampling_method_choices(), this), 1, 0, 1, 2);
    aa->addWidget(new QLabel("&Threshold:", this), 2, 0);
    aa->addWidget(make_edit(kThresholdBox, this), 2, 1);
    aa->addWidget(new QLabel("&Jitter:", this), 3, 0);
    aa->addWidget(make_edit(kJitterBox, this), 3, 1);
    aa->addWidget(new QLabel("Depth:", this), 4, 0);
    depth_combo_ = make_combo(kDepthCombo, antialias_depth_choices(), this);
    aa->addWidget(depth_combo_, 4, 1);
    aa->addWidget(new QLabel("Ra&ys:", this), 5, 0);
    // Rays offers a single fixed entry.
    aa->addWidget(make_combo(kRaysCombo, {"9 x 9"}, this), 5, 1);
    layout->addWidget(aa_group);

    auto* mosaic_group = new QGroupBox("Preview", this);
    auto* mosaic = new QGridLayout(mosaic_group);
    mosaic->addWidget(make_check(kMosaicCheck, "&Mosaic", this), 0, 0, 1, 2);
    mosaic->addWidget(new QLabel("Start:", this), 1, 0);
    mosaic->addWidget(make_edit(kMosaicStartBox, this), 1, 1);
    mosaic->addWidget(new QLabel("Stop:", this), 2, 0);
    mosaic->addWidget(make_edit(kMosaicStopBox, this), 2, 1);
    auto* display = make_check(kDisplayWhileRenderingCheck, "&Display image while rendering", this);
    display->setChecked(true);
    mosaic->addWidget(display, 3, 0, 1, 2);
    layout->addWidget(mosaic_group);

    layout->addWidget(make_check(kRadiosityCheck, "Use &Radiosity", this));

    auto* camera_row = new QHBoxLayout;
    camera_row->addWidget(new QLabel("Camera:", this));
    camera_combo_ = make_combo(kCameraCombo, {}, this);
    // Editable so a camera name not in the list can be typed; read_controls takes the text as
    // typed.
    camera_combo_->setEditable(true);
    camera_combo_->setMinimumWidth(160);
    camera_row->addWidget(camera_combo_, 1);
    layout->addLayout(camera_row);

    auto* buttons = new QHBoxLayout;
    auto* render = make_button(kRenderButton, "Render", this);
    render->setDefault(true);
    auto* ok = make_button(kOkButton, "Ok", this);
    auto* cancel = make_button(kCancelButton, "Cancel", this);
    buttons->addStretch();
    buttons->addWidget(render);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(render, &QPushButton::clicked, this, &CRenderSettingsDlg::press_render);
    connect(ok, &QPushButton::clicked, this, &CRenderSettingsDlg::press_ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only on a user choice, not on setCurrentIndex in exec, so opening the dialog
    // does not overwrite width and height.
    connect(preset_combo_, &QComboBox::activated, this, &CRenderSettingsDlg::choose_preset);
}

QWidget* CRenderSettingsDlg::control(int control_id) const { return findChild<QWidget*>(id_name(control_id)); }

int CRenderSettingsDlg::exec() {
    // Cleared first so repeated runs do not stack camera names.
    camera_combo_->clear();
    for (const std::string& name : settings_.camera_names) camera_combo_->addItem(QString::fromStdString(name));
    // false moves the settings into the controls; read_controls passes true for the reverse.
    framework::update_data(scene::render_settings_fields(settings_), *this, false);
    depth_combo_->setCurrentIndex(kOpeningDepthIndex);
    // The preset combo shows the default preset, not one matching the current width and height.
    preset_combo_->setCurrentIndex(scene::kDefaultResolutionPreset);
    const int chosen = camera_combo_->findText(QString::fromStdString(settings_.chosen_camera));
    // A chosen camera not in the list still appears as edit text.
    if (chosen >= 0)
        camera_combo_->setCurrentIndex(chosen);
    else
        camera_combo_->setEditText(QString::fromStdString(settings_.chosen_camera));
    return QDialog::exec();
}

void CRenderSettingsDlg::choose_preset(int index) {
    // Guards against -1 and indexes past the table.
    if (index < 0 || index >= int(scene::kResolutionPresets.size())) return;
    settings_.width = scene::kResolutionPresets[std::size_t(index)].width;
    settings_.height = scene::kResolutionPresets[std::size_t(index)].height;
    // The width and height boxes are set directly too, so the edits show the preset before any
    // read.
    set_text(scene::kWidthBox, std::to_string(settings_.width));
    set_text(scene::kHeightBox, std::to_string(settings_.height));
}

bool CRenderSettingsDlg::read_controls() {
    // A refused value has been reported by the exchange, which focused its control.
    const framework::ExchangeResult result =
        framework::update_data(scene::render_settings_fields(settings_), *this, true);
    // camera_text is stored even when a value was refused.
    settings_.camera_text = camera_combo_->currentText().toStdString();
    return result.ok;
}

void CRenderSettingsDlg::press_render() {
    if (!read_controls()) return;
    // Only Render makes the typed camera the chosen one; Ok keeps it in camera_text alone.
    settings_.chosen_camera = settings_.camera_text;
    done(kRenderResult);
}

void CRenderSettingsDlg::press_ok() {
    if (!read_controls()) return;
    accept();
}

}  // namespace app
