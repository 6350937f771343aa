#pragma once
// The "Render Scene" dialog over the process's render settings: picture size and presets,
// antialiasing, mosaic preview, radiosity and the camera to render from. "Render" closes it
// with kRenderResult, "Ok" keeps the values without rendering, "Cancel" drops the edits.

#include <QDialog>

#include "app/widget_field_controls.h"
#include "framework/data_exchange.h"
#include "scene/settings/render_settings.h"

class QComboBox;

namespace app {

inline constexpr int kRenderResult = scene::kRenderButton;

class CRenderSettingsDlg : public QDialog, private WidgetFieldControls {
    Q_OBJECT
public:
    explicit CRenderSettingsDlg(scene::RenderSettings& settings, QWidget* parent = nullptr);

    // Fills the controls from the settings (camera names, chosen camera) and runs modally.
    int exec() override;

    // Its controls are found by their object names.
    QWidget* control(int control_id) const override;

private:
    void press_render();
    void press_ok();
    void choose_preset(int index);
    // Reads the controls into the settings; false (after the exchange's message) when one is
    // refused.
    bool read_controls();

    scene::RenderSettings& settings_;
    QComboBox* camera_combo_ = nullptr;
    QComboBox* depth_combo_ = nullptr;
    QComboBox* preset_combo_ = nullptr;
};

}  // namespace app
