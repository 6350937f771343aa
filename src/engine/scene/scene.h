#pragma once
// A scene: the entities to draw, split into an opaque and a transparent list by their material,
// indexed by name, and the display lights.

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/name_map.h"
#include "engine/scene/entity.h"
#include "engine/scene/light.h"

namespace engine {

class KScene {
public:
    KScene() = default;
    // Destroys every entity of the all-entities list when the scene owns its entities.
    virtual ~KScene();
    KScene(const KScene&) = delete;
    KScene& operator=(const KScene&) = delete;

    // Appends to the all-entities list and to the transparent or opaque list (opaque without a
    // material) and indexes the entity by name. The scene takes ownership when it owns entities.
    // An entity already in the scene is not added twice.
    void add(KEntity* entity);
    // Removes the entity from the name index and every list, then destroys it (when owned).
    // Answers false, destroying nothing, for an entity that is not in the scene.
    bool remove(KEntity* entity);
    // Picks every entity of the opaque list, then of the transparent list, in list order.
    void pick(const KCamera& camera, const KRay& ray, KEntityList& out);

    KEntity* find(std::string_view name) const;
    const KEntityList& opaque() const { return opaque_; }
    const KEntityList& transparent() const { return transparent_; }
    const KEntityList& all() const { return all_; }
    KNameMap<KLight>& lights() { return lights_; }

    bool owns_entities() const { return owns_entities_; }
    void set_owns_entities(bool owns) { owns_entities_ = owns; }

private:
    KEntityList opaque_;
    KEntityList transparent_;
    bool owns_entities_ = true;
    std::unordered_map<std::string, KEntity*> name_index_;
    KEntityList all_;
    KNameMap<KLight> lights_;
};

}  // namespace engine
