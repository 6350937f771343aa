/*
 * Builds the Scene Settings dialog from the settings' field tables, lets it edit a copy of the
 * document's settings, and installs the command that runs it. Each SettingsPage turns a FieldTable
 * into one control per field, keyed by control id. run() fills the pages from the copy through
 * update_data with false, and press_ok reads them back with true, which applies the range checks.
 * The fog page edits one entry at a time: fog_edit_ holds the chosen entry, and select_fog writes
 * it back into edit_.fog before another is loaded. The installed handler keeps one dialog and
 * records a SceneSettingsCommand only when OK changed something.
 */
#include "app/scene_settings_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/panel_widget.h"
#include "app/quorvane_doc.h"
#include "app/rollup.h"

namespace app {

namespace {

using framework::Field;
using framework::FieldKind;

// The photon and media ids must equal the control_id that the field tables give those fields,
// because SettingsPage keys its controls by that id and control() looks them up by it; the fog
// list and button ids only name widgets.
constexpr int kFogListBox = 1652;
constexpr int kFogAddButton = 1036;
constexpr int kFogDeleteButton = 1657;
constexpr int kPhotonSpacing = 1022;
constexpr int kPhotonFileName = 1142;
constexpr int kPhotonCount = 1056;
constexpr int kPhotonSaveLoad = 1045;
constexpr int kPhotonUseFiles = 1047;
constexpr int kPhotonUseSpacing = 1055;
constexpr int kMediaNameBox = 2173;

// These values index pages_ and give the order the constructor's loop builds pages in, from
// kGlobalPage up to kMediaPage.
enum PageIndex { kGlobalPage, kFogPage, kRadiosityPage, kPhotonPage, kMediaPage };

// Object names are the decimal text of the id, so kFogListBox gives "1652".
QString id_name(int id) { return QString::number(id); }

// The tables the pages are built from; the members they point at are only read for their
// layout, never written through these.
framework::FieldTable table_of(int page) {
    // These are static so the addresses held in the returned table stay valid after the function
    // returns; their default values only give the table its shape.
    static scene::SceneSettings layout;
    static scene::FogEntry fog;
    switch (page) {
        case kGlobalPage: return scene::global_settings_fields(layout.global);
        case kFogPage: return scene::fog_entry_fields(fog);
        case kRadiosityPage: return scene::radiosity_settings_fields(layout.radiosity);
        case kPhotonPage: return scene::photon_settings_fields(layout.photons);
        // Any page number other than the four above, including out-of-range ones, gets the media
        // table.
        default: return scene::atmospheric_media_fields(layout.media);
    }
}

}  // namespace

SettingsPage::SettingsPage(const framework::FieldTable& fields, const std::map<int, QStringList>& choices,
                           QWidget* parent)
    : QWidget(parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(4, 4, 4, 4);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const Field& field : fields) {
        const QString label = QString::fromStdString(field.label);
        QWidget* control = nullptr;
        // When this is set, the row carries no separate label, because the control already shows
        // the field's label.
        bool captions_itself = false;
        switch (field.kind) {
            case FieldKind::check:
                control = new QCheckBox(label, this);
                captions_itself = true;
                break;
            case FieldKind::colour:
                control = new ColourButton(label, this);
                captions_itself = true;
                break;
            case FieldKind::combo_index: {
                auto* combo = new QComboBox(this);
                for (const std::string& choice : field.choices) combo->addItem(QString::fromStdString(choice));
                control = combo;
                break;
            }
            case FieldKind::string_value:
                // Only the field ids that have an entry in choices become editable combos, even
                // when that entry's list is empty. The media name box is built this way so that
                // set_choices can fill it later.
                if (const auto offered = choices.find(field.control_id); offered != choices.end()) {
                    auto* combo = new QComboBox(this);
                    combo->setEditable(true);
                    combo->addItems(offered->second);
                    control = combo;
                    break;
                }
                control = new QLineEdit(this);
                break;
            // Every other kind is edited as text in a line edit, and update_data converts it and
            // checks its range.
            default: control = new QLineEdit(this); break;
        }
        control->setObjectName(id_name(field.control_id));
        // If two fields share an id, the second one replaces the first in controls_, although both
        // rows still show.
        controls_[field.control_id] = control;
        if (captions_itself)
            form->addRow(control);
        else
            form->addRow(label, control);
    }
}

