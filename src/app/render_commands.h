#pragma once
// The "Render..." and "Quick Render" commands and everything a render of the document's scene
// needs on the interface thread: the process's render settings and their dialog, the "Final
// Render" window, the progress dialog and the render thread. One render runs at a time; when
// the main window closes or the application goes, a running render is stopped and waited for.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "scene/conversion/material_source.h"
#include "scene/settings/render_settings.h"

class QLabel;

namespace app {

class CFinalRenderWnd;
class CMainFrame;
class CQuorvaneDoc;
class CRenderProgressDlg;
class CRenderSettingsDlg;
class RenderJob;

inline constexpr char kNoActiveView[] = "There is no Active View";

class RenderController : public QObject {
    Q_OBJECT
public:
    // Creates the hidden "Final Render" window over frame and installs the two commands.
    RenderController(CMainFrame& frame, CQuorvaneDoc& document);
    ~RenderController() override;

    // "Render...": the settings dialog, then a render when it closes with "Render".
    void render_command();
    // "Quick Render": renders with the settings as they are.
    void quick_render_command();

    scene::RenderSettings& settings() { return settings_; }
    CFinalRenderWnd* final_render_window() const;
    // Made the first time "Render..." runs; null before.
    CRenderSettingsDlg* settings_dialog() const;
    // The progress dialog and the job of the render on now, or null.
    CRenderProgressDlg* progress_dialog() const;
    RenderJob* job() const { return job_; }
    bool rendering() const { return job_ != nullptr; }
    // The picture file of the last render that wrote one; empty before.
    QString last_output_path() const { return last_output_; }

    // Where items find their materials; the default knows none. The source must outlive
    // every render.
    void set_material_source(const scene::MaterialSource* source);
    // Runs on the interface thread before each render (the material editor's commit and
    // conversion).
    void set_before_render(std::function<void()> before) { before_render_ = std::move(before); }
    // The saved document's path, for the picture's name; empty (the default) for none.
    void set_document_path_source(std::function<QString()> source) { document_path_ = std::move(source); }

    // Stops a running render and waits for its thread.
    void stop_and_wait();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The camera name Quick Render renders from; false when the render cannot go on.
    bool settle_camera_name();
    void run_render();
    void report_result(const RenderJob& job, const QString& output);
    bool main_window_is_frame() const;

    CMainFrame& frame_;
    CQuorvaneDoc& document_;
    // The document's record: a scene file keeps the settings its scene was rendered with.
    scene::RenderSettings& settings_;
    QPointer<CFinalRenderWnd> window_;
    QPointer<CRenderSettingsDlg> dialog_;
    QPointer<CRenderProgressDlg> progress_;
    RenderJob* job_ = nullptr;
    QLabel* output_label_ = nullptr;
    scene::NoMaterials no_materials_;
    const scene::MaterialSource* materials_ = &no_materials_;
    std::function<void()> before_render_;
    std::function<QString()> document_path_;
    QSet<QString> written_;
    QString last_output_;
};

}  // namespace app
