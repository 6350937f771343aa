// Quorvane: the scene modeller.

#include <QApplication>
#include <QCommandLineParser>
#include <QSurfaceFormat>
#include <QTimer>

#include "app/file_dialog.h"
#include "app/gl_driver.h"
#include "app/main_frame.h"
#include "app/material_picker_dialog.h"
#include "app/message_box.h"
#include "app/quorvane_app.h"
#include "app/scene_file_commands.h"

int main(int argc, char** argv) {
    // The panes draw with the fixed-function pipeline: ask for a compatibility context.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Quorvane, the scene modeller");
    parser.addHelpOption();
    parser.addPositionalArgument("scene", "A scene file (.qvs) to open.", "[scene]");
    parser.process(application);
    app::CQuorvaneApp::configure_settings();
    app::install_message_boxes();
    app::install_file_dialogs();
    app::CQuorvaneApp quorvane(qEnvironmentVariableIsEmpty("QUORVANE_NO_SPLASH"));
    app::install_material_chooser(quorvane.main_frame());
    quorvane.main_frame()->show();
    // A scene named on the command line (or by the desktop's file manager) opens as File > Open
    // would, once the window is up, so that a refused file is reported over it.
    if (!parser.positionalArguments().isEmpty()) {
        const QString path = parser.positionalArguments().first();
        QTimer::singleShot(0, &application, [&quorvane, path] { quorvane.file_commands()->open_path(path); });
    }
    // QUORVANE_SCREENSHOT=file.png saves a picture of the window once it has settled, then quits.
    const QString screenshot = qEnvironmentVariable("QUORVANE_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &application, [&] {
            quorvane.main_frame()->grab().save(screenshot);
            application.quit();
        });
    }
    const int result = application.exec();
    app::keep_gl_driver_loaded();
    return result;
}
