#pragma once
// Scene items: each pairs one engine entity with the option panels that edit it and the name of
// its material. The scene conversion reads the items' values; the document creates and deletes
// them. An item never destroys its entity: the scene that holds the entity does.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/string_map.h"
#include "scene/panels/item_panel.h"

namespace engine {
class KEntity;
}
namespace tracer {
struct SceneObject;
}

namespace scene {

class MaterialSource;

// Lights are the items whose kind is kFirstLightKind or more.
enum ItemKind : int {
    kItemGeometry = 0,
    kItemCamera = 1,
    kItemPointLight = 2001,
    kItemSpotLight = 2002,
};
inline constexpr int kFirstLightKind = 2000;

// Panel class name -> panel. Pages are shown in this map's iteration order.
using PanelMap = framework::StringMap<std::unique_ptr<ItemPanel>>;

class EngGenItem {
public:
    virtual ~EngGenItem();
    EngGenItem(const EngGenItem&) = delete;
    EngGenItem& operator=(const EngGenItem&) = delete;

    // Assigned in the "Material Name" panel; looked up by name when the scene is converted.
    std::string material_name;
    // Held between building and finishing the tracer object; destroyed with the item if still held.
    tracer::SceneObject* tracer_object = nullptr;
    std::int32_t generate_caustics = 0;
    std::int32_t receive_caustics = 0;
    std::int32_t photon_reflection = 0;
    std::int32_t photon_refraction = 0;
    std::int32_t casts_shadow = 1;

    // Creates the tracer object on first use and refreshes it from the entity; items that render
    // as nothing (cameras) build none. Tracer errors leave through the tracer's abort path.
    virtual void BuildTracerObject() {}
    // Hands the object built last over to the caller and forgets it: geometry first takes its
    // material, interior, shadow and photon settings; a light goes as it is. Null when none is
    // held.
    virtual tracer::SceneObject* FinishTracerObject(const MaterialSource& materials);

    // Null for the view cameras, which have no entity.
    engine::KEntity* entity() const { return entity_; }
    int kind() const { return kind_; }
    bool is_light() const { return kind_ >= kFirstLightKind; }
    bool is_camera() const { return kind_ == kItemCamera; }

    PanelMap& panels() { return panels_; }
    const PanelMap& panels() const { return panels_; }
    // The panel stored under class_name, or null.
    ItemPanel* panel(std::string_view class_name) const;
    // Stores the panel under its class name; the item owns it from now on.
    void add_panel(std::unique_ptr<ItemPanel> panel);

protected:
    EngGenItem(engine::KEntity* entity, int kind) : entity_(entity), kind_(kind) {}

private:
    PanelMap panels_;
    engine::KEntity* entity_;
    int kind_;
};

// Opaque handle of an item's node in the object tree; 0 is no node.
using TreeNodeHandle = std::uint64_t;

// What the item index stores under an entity's name.
struct ItemTreeEntry {
    EngGenItem* item = nullptr;
    TreeNodeHandle node = 0;
};

}  // namespace scene
