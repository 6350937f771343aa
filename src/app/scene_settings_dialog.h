#pragma once
// The "Scene Settings" dialog: a roll-up of five pages built from the settings' field tables
// ("Global Settings", "Fog Options", "Radiosity Options", "Photon Mapping", "Atmospheric
// Media"). It edits a copy of the document's record; "OK" reads every page and hands the copy
// back through accepted_settings(), "Cancel" drops it. The command that runs it records the
// change as one undoable step.

#include <QDialog>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "app/document_commands.h"
#include "app/widget_field_controls.h"
#include "framework/data_exchange.h"
#include "scene/settings/scene_settings.h"

class QListWidget;
class QPushButton;

namespace app {

class CMainFrame;
class CQuorvaneDoc;
class RollupCtrl;

// One page's controls, one per field of a table, each named by its control id. A string field
// given choices becomes an editable combo: it offers the choices and takes any text.
class SettingsPage : public QWidget, public WidgetFieldControls {
    Q_OBJECT
public:
    SettingsPage(const framework::FieldTable& fields, const std::map<int, QStringList>& choices,
                 QWidget* parent = nullptr);

    void set_choices(int control_id, const QStringList& choices);
};

class CSceneSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSceneSettingsDlg(QWidget* parent = nullptr);

    // Shows a copy of settings, offering media_names on the "Atmospheric Media" page, and runs
    // modally.
    int run(const scene::SceneSettings& settings, const QStringList& media_names);
    // What "OK" read from the pages.
    const scene::SceneSettings& accepted_settings() const { return edit_; }

    RollupCtrl* rollup() const { return rollup_; }
    SettingsPage* page(int index) const { return pages_[std::size_t(index)]; }
    QListWidget* fog_list() const { return fog_list_; }
    // The fog entry being edited, -1 for none.
    int fog_selection() const { return fog_selected_; }

private:
    void press_ok();
    // Stores the entry being edited, then edits the chosen line's entry (-1: none).
    bool select_fog(int index);
    void add_fog();
    void delete_fog();
    void update_photon_enabling();

    scene::SceneSettings edit_;
    scene::FogEntry fog_edit_;
    int fog_selected_ = -1;
    RollupCtrl* rollup_ = nullptr;
    std::array<SettingsPage*, 5> pages_{};
    QListWidget* fog_list_ = nullptr;
    QPushButton* fog_delete_ = nullptr;
    bool filling_ = false;
};

// The change "OK" made: undo puts the record as it was back, redo the new one.
class SceneSettingsCommand : public DocumentCommand {
public:
    SceneSettingsCommand(CQuorvaneDoc& document, scene::SceneSettings before, scene::SceneSettings after);

protected:
    void apply() override;
    void revert() override;

private:
    scene::SceneSettings before_;
    scene::SceneSettings after_;
};

// Installs "Scene Settings" on the frame. before_dialog runs first (the material conversion,
// so that the named media are current); media_names gives the names the media page offers.
void install_scene_settings_command(CMainFrame& frame, CQuorvaneDoc& document, std::function<void()> before_dialog,
                                    std::function<QStringList()> media_names);

}  // namespace app
