#pragma once
// File New, Open, Save, Save As, the recent files and Exit over scene documents: the chooser
// offers "Quorvane Scenes (*.qvs)"; New, Open and closing the window ask "Save changes to ...?"
// while the scene is modified; the window title shows the document's name.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "framework/file_chooser.h"
#include "materials/material_tree.h"

namespace app {

class CMainFrame;
class CQuorvaneDoc;

// The chooser request for a material library (".mtl") under the dialog title given.
framework::FileChooserRequest material_library_request(framework::FileChooserMode mode, const std::string& title);

class SceneFileCommands {
public:
    // Installs the File commands on frame; add_recent puts a saved or opened path first in the
    // recent-file list.
    SceneFileCommands(CMainFrame& frame, CQuorvaneDoc& document, std::function<void(const QString&)> add_recent);
    ~SceneFileCommands();
    SceneFileCommands(const SceneFileCommands&) = delete;
    SceneFileCommands& operator=(const SceneFileCommands&) = delete;

    // Each answers whether it went through (false when cancelled or refused).
    bool new_scene();
    bool open();
    // Opens path without the chooser (a recent file).
    bool open_path(const QString& path);
    bool save();
    bool save_as();
    // Asks to save a modified scene; false when the user cancelled or the save failed.
    bool may_discard();
    // The scene's materials from and to a material library (".mtl"). Importing adds the
    // library's materials; one named as a scene material replaces it.
    bool import_materials();
    bool export_materials();

    const QString& path() const { return path_; }
    // The scene's material tree, saved and opened with it.
    materials::MaterialTree& materials() { return materials_; }
    // Heard after the tree was replaced or emptied as a whole (New, Open, an import and its
    // undo and redo): whoever shows its items shows them anew.
    void set_materials_replaced(std::function<void()> listener);

private:
    bool read(const QString& path);
    bool save_to(const QString& path);
    void set_path(const QString& path);

    CMainFrame& frame_;
    CQuorvaneDoc& document_;
    std::function<void(const QString&)> add_recent_;
    QString path_;
    void materials_replaced();

    materials::MaterialTree materials_;
    std::shared_ptr<std::function<void()>> materials_replaced_ = std::make_shared<std::function<void()>>();
};

}  // namespace app
