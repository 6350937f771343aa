#pragma once
// Scene nodes. Every entity names itself uniquely through the current engine, keeps its
// placement in a transform stack, and knows how to be collected for drawing and picked.
// Entities are reference counted: release() drops a reference and destroys the entity (after
// releasing its children) when the last one goes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/scene/ray.h"
#include "engine/scene/transform_stack.h"

namespace engine {

class KCamera;
class KRenderDevice;
class KViewport;
struct KMaterial;
struct KVertexBuffer;

class KEntity;
using KEntityList = std::vector<KEntity*>;

// Display modes, also the limit an entity is drawn in at most.
enum KDisplayMode : int { kDisplayPoints = 1, kDisplayWireframe = 2, kDisplayShaded = 3 };

class KEntity {
public:
    virtual ~KEntity();
    KEntity(const KEntity&) = delete;
    KEntity& operator=(const KEntity&) = delete;

    // The material used for drawing; null for kinds drawn without one.
    virtual KMaterial* material() = 0;
    // Further vertex buffers by index; the common kinds have none.
    virtual KVertexBuffer* vertex_buffer_at(int index);
    virtual KVertexBuffer* vertex_buffer() = 0;
    virtual int vertex_buffer_count() const { return 1; }
    // Parent's world matrix · own local matrix (the local matrix for a root); cached.
    virtual const KMatrix& world_matrix();
    // Runs before picking and collection.
    virtual void update() {}
    int display_mode_limit() const { return display_mode_limit_; }
    void set_display_mode_limit(int mode) { display_mode_limit_ = mode; }
    // Appends the entity (and its children, by kind) to the draw lists for camera.
    virtual void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) = 0;
    // Appends the entity to out when ray crosses its world box and the box is in view.
    virtual void pick(const KCamera& camera, const KRay& ray, KEntityList& out);
    // The world box against the camera's view volume.
    virtual bool in_view(const KCamera& camera);
    // Appends self to out and accepts.
    virtual bool accept_pick(KEntityList& out);
    void add_reference() { ++references_; }
    void release();
    int references() const { return references_; }
    void collect_children(const KCamera& camera, KEntityList& opaque, KEntityList& transparent);
    // Kinds that draw themselves (draws_itself()) override this; the others do nothing.
    virtual void draw_custom(KRenderDevice& device, KViewport* viewport);
    void clear_selected() { selected_ = 0; }
    void set_selected() { selected_ = 1; }
    bool is_selected() const { return selected_ != 0; }

    const std::string& name() const { return name_; }
    // A new name; the caller keeps it unique and re-indexes the entity where it is known by name.
    void rename(std::string name) { name_ = std::move(name); }
    bool visible() const { return visible_ != 0; }
    void set_visible(bool visible) { visible_ = visible ? 1 : 0; }
    bool draws_itself() const { return draws_itself_ != 0; }
    KTransformStack& transforms() { return transforms_; }
    // Drawn around the entity while it is selected; null for kinds without one.
    KEntity* selection_box() const { return selection_box_.get(); }
    const KEntityList& children() const { return children_; }
    KEntity* parent() const { return parent_; }
    // Attaches child (which keeps its own reference count) under this entity.
    void add_child(KEntity* child);

protected:
    // Names the entity base_N through the current engine.
    explicit KEntity(std::string_view base_name);

    void set_draws_itself() { draws_itself_ = 1; }
    void set_selection_box(std::unique_ptr<KEntity> box);
    // The common collection rule: in view -> opaque list, then the children.
    void collect_when_in_view(const KCamera& camera, KEntityList& opaque, KEntityList& transparent);

private:
    std::uint8_t visible_ = 1;
    std::uint8_t draws_itself_ = 0;
    std::string name_;
    int display_mode_limit_ = kDisplayShaded;
    KTransformStack transforms_;
    std::unique_ptr<KEntity> selection_box_;
    std::uint8_t selected_ = 0;
    KEntityList children_;
    KEntity* parent_ = nullptr;
    KMatrix world_matrix_;
    int references_ = 1;
};

}  // namespace engine
