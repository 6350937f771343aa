/*
 * Connects the three File > Import commands to the main frame's command handlers. Each handler
 * asks for a path through the file chooser, returns at once if no path comes back, and shows the
 * wait cursor while the scene import runs. The mesh import also reports progress in a window-modal
 * dialog that can cancel it. Each import goes through the optional recorder when one is given;
 * otherwise it runs directly.
 */
#include "app/import_commands.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "framework/file_chooser.h"
#include "io/mesh_file_reader.h"
#include "scene/imports.h"

namespace app {

namespace {

// A busy cursor while it lives.
class BusyCursor {
public:
    // The override cursor is pushed in the constructor and popped in the destructor, so it is
    // restored on every way out of the import, exceptions included. Copying is deleted so the push
    // is never popped twice.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

void import_3ds_file(scene::SceneDocument& document) {
    framework::FileChooserRequest request;
    request.filter = "AutoDesk 3D Studio Files|*.3ds";
    const auto path = framework::choose_file(request);
    if (!path) return;
    BusyCursor busy;
    scene::import_3ds(document, *path);
}

void import_ifs_file(scene::SceneDocument& document) {
    framework::FileChooserRequest request;
    request.filter = "IFS Files (*.IFS)|*.IFS";
    request.default_extension = "IFS";
    request.initial_name = "*.ifs";
    const auto path = framework::choose_file(request);
    if (!path) return;
    BusyCursor busy;
    scene::import_ifs(document, *path);
}

void import_mesh(CMainFrame& frame, scene::SceneDocument& document) {
    framework::FileChooserRequest request;
    // Filters are "label|pattern" pairs joined by '|'.
    request.filter = "Mesh Files|" + io::mesh_file_patterns() + "|All Files|*";
    const auto path = framework::choose_file(request);
    if (!path) return;
    BusyCursor busy;
    // Shown only when the import runs longer than half a second.
    QProgressDialog progress(
        QString("Importing %1...").arg(QFileInfo(QString::fromStdString(*path)).fileName()),
        "Cancel", 0, 100, &frame);
    progress.setObjectName("importProgress");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setValue(0);
    // The fraction is scaled by 99 so the value stays below the dialog's maximum of 100; 0.5
    // becomes 49. The callback returns false once Cancel has been pressed.
    scene::import_mesh_file(document, *path, [&progress](float fraction) {
        progress.setValue(int(fraction * 99.0f));
        return !progress.wasCanceled();
    });
    // Because autoClose is off, reset is what hides the dialog.
    progress.reset();
}

}  // namespace

void install_import_commands(CMainFrame& frame, scene::SceneDocument& document,
                             ImportRecorder recorder) {
    // The handlers keep raw pointers, so the document and the frame must outlive them.
    scene::SceneDocument* core = &document;
    CMainFrame* window = &frame;
    // With a recorder, the import and its name are handed over; without one, the import runs
    // straight away.
    auto run = [recorder](const QString& what, std::function<void()> import) {
        if (recorder)
            recorder(what, std::move(import));
        else
            import();
    };
    frame.set_command_handler(kCmdImport3ds, [core, run] {
        run("Import 3DS File", [core] { import_3ds_file(*core); });
    });
    frame.set_command_handler(kCmdImportIfs, [core, run] {
        run("Import IFS File", [core] { import_ifs_file(*core); });
    });
    frame.set_command_handler(kCmdImportMesh, [window, core, run] {
        run("Import Mesh File", [window, core] { import_mesh(*window, *core); });
    });
}

}  // namespace app
