/*
 * Maps each ItemType to its item class and each item to its option panels. make_item builds the
 * item. create_panels builds the panel set chosen by panels_for, gives each panel a window when a
 * host is present, and moves it into the item's panel map.
 */
#include "scene/items/item_types.h"

#include <vector>

#include "scene/items/camera_item.h"
#include "scene/items/geometry_items.h"
#include "scene/items/light_items.h"
#include "scene/option_panels.h"
#include "scene/panels/camera_options.h"
#include "scene/panels/light_panels.h"
#include "scene/panels/object_panels.h"

namespace scene {

std::unique_ptr<EngGenItem> make_item(ItemType type) {
    switch (type) {
        case ItemType::sphere:
            return std::make_unique<EngGenSphere>();
        case ItemType::torus:
            return std::make_unique<EngGenTorus>();
        case ItemType::cone:
            return std::make_unique<EngGenCone>();
        case ItemType::cylinder:
            return std::make_unique<EngGenCylinder>();
        case ItemType::box:
            return std::make_unique<EngGenBox>();
        case ItemType::point_light:
            return std::make_unique<EngGenPointLight>();
        case ItemType::spot_light:
            return std::make_unique<EngGenSpotLight>();
        case ItemType::target_camera:
            return std::make_unique<EngGenCamera>();
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

namespace {

std::vector<std::unique_ptr<ItemPanel>> panels_for(EngGenItem& item) {
    std::vector<std::unique_ptr<ItemPanel>> panels;
    // Cameras are tested first, then lights by dynamic type; every other item gets the geometry
    // panels, imported meshes included.
    if (item.is_camera()) {
        panels.push_back(std::make_unique<CCameraOptions>());
    } else if (auto* light = dynamic_cast<EngGenLight*>(&item)) {
        panels.push_back(std::make_unique<CLightPhotons>());
        // The light panels receive pointers to the item's own blocks, so their edits land directly
        // in light and area.
        panels.push_back(std::make_unique<CLightOptions>(&light->light));
        panels.push_back(std::make_unique<CAreaLightOptions>(&light->area));
        // Only a spot light gets the fourth light panel.
        if (item.kind() == kItemSpotLight) panels.push_back(std::make_unique<CSpotLightParams>());
    } else {
        panels.push_back(std::make_unique<CObjMaterialDlg>());
        panels.push_back(std::make_unique<CObjPhotonDlg>());
        panels.push_back(std::make_unique<CObjectOptions>());
        // Only a torus gets the fourth geometry panel.
        if (dynamic_cast<EngGenTorus*>(&item) != nullptr)
            panels.push_back(std::make_unique<CTorusOptions>());
    }
    return panels;
}

}  // namespace

void create_panels(EngGenItem& item, OptionPanelHost* host) {
    for (std::unique_ptr<ItemPanel>& panel : panels_for(item)) {
        // target is set before create_window, so the window is created for a panel that already
        // knows its item.
        panel->target = &item;
        if (host != nullptr) panel->set_window(host->create_window(*panel));
        // The map is keyed by class name and pages follow its iteration order, so the push order
        // above does not fix the page order.
        item.add_panel(std::move(panel));
    }
}

}  // namespace scene
