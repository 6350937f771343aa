#pragma once
// The kinds of item the Create commands make, and the option panels each kind gets. Both are
// decided here and nowhere else.

#include <memory>

#include "scene/items/item.h"

namespace scene {

class OptionPanelHost;

enum class ItemType {
    sphere,
    torus,
    cone,
    cylinder,
    box,
    point_light,
    spot_light,
    target_camera,
};

// A new item of that type with its entity (named through the current engine).
std::unique_ptr<EngGenItem> make_item(ItemType type);

// Creates the item's option panels, each pointing at the item, and stores them in its panel
// map; with a host, each gets its (hidden) window:
//   geometry: CObjMaterialDlg, CObjPhotonDlg, CObjectOptions, and a torus CTorusOptions;
//   lights: CLightPhotons, CLightOptions, CAreaLightOptions, and a spot light CSpotLightParams;
//   cameras: CCameraOptions.
void create_panels(EngGenItem& item, OptionPanelHost* host);

}  // namespace scene
