#pragma once
// The "File > Import" commands: "3DS File..." (173) brings in the cameras of a 3DS file, "IFS
// File..." (182) one IFS mesh, "Mesh File..." (183) the meshes of an OBJ, PLY, STL or glTF
// file. Each asks for the file through the file chooser; a cancelled choice changes nothing.

#include <QString>
#include <functional>

namespace scene {
class SceneDocument;
}

namespace app {

class CMainFrame;

// Runs an import (its name, e.g. "Import IFS File", and the import itself); the document
// records what the import brought in as one step of its history.
using ImportRecorder = std::function<void(const QString& what, std::function<void()> import)>;

void install_import_commands(CMainFrame& frame, scene::SceneDocument& document,
                             ImportRecorder recorder = {});

}  // namespace app
