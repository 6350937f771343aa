#pragma once
// The "Render Scene" dialog over the process's render settings: picture size and presets,
// antialiasing, mosaic preview, radiosity and the camera to render from. "Render" closes it
// with kRenderResult, "Ok" keeps the values without rendering, "Cancel" drops the edits.

#include <QDialog>

#include "framework/data_exchange.h"
#include "scene/settings/render_settings.h"

class QComboBox;

namespace app {

inline constexpr int kRenderResult = scene::kRenderButton;

class CRenderSettingsDlg : public QDialog, private framework::FieldControls {
    Q_OBJECT
public:
    explicit CRenderSettingsDlg(scene::RenderSettings& settings, QWidget* parent = nullptr);

    // Fills the controls from the settings (camera names, chosen camera) and runs modally.
    int exec() override;

    QWidget* control(int control_id) const;

private:
    void press_render();
    void press_ok();
    void choose_preset(int index);
    // Reads the controls into the settings; false (after the exchange's message) when one is
    // refused.
    bool read_controls();

    std::string text(int control_id) const override;
    void set_text(int control_id, const std::string& text) override;
    int check(int control_id) const override;
    void set_check(int control_id, int state) override;
    int combo_index(int control_id) const override;
    void set_combo_index(int control_id, int index) override;
    std::uint32_t colour(int) const override { return 0; }
    void set_colour(int, std::uint32_t) override {}
    void focus(int control_id) override;

    scene::RenderSettings& settings_;
    QComboBox* camera_combo_ = nullptr;
    QComboBox* depth_combo_ = nullptr;
    QComboBox* preset_combo_ = nullptr;
};

}  // namespace app
