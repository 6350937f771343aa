/*
 * Wires the main frame's Render and Quick Render commands to a render job. render_command fills
 * the settings with the four panes' camera names and shows the settings dialog, then goes on to
 * quick_render_command, which checks that the tracer is free, settles the camera name and calls
 * run_render. run_render gathers a RenderRequest, runs the job inside a modal progress dialog,
 * waits for its thread and reports the written picture. job_ points at the stack-held job only
 * while run_render is inside it, so rendering() and stop_and_wait see a job only then.
 */
#include "app/render_commands.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

#include "app/command_ids.h"
#include "app/final_render_window.h"
#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "app/quorvane_doc.h"
#include "app/quorvane_view.h"
#include "app/render_job.h"
#include "app/render_output.h"
#include "app/render_progress_dialog.h"
#include "app/render_settings_dialog.h"
#include "engine/view/camera.h"
#include "framework/messages.h"
#include "scene/conversion/scene_builder.h"
#include "scene/document.h"
#include "scene/gen_scene.h"

namespace app {

namespace {

QString true_false(bool value) { return value ? "True" : "False"; }

// The name of the camera a pane shows now.
std::string pane_camera_name(const CQuorvaneView* view) {
    // A null pane gives an empty name. A pane whose window has a bound camera gives that camera's
    // name. Any other pane gives the name it was created with.
    if (view == nullptr) return {};
    if (const CRenderWnd* window = view->render_window())
        if (const engine::KCamera* camera = window->camera()) return camera->name();
    return view->camera_name().toStdString();
}

}  // namespace

RenderController::RenderController(CMainFrame& frame, CQuorvaneDoc& document)
    : frame_(frame), document_(document), settings_(document.core().render_settings) {
    window_ = new CFinalRenderWnd(&frame);
    window_->hide();
    output_label_ = new QLabel(&frame);
    output_label_->setObjectName("renderOutput");
    frame.statusBar()->addPermanentWidget(output_label_);
    // The handlers capture this, so the controller must outlive any later run of these commands by
    // the frame.
    frame.set_command_handler(kCmdRender, [this] { render_command(); });
    frame.set_command_handler(kCmdQuickRender, [this] { quick_render_command(); });
    // This filter is how eventFilter sees the frame's Close event; the destructor removes it
    // before stopping the render.
    frame.installEventFilter(this);
}

RenderController::~RenderController() {
    frame_.removeEventFilter(this);
    stop_and_wait();
}

CFinalRenderWnd* RenderController::final_render_window() const { return window_; }
CRenderSettingsDlg* RenderController::settings_dialog() const { return dialog_; }
CRenderProgressDlg* RenderController::progress_dialog() const { return progress_; }

void RenderController::set_material_source(const scene::MaterialSource* source) {
    // Passing null brings back the built-in source that knows no materials, so materials_ is never
    // null.
    materials_ = source != nullptr ? source : &no_materials_;
}

bool RenderController::main_window_is_frame() const { return CQuorvaneApp::main_window() == &frame_; }

void RenderController::render_command() {
    if (rendering()) return;
    // The list is cleared before the checks, so an early return leaves it empty rather than stale.
    settings_.camera_names.clear();
    if (!main_window_is_frame()) {
        framework::show_message(scene::kNotMainFrame);
        return;
    }
    if (frame_.active_view() == nullptr) {
        framework::show_message(kNoActiveView);
        return;
    }
    // Rows first, then columns: the list holds the panes in the order (0,0), (0,1), (1,0), (1,1).
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            settings_.camera_names.push_back(pane_camera_name(frame_.view(row, column)));
    settings_.chosen_camera = pane_camera_name(frame_.active_view());

    if (dialog_ == nullptr) dialog_ = new CRenderSettingsDlg(settings_, &frame_);
    // Any other dialog result ends the command here, and no render runs.
    if (dialog_->exec() != kRenderResult) return;
    scene::SceneDocument& core = document_.core();
    core.render_camera_name = settings_.chosen_camera;
    // camera_chosen makes settle_camera_name keep this name instead of taking the active pane's;
    // run_render clears it again.
    core.camera_chosen = true;
    quick_render_command();
}

bool RenderController::settle_camera_name() {
    scene::SceneDocument& core = document_.core();
    // A camera chosen through Render... is kept. Otherwise Quick Render takes the active pane's
    // camera, and only a missing active view returns false.
    if (core.camera_chosen) return true;
    if (!main_window_is_frame()) {
        framework::show_message(scene::kNotMainFrame);
        return true;
    }
    if (frame_.active_view() == nullptr) {
        framework::show_message(kNoActiveView);
        return false;
    }
    core.render_camera_name = pane_camera_name(frame_.active_view());
    return true;
}

void RenderController::quick_render_command() {
    if (rendering()) return;
    // A running material preview gets a message; any other holder of the tracer is turned away
    // silently by the any_running check below.
    if (tracer_user() == TracerUser::material_preview) {
        framework::show_message(tracer_busy_message(TracerUser::material_preview));
        return;
    }
    if (RenderJob::any_running()) return;
    if (!settle_camera_name()) return;
    // The hook runs after the camera is settled and before run_render copies the settings into the
    // request.
    if (before_render_) before_render_();
    run_render();
}

void RenderController::run_render() {
    scene::SceneDocument& core = document_.core();
    scene::EngGenScene* current = core.current_scene();
    scene::EngGenCamera* camera = scene::find_render_camera(current, core.engine(), core.render_camera_name);
    // The flag is cleared before the camera lookup, so the next Quick Render takes the active
    // pane's camera again even if this render fails.
    core.camera_chosen = false;
    if (camera == nullptr) {
        framework::show_message("There is no camera named \"" + core.render_camera_name + "\" to render from.");
        return;
    }

    RenderRequest request;
    request.scene = current;
    request.camera = camera;
    request.settings = core.settings;
    request.render = settings_;
    request.materials = materials_;
    request.picture = &window_->picture();
    const QString document_path = document_path_ ? document_path_() : QString();
    // render_output_path gets the document's path, the working directory and the set of pictures
    // already written.
    const QString output = render_output_path(document_path, QDir::currentPath(), written_);
    request.output_path = output.toStdString();
    // The render thread reads the scene only: every cached matrix is brought up to date here.
    if (current != nullptr) scene::prepare_scene_for_render(*current);
    window_->reset_picture(settings_.width, settings_.height);

    ProgressStrings strings;
    strings.camera = QString::fromStdString(core.render_camera_name);
    strings.width = QString::asprintf("%d", settings_.width);
    strings.height = QString::asprintf("%d", settings_.height);
    strings.antialiasing = true_false(settings_.antialiasing != 0);
    strings.media = true_false(core.settings.media.enabled != 0);
    strings.photons = true_false(core.settings.photons.use_photon_mapping != 0);
    // Every scene item counts as an object, lights included: 3 meshes and 2 lights give objects 5
    // and lights 2.
    int objects = 0, lights = 0;
    if (current != nullptr)
        for (const auto& item : current->items()) {
            ++objects;
            if (item->is_light()) ++lights;
        }
    strings.objects = QString::asprintf("%d", objects);
    strings.lights = QString::asprintf("%d", lights);

    // The job lives in this stack frame; job_ points at it only until it has been waited for
    // below.
    RenderJob job(std::move(request));
    job_ = &job;
    // Both commands stay disabled while the modal progress dialog runs, and are enabled again only
    // after the thread has been joined.
    for (int id : {int(kCmdRender), int(kCmdQuickRender)}) frame_.action(id)->setEnabled(false);
    {
        // The inner scope destroys the progress dialog before the wait; progress_ is set to null
        // before then, so it never points at a dead dialog.
        CRenderProgressDlg progress(job, strings, window_, &frame_);
        progress_ = &progress;
        progress.exec();
        progress_ = nullptr;
    }
    // The join happens here, before job leaves scope and before the report reads the job's
    // results.
    job.wait();
    job_ = nullptr;
    for (int id : {int(kCmdRender), int(kCmdQuickRender)}) frame_.action(id)->setEnabled(true);
    report_result(job, output);
}

void RenderController::report_result(const RenderJob& job, const QString& output) {
    // Only a picture file that exists is reported. A stopped render that still wrote one is
    // reported as unfinished.
    if (QFileInfo::exists(output)) {
        written_.insert(output);
        last_output_ = output;
        const QString text = job.aborted() ? QString("Render stopped; unfinished picture: %1").arg(output)
                                           : QString("Picture saved: %1").arg(output);
        output_label_->setText(text);
        frame_.statusBar()->showMessage(text);
    }
    const QString error = job.error_text();
    // A tracer error is shown whether or not a picture was written.
    if (!error.isEmpty()) framework::show_message(error.toStdString());
}

void RenderController::stop_and_wait() {
    // Outside run_render there is no job and nothing to do. Otherwise the job is asked to stop and
    // its thread is joined on this thread.
    if (job_ == nullptr) return;
    job_->request_stop();
    job_->wait();
}

bool RenderController::eventFilter(QObject* watched, QEvent* event) {
    // Closing the main window stops the render and waits for its thread: nothing of the scene
    // may go while the render still reads it.
    if (watched == &frame_ && event->type() == QEvent::Close) stop_and_wait();
    return QObject::eventFilter(watched, event);
}

}  // namespace app
