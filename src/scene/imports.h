#pragma once
// The document's "File > Import" commands after the file has been chosen. A file that cannot be
// taken adds nothing: IFS and mesh files say why through the message entry; a 3DS file lib3ds
// cannot load (or one without cameras) adds nothing silently.

#include <string>

#include "io/mesh_file_reader.h"

namespace scene {

class SceneDocument;
class EngGenMesh;

// "IFS File...": one mesh item (panels CObjMaterialDlg, CObjPhotonDlg, CObjectOptions, a tree
// node, "Sphere_Material1") holding the file's mesh; null when refused or without a scene.
EngGenMesh* import_ifs(SceneDocument& document, const std::string& path);

// "3DS File...": one target camera item per camera of the file, in the order of its camera
// list, each named like any new camera; its view camera takes the file's field of view, near
// and far ranges (aspect 1, perspective), position, and target − position as direction.
// Answers the number of cameras added.
int import_3ds(SceneDocument& document, const std::string& path);

// "Mesh File...": one mesh item per mesh of an OBJ, PLY, STL, glTF (or other Assimp) file, in
// the file's node order and placed as the file places it. All or nothing: answers the number
// of items added, 0 after a message when the file is refused.
int import_mesh_file(SceneDocument& document, const std::string& path,
                     const io::ImportProgress& progress = {});

}  // namespace scene