// This does nothing unless the control is a combo. The typed text survives the refill: "Haze"
// stays in the box even when the new list lacks it.
void SettingsPage::set_choices(int control_id, const QStringList& choices) {
    auto* combo = qobject_cast<QComboBox*>(control(control_id));
    if (combo == nullptr) return;
    const QString kept = combo->currentText();
    combo->clear();
    combo->addItems(choices);
    combo->setEditText(kept);
}

CSceneSettingsDlg::CSceneSettingsDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("dlg144");
    setWindowTitle("Scene Settings");
    auto* layout = new QVBoxLayout(this);
    rollup_ = new RollupCtrl(this);
    rollup_->setObjectName(id_name(1200));
    layout->addWidget(rollup_, 1);

    for (int page = kGlobalPage; page <= kMediaPage; ++page) {
        std::map<int, QStringList> choices;
        // This marks only the media page's name box for choices, so that it is built as an
        // editable combo.
        if (page == kMediaPage) choices[kMediaNameBox] = {};
        pages_[std::size_t(page)] = new SettingsPage(table_of(page), choices, this);
    }

    // "Fog Options": the list of entries over the controls of the one being edited.
    auto* fog = new QWidget(this);
    auto* fog_column = new QVBoxLayout(fog);
    fog_column->setContentsMargins(0, 0, 0, 0);
    fog_list_ = new QListWidget(fog);
    fog_list_->setObjectName(id_name(kFogListBox));
    fog_list_->setMaximumHeight(90);
    fog_column->addWidget(fog_list_);
    auto* fog_buttons = new QHBoxLayout;
    auto* add = new QPushButton("&Add", fog);
    add->setObjectName(id_name(kFogAddButton));
    add->setAutoDefault(false);
    fog_delete_ = new QPushButton("&Delete", fog);
    fog_delete_->setObjectName(id_name(kFogDeleteButton));
    fog_delete_->setAutoDefault(false);
    fog_buttons->addWidget(add);
    fog_buttons->addWidget(fog_delete_);
    fog_buttons->addStretch();
    fog_column->addLayout(fog_buttons);
    // The fog page moves into a wrapper below the list and buttons. The rollup holds the wrapper,
    // while page(kFogPage) still returns the inner SettingsPage.
    pages_[kFogPage]->setParent(fog);
    fog_column->addWidget(pages_[kFogPage]);

    auto* radiosity = new QWidget(this);
    auto* radiosity_column = new QVBoxLayout(radiosity);
    radiosity_column->setContentsMargins(0, 0, 0, 0);
    radiosity_column->addWidget(new QLabel("Note: You need to enable Radiosity in the Render Dialog", radiosity));
    pages_[kRadiosityPage]->setParent(radiosity);
    radiosity_column->addWidget(pages_[kRadiosityPage]);

    auto* media = new QWidget(this);
    auto* media_column = new QVBoxLayout(media);
    media_column->setContentsMargins(0, 0, 0, 0);
    pages_[kMediaPage]->setParent(media);
    media_column->addWidget(pages_[kMediaPage]);
    auto* media_note = new QLabel(
        "Named media must be created in the Texture Editor and given a name. \n\nThey will then appear here.", media);
    media_note->setWordWrap(true);
    media_column->addWidget(media_note);

    // The rollup order follows PageIndex, but three of its entries are wrappers around the
    // SettingsPage.
    rollup_->add_page("Global Settings", pages_[kGlobalPage]);
    rollup_->add_page("Fog Options", fog);
    rollup_->add_page("Radiosity Options", radiosity);
    rollup_->add_page("Photon Mapping", pages_[kPhotonPage]);
    rollup_->add_page("Atmospheric Media", media);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName(id_name(1));
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName(id_name(2));
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(440, 640);

    connect(ok, &QPushButton::clicked, this, &CSceneSettingsDlg::press_ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &CSceneSettingsDlg::add_fog);
    connect(fog_delete_, &QPushButton::clicked, this, &CSceneSettingsDlg::delete_fog);
    // Row changes made while run() refills the list, and re-selections of the same row, are
    // ignored. When select_fog refuses, the row is put back with signals blocked so this handler
    // does not run again.
    connect(fog_list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling_ || row == fog_selected_) return;
        if (select_fog(row)) return;
        // The entry being edited holds a refused value: its line stays chosen.
        const QSignalBlocker quiet(fog_list_);
        fog_list_->setCurrentRow(fog_selected_);
    });
    for (int id : {kPhotonUseFiles, kPhotonUseSpacing}) {
        // The cast expects both fields to be check fields in the photon table.
        auto* box = qobject_cast<QCheckBox*>(pages_[kPhotonPage]->control(id));
        connect(box, &QCheckBox::toggled, this, &CSceneSettingsDlg::update_photon_enabling);
    }
}

