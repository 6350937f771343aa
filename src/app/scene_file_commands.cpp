/*
 * Implements the main frame's file commands: new, open, save, save as, and import and export of
 * material libraries. The constructor registers a handler per command id plus a close guard, so
 * new, open, a recent file and closing the frame all ask may_discard first. path_, the modified
 * flag and the title change together in set_path after a successful new, read or save. Material
 * changes are announced through a shared listener that undo and redo of an import also call.
 */
#include "app/scene_file_commands.h"

#include <QFileInfo>

#include "app/command_ids.h"
#include "app/document_commands.h"
#include "app/main_frame.h"
#include "app/quorvane_doc.h"
#include "framework/file_chooser.h"
#include "framework/messages.h"
#include "materials/material_library.h"
#include "scene/scene_file.h"

namespace app {

namespace {

framework::FileChooserRequest scene_request(framework::FileChooserMode mode, const QString& initial) {
    framework::FileChooserRequest request;
    request.mode = mode;
    request.filter = std::string(scene::kSceneFileFilter) + "|*.qvs";
    request.default_extension = scene::kSceneFileExtension;
    // An empty initial name shows *.qvs in the chooser; save as starts from the current path.
    request.initial_name = initial.isEmpty() ? "*.qvs" : initial.toStdString();
    request.title = mode == framework::FileChooserMode::open ? "Open" : "Save As";
    return request;
}

}  // namespace

framework::FileChooserRequest material_library_request(framework::FileChooserMode mode, const std::string& title) {
    framework::FileChooserRequest request;
    request.mode = mode;
    request.filter = "Material Library Files (*.mtl)|*.mtl|All Files (*.*)|*.*";
    request.default_extension = "mtl";
    request.initial_name = "*.mtl";
    request.title = title;
    return request;
}

SceneFileCommands::SceneFileCommands(CMainFrame& frame, CQuorvaneDoc& document,
                                     std::function<void(const QString&)> add_recent)
    : frame_(frame), document_(document), add_recent_(std::move(add_recent)) {
    frame_.set_command_handler(kCmdFileNew, [this] { new_scene(); });
    frame_.set_command_handler(kCmdFileOpen, [this] { open(); });
    frame_.set_command_handler(kCmdFileSave, [this] { save(); });
    frame_.set_command_handler(kCmdFileSaveAs, [this] { save_as(); });
    frame_.set_command_handler(kCmdImportMaterials, [this] { import_materials(); });
    frame_.set_command_handler(kCmdExportMaterials, [this] { export_materials(); });
    // Closing the frame asks the same question as new and open.
    frame_.set_close_guard([this] { return may_discard(); });
    QObject::connect(&frame_, &CMainFrame::recent_file_chosen, &frame_,
                     [this](const QString& path) { open_path(path); });
}

SceneFileCommands::~SceneFileCommands() {
    // The guard captures this, so it is removed before this object goes away.
    frame_.set_close_guard({});
}

bool SceneFileCommands::may_discard() {
    if (!document_.is_modified()) return true;
    // An unsaved document is named by its title, a saved one by its file name.
    const QString name = path_.isEmpty() ? document_.title() : QFileInfo(path_).fileName();
    switch (framework::ask_question("Save changes to " + name.toStdString() + "?")) {
        case framework::Answer::yes:
            // Yes continues only when the save succeeds; a cancelled Save As chooser keeps the
            // document.
            return save();
        case framework::Answer::no:
            return true;
        case framework::Answer::cancel:
            break;
    }
    return false;
}

bool SceneFileCommands::new_scene() {
    if (!may_discard()) return false;
    document_.on_new_document();
    // The materials are cleared and announced before set_path, which marks the document
    // unmodified.
    materials_.clear();
    materials_replaced();
    set_path({});
    return true;
}

bool SceneFileCommands::open() {
    if (!may_discard()) return false;
    const auto chosen = framework::choose_file(scene_request(framework::FileChooserMode::open, {}));
    if (!chosen) return false;
    return read(QString::fromStdString(*chosen));
}

// may_discard runs first, and && skips the read when the user cancels.
bool SceneFileCommands::open_path(const QString& path) {
    // A recent file skips the chooser, not the question.
    return may_discard() && read(path);
}

bool SceneFileCommands::read(const QString& path) {
    // Reading checks the whole file before the scene is replaced; a refused file leaves the
    // document as it was.
    if (!scene::open_scene_file(path.toStdString(), document_.core(), materials_)) return false;
    materials_replaced();
    set_path(path);
    document_.scene_replaced();
    // Only a successfully read path enters the recent list.
    add_recent_(path);
    return true;
}

bool SceneFileCommands::save() {
    // A document never saved asks for a name.
    if (path_.isEmpty()) return save_as();
    return save_to(path_);
}

bool SceneFileCommands::save_as() {
    const auto chosen = framework::choose_file(scene_request(framework::FileChooserMode::save, path_));
    if (!chosen) return false;
    return save_to(QString::fromStdString(*chosen));
}

bool SceneFileCommands::save_to(const QString& path) {
    if (!scene::save_scene_file(path.toStdString(), document_.core(), materials_)) return false;
    set_path(path);
    add_recent_(path);
    return true;
}

namespace {

// An import of materials as a step of the history: the scene's materials before and after, kept
// as library bytes, from which undo and redo rebuild the tree.
class ImportMaterialsCommand : public DocumentCommand {
public:
    ImportMaterialsCommand(CQuorvaneDoc& document, materials::MaterialTree& tree, std::vector<std::uint8_t> before,
                           std::shared_ptr<std::function<void()>> replaced)
        : DocumentCommand(document, "Import Materials"),
          tree_(tree),
          replaced_(std::move(replaced)),
          before_(std::move(before)),
          after_(materials::write_library(tree)) {}

protected:
    void apply() override { restore(after_); }
    void revert() override { restore(before_); }

private:
    void restore(const std::vector<std::uint8_t>& bytes) {
        // Bytes this command wrote itself: they read back whole.
        materials::LibraryReadResult read = materials::read_library(bytes);
        // A tree that fails to read leaves the current one in place, but listeners are still told.
        if (read.tree) tree_ = std::move(*read.tree);
        if (*replaced_) (*replaced_)();
    }

