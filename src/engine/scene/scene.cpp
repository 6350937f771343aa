#include "engine/scene/scene.h"

#include <algorithm>

#include "engine/scene/material.h"

namespace engine {

KScene::~KScene() {
    if (owns_entities_) {
        for (KEntity* entity : all_) delete entity;
    }
}

void KScene::add(KEntity* entity) {
    if (entity == nullptr || std::find(all_.begin(), all_.end(), entity) != all_.end()) return;
    all_.push_back(entity);
    const KMaterial* material = entity->material();
    (material && material->transparent() ? transparent_ : opaque_).push_back(entity);
    name_index_[entity->name()] = entity;
}

bool KScene::remove(KEntity* entity) {
    auto found = std::find(all_.begin(), all_.end(), entity);
    if (found == all_.end()) return false;
    all_.erase(found);
    auto indexed = name_index_.find(entity->name());
    if (indexed != name_index_.end() && indexed->second == entity) name_index_.erase(indexed);
    // Both lists: the material may have changed its transparency since the entity was added.
    std::erase(opaque_, entity);
    std::erase(transparent_, entity);
    if (owns_entities_) delete entity;
    return true;
}

void KScene::pick(const KCamera& camera, const KRay& ray, KEntityList& out) {
    for (KEntity* entity : opaque_) entity->pick(camera, ray, out);
    for (KEntity* entity : transparent_) entity->pick(camera, ray, out);
}

KEntity* KScene::find(std::string_view name) const {
    auto found = name_index_.find(std::string(name));
    return found == name_index_.end() ? nullptr : found->second;
}

}  // namespace engine