// Fog editing starts with no entry chosen, so an entry left over from an earlier run is never
// written back. filling_ silences the row handler while the controls and the list are refilled.
// The return value is exec()'s result.
int CSceneSettingsDlg::run(const scene::SceneSettings& settings, const QStringList& media_names) {
    edit_ = settings;
    fog_selected_ = -1;
    fog_edit_ = scene::FogEntry{};
    filling_ = true;
    pages_[kMediaPage]->set_choices(kMediaNameBox, media_names);
    framework::update_data(scene::global_settings_fields(edit_.global), *pages_[kGlobalPage], false);
    framework::update_data(scene::radiosity_settings_fields(edit_.radiosity), *pages_[kRadiosityPage], false);
    framework::update_data(scene::photon_settings_fields(edit_.photons), *pages_[kPhotonPage], false);
    framework::update_data(scene::atmospheric_media_fields(edit_.media), *pages_[kMediaPage], false);
    // While no entry is chosen, the fog controls show a default entry.
    framework::update_data(scene::fog_entry_fields(fog_edit_), *pages_[kFogPage], false);
    fog_list_->clear();
    // Each entry is listed as "Fog", so row i is entry i of edit_.fog.
    for (std::size_t i = 0; i < edit_.fog.size(); ++i) fog_list_->addItem("Fog");
    fog_list_->setCurrentRow(-1);
    filling_ = false;
    pages_[kFogPage]->setEnabled(false);
    fog_delete_->setEnabled(false);
    update_photon_enabling();
    return exec();
}

// First the entry being edited is read with range checks and stored at its index. If the read
// fails, nothing changes and the call returns false. Then an index outside the list counts as
// none: with two entries, select_fog(5) stores the current entry and leaves nothing chosen.
bool CSceneSettingsDlg::select_fog(int index) {
    if (fog_selected_ >= 0 && fog_selected_ < int(edit_.fog.size())) {
        if (!framework::update_data(scene::fog_entry_fields(fog_edit_), *pages_[kFogPage], true).ok) return false;
        edit_.fog[std::size_t(fog_selected_)] = fog_edit_;
    }
    fog_selected_ = index >= 0 && index < int(edit_.fog.size()) ? index : -1;
    if (fog_selected_ >= 0) {
        fog_edit_ = edit_.fog[std::size_t(fog_selected_)];
        framework::update_data(scene::fog_entry_fields(fog_edit_), *pages_[kFogPage], false);
    }
    // Without an entry there is nothing the fog controls could edit.
    pages_[kFogPage]->setEnabled(fog_selected_ >= 0);
    fog_delete_->setEnabled(fog_selected_ >= 0);
    return true;
}

void CSceneSettingsDlg::add_fog() {
    // The entry being edited is stored first, so a refused value keeps the new one from coming.
    if (!select_fog(fog_selected_)) return;
    edit_.fog.emplace_back();
    fog_list_->addItem("Fog");
    // Setting the row emits currentRowChanged, and the handler calls select_fog on the new row,
    // which loads the default entry into the controls.
    fog_list_->setCurrentRow(fog_list_->count() - 1);
}

