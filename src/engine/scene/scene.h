#pragma once
// A scene: the entities to draw, split into an opaque and a transparent list by their material,
// indexed by name, and the display lights.

#include <cstddef>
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
    // Where an entity stood in the scene's lists, so that taking it out and putting it back
    // leaves the drawing and picking order as it was.
    struct Place {
        std::size_t all = 0;
        std::size_t list = 0;
        bool transparent = false;
    };
    // Takes the entity out of the index and lists without destroying it; the caller owns it
    // from now on. Answers false for an entity that is not in the scene.
    bool take(KEntity* entity, Place& place);
    // Puts a taken entity back where it stood (at the ends when the lists have shrunk since);
    // the scene owns it again when it owns entities.
    void put_back(KEntity* entity, const Place& place);
    // Picks every entity of the opaque list, then of the transparent list, in list order.
    void pick(const KCamera& camera, const KRay& ray, KEntityList& out);

    KEntity* find(std::string_view name) const;
    // Renames an entity of the scene and indexes it under its new name; false when it is not in
    // the scene or another entity of the scene has that name.
    bool rename(KEntity* entity, const std::string& name);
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
