/*
 * Builds, on first use, the one registry of the classes a material library may hold, and creates
 * panels by class name from it. create_panel looks the name up, has the class create an object,
 * and keeps it only when that object is a MaterialPanel, so a name outside the list, or a
 * registered class that is not a panel, gives null.
 */
#include "materials/material_panel.h"

#include "materials/colour_panel.h"
#include "materials/pattern_panels.h"
#include "materials/surface_panels.h"

namespace materials {

namespace {

// Every archivable class of a material library, listed once.
const framework::ArchiveClass* const kLibraryClasses[] = {
    &CTransformation::static_class(), &CNoiseModifier::static_class(), &CWarpDlg::static_class(),
    &CNoisePattern::static_class(),   &CBlockPattern::static_class(),  &CMapEntry::static_class(),
    &CBitmapModifier::static_class(), &CFinishDlg::static_class(),     &CInteriorDlg::static_class(),
    &CMediaDlg::static_class(),       &CRainbowOptions::static_class(), &CSelectColor::static_class(),
    &CSlopeMap::static_class(),       &SlopeMap::static_class(),
};

}  // namespace

const framework::ClassRegistry& material_class_registry() {
    // A function-local static, so the list is added to the registry once, on the first call, and
    // every later call returns that same registry.
    static const framework::ClassRegistry registry = [] {
        framework::ClassRegistry r;
        for (const framework::ArchiveClass* c : kLibraryClasses) r.add(*c);
        return r;
    }();
    return registry;
}

std::unique_ptr<MaterialPanel> create_panel(const std::string& class_name) {
    const framework::ArchiveClass* c = material_class_registry().find(class_name);
    if (c == nullptr) return nullptr;
    std::unique_ptr<framework::Serializable> object = c->create();
    auto* panel = dynamic_cast<MaterialPanel*>(object.get());
    if (panel == nullptr) return nullptr;  // a slope-map entry is not a panel
    // Ownership moves only after the cast succeeds; on the null path, object still owns the new
    // instance and frees it on return.
    object.release();
    return std::unique_ptr<MaterialPanel>(panel);
}

}  // namespace materials