// Choosing nothing first keeps select_fog(-1) from reading the page into an index that now names a
// later entry or lies past the end. Signals are blocked so the rows shifting up do not trigger the
// handler.
void CSceneSettingsDlg::delete_fog() {
    if (fog_selected_ < 0 || fog_selected_ >= int(edit_.fog.size())) return;
    const int gone = fog_selected_;
    // The entry goes unread: nothing of it is written back.
    fog_selected_ = -1;
    edit_.fog.erase(edit_.fog.begin() + gone);
    {
        const QSignalBlocker quiet(fog_list_);
        delete fog_list_->takeItem(gone);
        fog_list_->setCurrentRow(-1);
    }
    select_fog(-1);
}

// The file check enables the save/load and file-name controls. The spacing check enables spacing
// and disables the count, so exactly one of those two is enabled.
void CSceneSettingsDlg::update_photon_enabling() {
    SettingsPage& photons = *pages_[kPhotonPage];
    const bool files = photons.check(kPhotonUseFiles) != 0;
    const bool spacing = photons.check(kPhotonUseSpacing) != 0;
    photons.control(kPhotonSaveLoad)->setEnabled(files);
    photons.control(kPhotonFileName)->setEnabled(files);
    photons.control(kPhotonSpacing)->setEnabled(spacing);
    photons.control(kPhotonCount)->setEnabled(!spacing);
}

void CSceneSettingsDlg::press_ok() {
    // Each page reads with its range checks; a refused value keeps the dialog open on it.
    scene::SceneSettings read = edit_;
    const bool ok =
        framework::update_data(scene::global_settings_fields(read.global), *pages_[kGlobalPage], true).ok &&
        framework::update_data(scene::radiosity_settings_fields(read.radiosity), *pages_[kRadiosityPage], true).ok &&
        framework::update_data(scene::photon_settings_fields(read.photons), *pages_[kPhotonPage], true).ok &&
        framework::update_data(scene::atmospheric_media_fields(read.media), *pages_[kMediaPage], true).ok;
    if (!ok) return;
    // Fog is read last. select_fog stores the edited entry into edit_.fog, which the copy then
    // takes.
    if (!select_fog(fog_selected_)) return;
    read.fog = edit_.fog;
    edit_ = std::move(read);
    accept();
}

SceneSettingsCommand::SceneSettingsCommand(CQuorvaneDoc& document, scene::SceneSettings before,
                                           scene::SceneSettings after)
    : DocumentCommand(document, "Scene Settings"), before_(std::move(before)), after_(std::move(after)) {}

// apply and revert each assign the whole settings record.
void SceneSettingsCommand::apply() { core().settings = after_; }
void SceneSettingsCommand::revert() { core().settings = before_; }

void install_scene_settings_command(CMainFrame& frame, CQuorvaneDoc& document, std::function<void()> before_dialog,
                                    std::function<QStringList()> media_names) {
    CMainFrame* window = &frame;
    CQuorvaneDoc* doc = &document;
    // One dialog for the whole run, made the first time it is asked for.
    auto dialog = std::make_shared<QPointer<CSceneSettingsDlg>>();
    frame.set_command_handler(kCmdSceneSettings, [window, doc, before_dialog, media_names, dialog] {
        if (before_dialog) before_dialog();
        if (dialog->isNull()) *dialog = new CSceneSettingsDlg(window);
        CSceneSettingsDlg* shown = *dialog;
        // This copy is taken before the dialog runs, so both the comparison and undo use the
        // record as it was.
        const scene::SceneSettings before = doc->core().settings;
        if (shown->run(before, media_names ? media_names() : QStringList()) != QDialog::Accepted) return;
        // "OK" over unchanged values leaves the document as it was.
        if (shown->accepted_settings() == before) return;
        // The document holds the new values before the command is recorded with both copies for
        // undo and redo.
        doc->core().settings = shown->accepted_settings();
        doc->record(new SceneSettingsCommand(*doc, before, shown->accepted_settings()));
    });
}

}  // namespace app
