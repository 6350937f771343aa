#pragma once
// Choosing a material by name for an object panel. The texture editor supplies the names of
// its named root materials of a kind; the application supplies the dialog that lets the user
// choose among them. Without any material of the kind the user is told so and the choice is
// empty, as if an empty entry had been confirmed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace scene {

// Kinds of root material in the texture editor.
enum MaterialKind : int {
    kTextureMaterial = 0,
    kSkySphereMaterial = 30,
    kRainbowMaterial = 31,
};

inline constexpr char kNoSuchMaterial[] = "The Specified Item Not Exist in Material Library";

// Names of the named root materials of a kind, in tree order.
using MaterialLister = std::function<std::vector<std::string>(int kind)>;
// Lets the user choose among names (the first preselected); nothing when cancelled.
using MaterialChooser =
    std::function<std::optional<std::string>(const std::vector<std::string>& names)>;

// Each answers the previous one; an empty function restores the default (no materials; the
// first name chosen).
MaterialLister set_material_lister(MaterialLister lister);
MaterialChooser set_material_chooser(MaterialChooser chooser);

// The chosen name (empty after the "no such material" message), or nothing when cancelled.
std::optional<std::string> pick_material(int kind);

}  // namespace scene