    materials::MaterialTree& tree_;
    // The listener is shared with SceneFileCommands, so undo and redo call whatever listener is
    // current.
    std::shared_ptr<std::function<void()>> replaced_;
    std::vector<std::uint8_t> before_;
    std::vector<std::uint8_t> after_;
};

}  // namespace

bool SceneFileCommands::import_materials() {
    const auto chosen = framework::choose_file(material_library_request(framework::FileChooserMode::open, "Import Materials"));
    if (!chosen) return false;
    // Read in full first: a library that cannot be read leaves the scene's materials alone.
    materials::MaterialTree library;
    if (!materials::load_library_file(*chosen, library)) return false;
    // The scene's materials are written to bytes before the import so undo can restore them.
    std::vector<std::uint8_t> before = materials::write_library(materials_);
    materials_.take_roots(std::move(library));
    materials_replaced();
    // The import is done before record; the command carries the before bytes and writes the after
    // bytes from the tree as it now stands.
    document_.record(new ImportMaterialsCommand(document_, materials_, std::move(before), materials_replaced_));
    document_.set_modified(true);
    return true;
}

bool SceneFileCommands::export_materials() {
    const auto chosen = framework::choose_file(material_library_request(framework::FileChooserMode::save, "Export Materials"));
    if (!chosen) return false;
    return materials::save_library_file(*chosen, materials_);
}

// Replaces the function inside the shared holder, not the holder, so commands already recorded see
// the new listener.
void SceneFileCommands::set_materials_replaced(std::function<void()> listener) {
    *materials_replaced_ = std::move(listener);
}

void SceneFileCommands::materials_replaced() {
    if (*materials_replaced_) (*materials_replaced_)();
}

void SceneFileCommands::set_path(const QString& path) {
    path_ = path;
    // Every path change, including to an empty path, marks the document unmodified.
    document_.set_modified(false);
    document_.set_title(path.isEmpty() ? QString("Untitled") : QFileInfo(path).fileName());
}

}  // namespace app
