/*
 * Base behaviour of scene entities: a parent and child tree, world matrices composed along the
 * parent chain, view and ray tests on the world box, and gathering into draw lists. Release counts
 * references and also releases the children. The name is made from base_name by the current
 * engine's unique_name.
 */
#include "engine/scene/entity.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/view/camera.h"

namespace engine {

KEntity::KEntity(std::string_view base_name)
    : name_(KEngine::require_current().unique_name(base_name)) {}

KEntity::~KEntity() = default;

KVertexBuffer* KEntity::vertex_buffer_at(int) {
    return nullptr;
}

const KMatrix& KEntity::world_matrix() {
    // Recomputed on every call by walking up the parents: a grandchild gets grandparent local
    // times parent local times its own local, stored in world_matrix_ so a reference can be
    // returned.
    world_matrix_ = parent_ ? parent_->world_matrix() * transforms_.local() : transforms_.local();
    return world_matrix_;
}

bool KEntity::in_view(const KCamera& camera) {
    return camera.box_in_view(transforms_.world_min(), transforms_.world_max());
}

void KEntity::pick(const KCamera& camera, const KRay& ray, KEntityList& out) {
    update();
    if (!in_view(camera)) return;
    // in_view tests the box as it stands; the box is then rebuilt from the current world matrix
    // before the ray test.
    transforms_.world_box(world_matrix());
    if (!ray_hits_box(ray, transforms_.world_centre(), transforms_.world_half_extent())) return;
    // When accept_pick answers true, as the base does after adding this entity, the children are
    // not searched; an override answering false lets the search go on into them.
    if (accept_pick(out)) return;
    for (KEntity* child : children_) child->pick(camera, ray, out);
}

bool KEntity::accept_pick(KEntityList& out) {
    out.push_back(this);
    return true;
}

void KEntity::release() {
    // With more than one reference only the count drops; the last release releases each child once
    // and then deletes this entity.
    if (references_ > 1) {
        --references_;
        return;
    }
    for (KEntity* child : children_) child->release();
    delete this;
}

void KEntity::collect_children(const KCamera& camera, KEntityList& opaque,
                               KEntityList& transparent) {
    for (KEntity* child : children_) child->collect(camera, opaque, transparent);
}

void KEntity::collect_when_in_view(const KCamera& camera, KEntityList& opaque,
                                   KEntityList& transparent) {
    if (!in_view(camera)) return;
    // This entity always goes to the opaque list; each child decides its own list through collect.
    opaque.push_back(this);
    collect_children(camera, opaque, transparent);
}

void KEntity::draw_custom(KRenderDevice&, KViewport*) {}

void KEntity::set_selection_box(std::unique_ptr<KEntity> box) {
    selection_box_ = std::move(box);
}

void KEntity::add_child(KEntity* child) {
    // Null, this entity itself and a child already present are ignored; the child's parent becomes
    // this entity without it being taken from a previous parent's list.
    if (child == nullptr || child == this) return;
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
    children_.push_back(child);
    child->parent_ = this;
}

}  // namespace engine
