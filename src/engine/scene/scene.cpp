/*
 * Keeps three lists of the same entities (all_ in insertion order, opaque_ and transparent_ chosen
 * by material when added) plus a name index mapping each name to one entity. add, remove, take and
 * put_back change all of them together. An index entry is dropped only when it points at the
 * entity in hand, because a later entity with the same name replaces the earlier one's entry.
 */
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
    // Duplicates are found by a linear search of all_, so adding costs time in proportion to the
    // scene size.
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

bool KScene::take(KEntity* entity, Place& place) {
    auto found = std::find(all_.begin(), all_.end(), entity);
    if (found == all_.end()) return false;
    place.all = std::size_t(found - all_.begin());
    auto in_list = [&](KEntityList& list) {
        auto at = std::find(list.begin(), list.end(), entity);
        if (at == list.end()) return false;
        place.list = std::size_t(at - list.begin());
        list.erase(at);
        return true;
    };
    // An entity found in opaque_ skips the transparent search, so Place::transparent is true only
    // for one found in transparent_ alone.
    place.transparent = !in_list(opaque_) && in_list(transparent_);
    all_.erase(found);
    auto indexed = name_index_.find(entity->name());
    if (indexed != name_index_.end() && indexed->second == entity) name_index_.erase(indexed);
    return true;
}

void KScene::put_back(KEntity* entity, const Place& place) {
    if (entity == nullptr || std::find(all_.begin(), all_.end(), entity) != all_.end()) return;
    // Positions are clamped to the current sizes: a stored position 5 into a list of 3 appends at
    // 3.
    all_.insert(all_.begin() + std::ptrdiff_t(std::min(place.all, all_.size())), entity);
    KEntityList& list = place.transparent ? transparent_ : opaque_;
    list.insert(list.begin() + std::ptrdiff_t(std::min(place.list, list.size())), entity);
    name_index_[entity->name()] = entity;
}

void KScene::pick(const KCamera& camera, const KRay& ray, KEntityList& out) {
    for (KEntity* entity : opaque_) entity->pick(camera, ray, out);
    for (KEntity* entity : transparent_) entity->pick(camera, ray, out);
}

bool KScene::rename(KEntity* entity, const std::string& name) {
    if (std::find(all_.begin(), all_.end(), entity) == all_.end()) return false;
    // A name already held by the same entity passes, so renaming an entity to its current name
    // succeeds.
    if (KEntity* other = find(name); other != nullptr && other != entity) return false;
    auto indexed = name_index_.find(entity->name());
    if (indexed != name_index_.end() && indexed->second == entity) name_index_.erase(indexed);
    entity->rename(name);
    name_index_[name] = entity;
    return true;
}

KEntity* KScene::find(std::string_view name) const {
    auto found = name_index_.find(std::string(name));
    return found == name_index_.end() ? nullptr : found->second;
}

}  // namespace engine
