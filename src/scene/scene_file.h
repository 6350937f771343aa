#pragma once
// Scene documents (".qvs"): the whole scene as JSON text with sorted keys, so that saving what
// was opened gives the same bytes. It holds every item with its kind, name, transform stack,
// kind parameters and option-panel values, the view cameras, the material tree with every
// node's panels, and the scene settings and render settings records. Panel and settings members
// are written by field name from their field tables.
//
// Reading is all or nothing: the file is read and checked in full before the document is
// touched, so a damaged, foreign or newer file changes nothing. Fields this version does not
// know are ignored with a warning.

#include <string>
#include <vector>

namespace materials {
class MaterialTree;
}

namespace scene {

class SceneDocument;

inline constexpr char kSceneFormatName[] = "Quorvane Scene";
// The major version: a file with a larger one is refused; a newer minor version is read.
inline constexpr int kSceneFormatVersion = 1;
inline constexpr int kSceneFormatMinorVersion = 1;
inline constexpr char kSceneFileFilter[] = "Quorvane Scenes (*.qvs)";
inline constexpr char kSceneFileExtension[] = "qvs";

// The document's scene and the material tree as scene-file text.
std::string write_scene(SceneDocument& document, const materials::MaterialTree& materials);

struct SceneReadResult {
    bool ok = false;
    std::string error;                  // what is wrong, when not ok
    std::vector<std::string> warnings;  // fields that were ignored
};

// Replaces the document's contents (New, then the file's items) and the material tree with the
// scene in text. On failure nothing has changed.
SceneReadResult read_scene(const std::string& text, SceneDocument& document,
                           materials::MaterialTree& materials);

// Writes the scene to a new file beside path and renames it over path, so that a failed save
// leaves the old file as it was. A failure is shown through the message entry (naming the
// file) and answers false.
bool save_scene_file(const std::string& path, SceneDocument& document,
                     const materials::MaterialTree& materials);

// Opens the scene in the file. A file that cannot be read or is not a scene this version can
// read is shown through the message entry, naming the file and what is wrong, and answers
// false with the document and the tree untouched. Warnings are shown in one message.
bool open_scene_file(const std::string& path, SceneDocument& document,
                     materials::MaterialTree& materials);

// The message shown for a file that cannot be opened.
std::string scene_open_failure(const std::string& path, const std::string& what);

}  // namespace scene
