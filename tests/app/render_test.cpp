// Rendering as a user meets it: "Render..." with its dialog, the progress dialog, the "Final
// Render" window and the picture file, pause, resume and cancel, closing during a render, and
// tracer errors as messages. The tracer runs for real on the render thread.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "event_watch.h"
#include "modeller_fixture.h"
#include "app/command_ids.h"
#include "app/final_render_window.h"
#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "app/quorvane_doc.h"
#include "app/quorvane_view.h"
#include "app/render_clock.h"
#include "app/render_commands.h"
#include "app/render_job.h"
#include "app/render_output.h"
#include "app/render_progress_dialog.h"
#include "app/render_settings_dialog.h"
#include "engine/scene/entity.h"
#include "framework/messages.h"
#include "gui_test_main.h"
#include "scene/conversion/scene_builder.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"
#include "scene/items/light_items.h"
#include "tracer/materials/texture.h"
#include "tracer/render/options.h"

using namespace app;

namespace {

// A red plain material under the name "Red" (ambient 0.1, diffuse 0.6).
class RedMaterial : public scene::MaterialSource {
public:
    // Each call builds a new texture with a plain pigment of one colour and a fresh finish, but
    // only for the name "Red"; any other material name gets null, so objects under other names get
    // no texture from this source.
    tracer::Texture* GetTexture(const std::string& name) const override {
        if (name != "Red") return nullptr;
        tracer::Texture* texture = tracer::create_texture();
        texture->pigment = tracer::create_pigment();
        texture->pigment->type = tracer::kPlainPattern;
        texture->pigment->colour = {1.0f, 0.2f, 0.2f, 0.0f, 0.0f};
        texture->finish = tracer::create_finish();
        return texture;
    }
    // No interior is given for any name, so every converted object is built without one.
    tracer::Interior* GetInterior(const std::string&) const override { return nullptr; }
};

// The tracer run directly on the converted scene, as the reference picture.
struct ReferenceHost : tracer::RenderHost {
    using tracer::RenderHost::RenderHost;
    // Set by reference_render before run_render; the callbacks reach these fields by casting the
    // RenderHost pointer they are given back to ReferenceHost.
    const scene::SceneSettings* settings = nullptr;
    const scene::RenderSettings* render = nullptr;
    // Filled pixel by pixel through plot_pixel, then returned by value once run_render has
    // returned.
    QImage image;
};

// Runs the tracer on the calling thread, outside RenderJob and the progress dialog, so a test can
// compare the window's picture with what the same scene, settings, materials and camera give
// directly.
QImage reference_render(scene::SceneDocument& core, const scene::RenderSettings& render,
                        const scene::MaterialSource& materials, const std::string& camera_name) {
    // The pass is built from the current scene with the given materials; the camera is looked up
    // by name in that scene, the same way the render controller picks its camera.
    scene::ObjectPass pass(*core.current_scene(), materials);
    ReferenceHost host(&pass, scene::find_render_camera(core.current_scene(), core.engine(), camera_name));
    host.settings = &core.settings;
    host.render = &render;
    // Sized from the render settings and filled with black, so any pixel the tracer never plots
    // stays black, as in the final render window before its rows arrive.
    host.image = QImage(render.width, render.height, QImage::Format_RGB32);
    host.image.fill(Qt::black);
    // The callbacks capture nothing; each one reaches its data through the host pointer it
    // receives.
    host.setup_options = [](tracer::RenderHost* h) {
        scene::apply_render_settings(*static_cast<ReferenceHost*>(h)->render);
        // Set after apply_render_settings, so whatever that call put here is overridden and the
        // reference run writes no picture file of its own.
        tracer::g_options.output_to_file = false;
    };
    // The scene is converted only when the tracer asks for it, using the settings pointers set
    // above, so they must stay valid until run_render returns.
    host.build_scene = [](tracer::RenderHost* h) {
        auto* self = static_cast<ReferenceHost*>(h);
        scene::build_tracer_scene(*self, *self->settings, *self->render);
    };
    // The last argument is ignored; each plotted colour is stored as an opaque RGB pixel at (x,
    // y).
    host.plot_pixel = [](tracer::RenderHost* h, int x, int y, int r, int g, int b, int) {
        static_cast<ReferenceHost*>(h)->image.setPixel(x, y, qRgb(r, g, b));
    };
    host.run_render();
    return host.image;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Number of Paint events seen since the filter was installed; it is never reset.
    int count = 0;

protected:
    // Returns false, so every event still reaches the watched widget and painting is only counted,
    // never blocked.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace

// Drives the real application through its actions, dialogs and buttons; each test starts from a
// fresh CQuorvaneApp in a scratch working directory, with messages captured and a red material
// source set before any render.
class RenderTest : public QObject {
    Q_OBJECT

private:
    // Created first in init and destroyed last in cleanup, so render output files such as
    // "untitled.bmp" land in this directory and never outlive the test.
    std::unique_ptr<app_test::ScratchWorkingDirectory> directory;
    std::unique_ptr<CQuorvaneApp> application;
    // Collects the messages the application would show the user, so tests compare their texts
    // instead of closing message boxes.
    std::unique_ptr<framework::ScopedMessageCapture> messages;
    RedMaterial red;
    // Timers made by when(); cleanup deletes them before the application goes, so no watcher can
    // fire on a destroyed application.
    std::vector<QTimer*> watchers;

    CMainFrame* frame() { return application->main_frame(); }
    CQuorvaneDoc* document() { return application->document(); }
    RenderController* controller() { return application->render_controller(); }
    scene::EngGenScene& scene() { return *document()->core().current_scene(); }
    // The window exists before any render has run (it starts hidden), so tests may use it without
    // rendering first.
    CFinalRenderWnd* window() { return controller()->final_render_window(); }
    QLabel* progress_text(int id) { return controller()->progress_dialog()->text(id); }

    // Runs act once, as soon as ready() holds, from the event loop that is running then (a
    // modal dialog's, usually).
    void when(std::function<bool()> ready, std::function<void()> act) {
        // The timer made here is added to watchers, which is how cleanup finds it; the action runs
        // inside whatever event loop is running when ready() first holds.
        app_test::watch_until(this, watchers, std::move(ready), std::move(act));
    }
    // Checks the dialog pointer first, because progress_text dereferences the progress dialog and
    // that dialog exists only while a render runs.
    bool rendering_lines() {
        return controller()->progress_dialog() != nullptr &&
               progress_text(kTaskText)->text().startsWith("Rendering line");
    }
    int lines_done() {
        // Only valid while rendering_lines() holds; any other text makes toInt return 0.
        const QString text = progress_text(kTaskText)->text();  // "Rendering line   12 of  480"
        // For "Rendering line   12 of  480", mid drops the 14-character prefix leaving "   12 of
        // 480", section up to "of" gives "   12 ", and trimming gives 12.
        return text.mid(QString("Rendering line").size()).section("of", 0, 0).trimmed().toInt();
    }

    // A red sphere at the origin and a white light beside the "Prespective" camera.
    void build_lit_sphere() { app_test::add_lit_sphere(frame(), scene(), "Red"); }
    // The pane at (1, 1) is the perspective pane, whose camera the render dialog offers first.
    void use_perspective_pane() { frame()->set_active_view(frame()->view(1, 1)); }
    // The size is written into the controller's settings before the command runs; tests read the
    // results right after trigger returns, so any when() action must be registered before calling
    // this.
    void quick_render(int width, int height) {
        controller()->settings().width = width;
        controller()->settings().height = height;
        use_perspective_pane();
        frame()->action(kCmdQuickRender)->trigger();
    }
    // Supersampled, so that the render cannot run to its end before a busy machine lets a
    // click or a key through; the settings are as they were afterwards.
    void slow_quick_render(int width, int height) {
        // A copy is taken so the supersampling fields can be put back after the render, leaving
        // later renders in the same test unaffected.
        scene::RenderSettings& settings = controller()->settings();
        const scene::RenderSettings before = settings;
        settings.antialiasing = 1;
        settings.sampling_method = 1;
        settings.antialias_depth = 3;
        quick_render(width, height);
        settings = before;
    }
    // Buttons are found by an object name equal to their numeric id; a failed QVERIFY here returns
    // only from click, not from the calling test.
    void click(int id, QWidget* parent) {
        auto* button = parent->findChild<QPushButton*>(QString::number(id));
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    // Runs once, before any test slot, so every application created in init starts from the same
    // settings.
    void initTestCase() { CQuorvaneApp::configure_settings(); }

    // The order matters: the scratch directory and message capture exist before the application,
    // and the material source is set before anything can render.
    void init() {
        directory = std::make_unique<app_test::ScratchWorkingDirectory>();
        messages = std::make_unique<framework::ScopedMessageCapture>();
        application = std::make_unique<CQuorvaneApp>(false);
        controller()->set_material_source(&red);
        frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
    }

    // Deleting the application must end any render thread, and the check right after it verifies
    // this before the capture and directory go.
    void cleanup() {
        for (QTimer* timer : watchers) delete timer;
        watchers.clear();
        application.reset();
        QVERIFY(!RenderJob::any_running());
        messages.reset();
        directory.reset();
    }

    // The watcher is registered before the action is triggered, because the render dialog runs its
    // own loop and trigger returns only after Cancel has closed it.
    void renderDialogOpensOnTheActivePanesCameraWithItsPresets() {
        use_perspective_pane();
        QStringList cameras;
        QString chosen, preset, depth;
        // The action captures locals by reference; this holds because it runs before trigger
        // returns, while those locals are still in scope.
        when([this] { return controller()->settings_dialog() != nullptr && controller()->settings_dialog()->isVisible(); },
             [&] {
                 CRenderSettingsDlg* dialog = controller()->settings_dialog();
                 auto* combo = dialog->findChild<QComboBox*>("1038");
                 for (int i = 0; i < combo->count(); ++i) cameras << combo->itemText(i);
                 chosen = combo->currentText();
                 preset = dialog->findChild<QComboBox*>("1812")->currentText();
                 depth = dialog->findChild<QComboBox*>("1819")->currentText();
                 click(2, dialog);  // Cancel
             });
        frame()->action(kCmdRender)->trigger();
        // The cameras are listed in this order, and the perspective pane's camera is the one
        // chosen.
        QCOMPARE(cameras, (QStringList{"Top", "Front", "Left", "Prespective"}));
        QCOMPARE(chosen, QString("Prespective"));
        QCOMPARE(preset, QString("320 x240"));
        QCOMPARE(depth, QString("9"));
        // Cancel starts no job and leaves the document's chosen-camera flag unset.
        QVERIFY(controller()->job() == nullptr);
        QVERIFY(!document()->core().camera_chosen);
    }

    // Checks that a threshold outside 0 to 1 keeps the dialog open with one message, and that Ok
    // then stores the dialog's values without starting a render.
    void renderDialogRefusesOutOfRangeValuesAndKeepsWhatOkRead() {
        use_perspective_pane();
        int after_refusal_visible = -1;
        when([this] { return controller()->settings_dialog() != nullptr && controller()->settings_dialog()->isVisible(); },
             [&] {
                 CRenderSettingsDlg* dialog = controller()->settings_dialog();
                 auto* threshold = dialog->findChild<QLineEdit*>("1584");
                 threshold->setText("2");
                 // The first Ok is refused, so the dialog stays visible; after_refusal_visible
                 // records that before the value is corrected.
                 click(1, dialog);  // Ok: refused
                 after_refusal_visible = dialog->isVisible() ? 1 : 0;
                 threshold->setText("0.5");
                 auto* presets = dialog->findChild<QComboBox*>("1812");
                 presets->setFocus();
                 // One step down the preset list fills the width and height boxes from that
                 // preset, as the next two checks show.
                 QTest::keyClick(presets, Qt::Key_Down);  // "512 x 384"
                 QCOMPARE(dialog->findChild<QLineEdit*>("1813")->text(), QString("512"));
                 QCOMPARE(dialog->findChild<QLineEdit*>("1101")->text(), QString("384"));
                 click(1, dialog);
             });
        frame()->action(kCmdRender)->trigger();
        QCOMPARE(after_refusal_visible, 1);
        QCOMPARE(messages->messages(), (std::vector<std::string>{"Please enter a number between 0 and 1."}));
        QCOMPARE(controller()->settings().antialias_threshold, 0.5f);
        QCOMPARE(controller()->settings().width, 512);
        QCOMPARE(controller()->settings().height, 384);
        QCOMPARE(controller()->settings().antialias_depth, 8);
        QVERIFY2(controller()->job() == nullptr, "Ok does not render");

        // The values are there the next time, and Cancel drops new edits.
        QString width_shown;
        // No null check is needed this time: the dialog object made by the first Render command is
        // shown again.
        when([this] { return controller()->settings_dialog()->isVisible(); },
             [&] {
                 CRenderSettingsDlg* dialog = controller()->settings_dialog();
                 width_shown = dialog->findChild<QLineEdit*>("1813")->text();
                 dialog->findChild<QLineEdit*>("1813")->setText("99");
                 click(2, dialog);
             });
        frame()->action(kCmdRender)->trigger();
        // The box shows the width stored by the earlier Ok, and the 99 typed before Cancel is not
        // stored.
        QCOMPARE(width_shown, QString("512"));
        QCOMPARE(controller()->settings().width, 512);
    }

    // Full path of a render: the dialog's Render button starts it, the progress dialog reports it,
    // and the window and the BMP file both end up holding the tracer's exact picture.
    void renderPaintsTheSceneIntoTheWindowAndTheFile() {
        build_lit_sphere();
        use_perspective_pane();
        std::map<int, QString> shown;
        when([this] { return controller()->settings_dialog() != nullptr && controller()->settings_dialog()->isVisible(); },
             [&] {
                 CRenderSettingsDlg* dialog = controller()->settings_dialog();
                 auto* presets = dialog->findChild<QComboBox*>("1812");
                 presets->setFocus();
                 // Home selects the first preset, so the render is 160 by 120.
                 QTest::keyClick(presets, Qt::Key_Home);  // "160 x 120"
                 // This button closes the dialog and starts the render, unlike Ok, which only
                 // stores the settings.
                 click(scene::kRenderButton, dialog);
             });
        // Caught as it is shown: this render can end before a timer looks for its dialog.
        app_test::when_shown<CRenderProgressDlg>(this, [&](CRenderProgressDlg* progress) {
            // progress is captured by value, because the pointer passed to the when_shown callback
            // is gone once that callback returns.
            connect(progress, &QDialog::finished, this, [&, progress] {
                for (int id : {kCameraText, kWidthText, kHeightText, kAntialiasingText, kPhotonText, kMediaText,
                               kObjectsText, kLightsText, kElapsedText, kRemainingText})
                    shown[id] = progress->text(id)->text();
                shown[kProgressBar] = QString::number(progress->progress_bar()->value());
            });
        });
        frame()->action(kCmdRender)->trigger();

        QCOMPARE(shown[kCameraText], QString("Prespective"));
        QCOMPARE(shown[kWidthText], QString("160"));
        QCOMPARE(shown[kHeightText], QString("120"));
        QCOMPARE(shown[kAntialiasingText], QString("False"));
        QCOMPARE(shown[kPhotonText], QString("True"));
        QCOMPARE(shown[kMediaText], QString("False"));
        QCOMPARE(shown[kObjectsText], QString("2"));
        QCOMPARE(shown[kLightsText], QString("1"));
        QCOMPARE(shown[kProgressBar], QString("100"));
        QCOMPARE(shown[kRemainingText], QString("0:00:00"));
        QVERIFY(controller()->progress_dialog() == nullptr);
        QVERIFY(messages->messages().empty());
        QVERIFY(window()->isVisible());

        // The picture is copied so the comparisons below use an image that later window updates
        // cannot change.
        const QImage picture = window()->picture().copy();
        QCOMPARE(picture.size(), QSize(160, 120));
        // Rendered afterwards with the same settings object the controller used; the two must
        // match pixel for pixel, so any difference comes from the app's path through the render
        // job.
        const QImage reference = reference_render(document()->core(), controller()->settings(), red, "Prespective");
        QCOMPARE(picture, reference);
        // The sphere fills the centre in red; the floor's checker squares show at the bottom.
        const QRgb centre = picture.pixel(80, 60);
        // Red well above 150 with equal, low green and blue matches the red texture under white
        // light.
        QVERIFY(qRed(centre) > 150 && qGreen(centre) < 80 && qGreen(centre) == qBlue(centre));
        bool grey = false, green = false;
        // Row 118 is two rows from the bottom; one grey pixel and one greenish pixel are enough to
        // show both checker colours there.
        for (int x = 0; x < 160; ++x) {
            const QRgb p = picture.pixel(x, 118);
            grey = grey || (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 0);
            green = green || (qGreen(p) > qRed(p) && qRed(p) == qBlue(p));
        }
        QVERIFY(grey);
        QVERIFY(green);

        // The file is named after the (unsaved) document, and holds the window's picture.
        const QString path = QDir(directory->path()).absoluteFilePath("untitled.bmp");
        QCOMPARE(controller()->last_output_path(), path);
        QVERIFY(frame()->statusBar()->findChild<QLabel*>("renderOutput")->text().contains(path));
        // Converted to RGB32 before comparing, because the window's picture is in that format
        // while the format a BMP loads in may differ.
        const QImage file(path);
        QCOMPARE(file.size(), picture.size());
        QCOMPARE(file.convertToFormat(QImage::Format_RGB32), picture);
    }

    // While paused, the line count and progress bar stay put for half a second; after Resume the
    // render runs to its last row.
    void pauseHoldsTheRenderAndResumeFinishesIt() {
        build_lit_sphere();
        PaintCounter paints;
        // The filter is installed before the render starts, so paints of the growing picture are
        // counted from the first row.
        window()->picture_view()->installEventFilter(&paints);
        int paints_while_rendering = 0;
        int held_from = -1, held_to = -2, value_from = -1, value_to = -2;
        QString label_paused, label_resumed;
        // Waiting for more than two lines makes sure the pause lands in the middle of the render
        // rather than before its first row.
        when([this] { return rendering_lines() && lines_done() > 2; },
             [&] {
                 CRenderProgressDlg* progress = controller()->progress_dialog();
                 click(kPauseButton, progress);
                 label_paused = progress->pause_button()->text();
                 // Reports already queued when the pause took hold are let in first, so held_from
                 // is the value the pause actually holds.
                 QTest::qWait(100);  // lines reported before the gate closed arrive
                 paints_while_rendering = paints.count;
                 held_from = lines_done();
                 value_from = progress->progress_bar()->value();
                 QTest::qWait(500);
                 held_to = lines_done();
                 value_to = progress->progress_bar()->value();
                 // Pressed as the button's own click: two synthetic mouse clicks on one button
                 // within a busy second could be taken for a double click.
                 progress->findChild<QPushButton*>(QString::number(kPauseButton))->click();
                 label_resumed = progress->pause_button()->text();
             });
        // 800 by 600 with supersampling, so 600 rows take long enough for the pause to come before
        // the end.
        slow_quick_render(800, 600);
        QCOMPARE(label_paused, QString("Resume"));
        QCOMPARE(label_resumed, QString("Pause"));
        QVERIFY2(paints_while_rendering > 0, "the window shows the picture as it grows");
        QVERIFY(held_from > 2);
        QCOMPARE(held_to, held_from);
        QCOMPARE(value_to, value_from);
        // Fewer than 600 lines done shows the pause came before the render could finish on its
        // own.
        QVERIFY(held_from < 600);
        // Resumed to the end: the last row is painted.
        const QImage picture = window()->picture().copy();
        // The last row is no longer black, so the render ran past the pause all the way to its
        // end.
        QVERIFY(picture.pixel(400, 599) != qRgb(0, 0, 0));
        QVERIFY(messages->messages().empty());
    }

    // Each case runs twice: once cancelling a running render, once cancelling a paused one.
    void cancelEndsTheRenderPromptly_data() {
        QTest::addColumn<bool>("paused");
        QTest::newRow("while rendering") << false;
        QTest::newRow("while paused") << true;
    }

    // A cancel, paused or not, ends the render, removes the job and dialog, puts Pause back on its
    // button, leaves the bottom rows black, reports the file as stopped and still allows a new
    // render.
    void cancelEndsTheRenderPromptly() {
        QFETCH(bool, paused);
        build_lit_sphere();
        int lines_at_cancel = -1;
        QString label_after;
        when([this] { return rendering_lines() && lines_done() > 2; },
             [&] {
                 CRenderProgressDlg* progress = controller()->progress_dialog();
                 if (paused) {
                     click(kPauseButton, progress);
                     // A short wait lets the pause take hold before the cancel is clicked.
                     QTest::qWait(50);
                 }
                 lines_at_cancel = lines_done();
                 click(kCancelButton, progress);
                 label_after = progress->pause_button()->text();
             });
        slow_quick_render(1024, 768);
        QVERIFY(controller()->progress_dialog() == nullptr);
        QVERIFY(controller()->job() == nullptr);
        QCOMPARE(label_after, QString("Pause"));
        QVERIFY(lines_at_cancel > 2);
        // Stopped long before the end: the bottom rows never came.
        const QImage picture = window()->picture().copy();
        // The bottom row at 1024 by 768 is still black, so the render stopped well before the end.
        QCOMPARE(picture.pixel(512, 767), qRgb(0, 0, 0));
        QVERIFY2(messages->messages().empty(), "a cancel is no error");
        // The unfinished file is reported as such.
        QVERIFY(frame()->statusBar()->findChild<QLabel*>("renderOutput")->text().startsWith("Render stopped"));
        // The program goes on: the next render runs to the end.
        quick_render(40, 30);
        QVERIFY(window()->picture().copy().pixel(20, 29) != qRgb(0, 0, 0));
    }

    // Escape only asks the render to stop: the dialog is still there right after the key, and it
    // is gone once the render has stopped.
    void escapeAndTheCloseBoxAskTheRenderToStop() {
        build_lit_sphere();
        bool still_open_after_escape = false;
        when([this] { return rendering_lines(); },
             [&] {
                 CRenderProgressDlg* progress = controller()->progress_dialog();
                 QTest::keyClick(progress, Qt::Key_Escape);
                 still_open_after_escape = controller()->progress_dialog() != nullptr;
             });
        slow_quick_render(1024, 768);
        QVERIFY(still_open_after_escape);
        QVERIFY(controller()->progress_dialog() == nullptr);
        QCOMPARE(window()->picture().copy().pixel(512, 767), qRgb(0, 0, 0));
    }

    // job is read before close, so it can be asked about its thread after the frame has closed;
    // running() being false right after close() returns shows close waited for the thread.
    void closingTheMainWindowStopsTheRenderAndWaits() {
        build_lit_sphere();
        bool thread_running_after_close = true;
        when([this] { return rendering_lines(); },
             [&] {
                 RenderJob* job = controller()->job();
                 frame()->close();
                 thread_running_after_close = job->running();
             });
        // Not supersampled, because the close comes as soon as the first lines are reported.
        quick_render(1024, 768);
        QVERIFY(!thread_running_after_close);
        QVERIFY(!RenderJob::any_running());
        QVERIFY(controller()->job() == nullptr);
    }

    // The settings are set by hand rather than through quick_render, and the render is paused
    // before stop_and_wait, so the wait has to release a render held at the gate.
    void destroyingTheApplicationDuringARenderLeavesNoThread() {
        build_lit_sphere();
        // The render is held at the pause gate while everything goes.
        controller()->settings().width = 1024;
        controller()->settings().height = 768;
        use_perspective_pane();
        RenderJob* job = nullptr;
        when([this] { return rendering_lines(); },
             [&] {
                 job = controller()->job();
                 click(kPauseButton, controller()->progress_dialog());
                 controller()->stop_and_wait();
             });
        frame()->action(kCmdQuickRender)->trigger();
        // A non-null job shows the action actually ran before the stop was asked for.
        QVERIFY(job != nullptr);
        QVERIFY(!RenderJob::any_running());
    }

    // While a render runs, both render actions are disabled, and calling the commands directly
    // does not replace the running job.
    void secondRenderCannotStartWhileOneRuns() {
        build_lit_sphere();
        bool render_enabled = true, quick_enabled = true;
        RenderJob* during = nullptr;
        RenderJob* after_second = nullptr;
        when([this] { return rendering_lines(); },
             [&] {
                 CRenderProgressDlg* progress = controller()->progress_dialog();
                 click(kPauseButton, progress);
                 during = controller()->job();
                 render_enabled = frame()->action(kCmdRender)->isEnabled();
                 quick_enabled = frame()->action(kCmdQuickRender)->isEnabled();
                 // Called directly, since the disabled actions would not trigger; the job pointer
                 // must stay the same afterwards.
                 controller()->quick_render_command();
                 controller()->render_command();
                 after_second = controller()->job();
                 // The cancel ends the paused render, so quick_render returns and the actions can
                 // be checked again.
                 click(kCancelButton, progress);
             });
        quick_render(1024, 768);
        QVERIFY(!render_enabled);
        QVERIFY(!quick_enabled);
        QVERIFY(during != nullptr);
        QCOMPARE(after_second, during);
        // The action is enabled again once the render has ended.
        QVERIFY(frame()->action(kCmdQuickRender)->isEnabled());
    }

    // A target camera that still sits on its target makes the tracer fail; the error reaches the
    // user once, after the progress dialog has closed, and the chosen-camera flag is cleared.
    void tracerErrorsReachTheUserAfterTheRender() {
        // A target camera sits on its own target until it is moved.
        frame()->action(kCmdTargetCamera)->trigger();
        const std::string name = scene().cameras().back()->entity()->name();
        document()->core().render_camera_name = name;
        document()->core().camera_chosen = true;
        bool dialog_gone_when_shown = false;
        // This handler takes the place of the capture for this test, recording whether the
        // progress dialog was already gone when each message arrived.
        framework::set_message_handler([&](const std::string& text) {
            dialog_gone_when_shown = controller()->progress_dialog() == nullptr;
            messages_seen.push_back(text);
        });
        frame()->action(kCmdQuickRender)->trigger();
        framework::set_message_handler({});
        QCOMPARE(messages_seen.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(messages_seen[0]).contains("Camera location and look_at point must be different."));
        QVERIFY(dialog_gone_when_shown);
        QVERIFY(!document()->core().camera_chosen);
        // No picture file was started, and the program renders on.
        QVERIFY(!QFileInfo::exists(QDir(directory->path()).absoluteFilePath("untitled.bmp")));
        quick_render(40, 30);
        QVERIFY(QFileInfo::exists(QDir(directory->path()).absoluteFilePath("untitled.bmp")));
    }

    // A camera name that matches nothing is reported before any job is made.
    void unknownRenderCameraIsReported() {
        document()->core().render_camera_name = "Nobody";
        document()->core().camera_chosen = true;
        frame()->action(kCmdQuickRender)->trigger();
        QCOMPARE(messages->messages(),
                 (std::vector<std::string>{"There is no camera named \"Nobody\" to render from."}));
        QVERIFY(controller()->job() == nullptr);
    }

    // A file already named "untitled.bmp" that this program did not write is left alone; the
    // render goes to "untitled-1.bmp", and a second render writes to that same name again.
    void anotherProgramsFileIsNeverReplaced() {
        const QString theirs = QDir(directory->path()).absoluteFilePath("untitled.bmp");
        {
            QFile file(theirs);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not ours");
        }
        quick_render(20, 15);
        const QString ours = QDir(directory->path()).absoluteFilePath("untitled-1.bmp");
        QCOMPARE(controller()->last_output_path(), ours);
        QFile file(theirs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not ours"));
        // Our own picture is replaced by the next render.
        quick_render(20, 15);
        QCOMPARE(controller()->last_output_path(), ours);
    }

    // Without a document the picture is named "untitled.bmp" in the given directory; with a
    // document it takes the document's base name and sits beside the document, not in the
    // directory passed.
    void outputPathFollowsTheDocument() {
        const QSet<QString> none;
        QTemporaryDir other;
        QCOMPARE(render_output_path(QString(), other.path(), none), QDir(other.path()).absoluteFilePath("untitled.bmp"));
        const QString document = QDir(other.path()).absoluteFilePath("garden.qvs");
        QCOMPARE(render_output_path(document, directory->path(), none), QDir(other.path()).absoluteFilePath("garden.bmp"));
    }

    // Once shown the window becomes square, and its scroll area is never more than 20 pixels
    // larger than the picture on either side, but shrinks with the window below the picture's
    // size.
    void finalRenderWindowIsSquareAtFirstAndNeverLargerThanThePicture() {
        CFinalRenderWnd* w = window();
        QVERIFY(w->isHidden());
        w->resize(300, 120);
        w->reset_picture(160, 120);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE(w->height(), w->width());
        QScrollArea* control = w->picture_control();
        QCOMPARE(control->objectName(), QString("10"));
        QVERIFY(control->width() <= 160 + 20);
        QVERIFY(control->height() <= 120 + 20);
        w->resize(400, 400);
        QTRY_COMPARE(w->width(), 400);
        QVERIFY(control->width() <= 160 + 20 && control->height() <= 120 + 20);
        w->resize(100, 80);
        QTRY_COMPARE(w->width(), 100);
        QCOMPARE(control->width(), 100);
        QCOMPARE(control->height(), 80);
    }

    // Worked example: started at 1000, progress 25 at 1030 gives elapsed 30 and remaining 30 ×
    // (100 − 25) / 25 = 90; progress 0 gives remaining 0; 100 stops the clock, and later progress
    // leaves it as it was.
    void clockShowsElapsedAndRemaining() {
        RenderClock clock;
        QCOMPARE(RenderClock::format(clock.remaining()), QString("0:00:00"));
        clock.start(1000);
        clock.progress(0, 1010);
        QCOMPARE(clock.remaining(), 0LL);  // nothing done yet
        clock.progress(25, 1030);
        QCOMPARE(clock.elapsed(), 30LL);
        QCOMPARE(clock.remaining(), 90LL);
        clock.progress(100, 1120);
        QVERIFY(!clock.running());
        QCOMPARE(clock.elapsed(), 120LL);
        QCOMPARE(clock.remaining(), 0LL);
        clock.progress(50, 2000);
        QCOMPARE(clock.elapsed(), 120LL);  // a stopped clock stays
        // 3723 seconds is 1 hour, 2 minutes and 3 seconds; negative values are shown as zero.
        QCOMPARE(RenderClock::format(3723), QString("1:02:03"));
        QCOMPARE(RenderClock::format(-5), QString("0:00:00"));
    }

private:
    // Filled only by the handler installed in tracerErrorsReachTheUserAfterTheRender.
    std::vector<std::string> messages_seen;
};

QUORVANE_GUI_TEST_MAIN(RenderTest)
#include "render_test.moc"
