/*
 * Turns pointer events from the panes into selection changes and tool drags. A press first offers
 * its ray to the active tool's handles; otherwise it picks through the scene (boxes crossed and in
 * view) and, in nearest and toggle modes, ranks those candidates by entity_hit_distance. selected_
 * and each entity's selected flag are kept in step by add, remove and the clearing loops. set_view
 * must run before events, since press, hover and the tool read camera_ and viewport_.
 */
#include "engine/scene/scene_selector.h"

#include <algorithm>

#include <limits>

#include "engine/core/engine.h"
#include "engine/meshes/glyphs.h"
#include "engine/scene/vertex_buffer.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "engine/scene/scene.h"
#include "engine/view/pick_ray.h"

namespace engine {

namespace {

// With no current engine nothing is redrawn.
void request_redraw() {
    if (KEngine* engine = KEngine::current()) engine->redraw_all();
}

// Only these three primitives count; point or line buffers are skipped, and an entity left with
// none is measured by its box.
bool draws_triangles(const KVertexBuffer& buffer) {
    return buffer.primitive == kPrimitiveTriangles || buffer.primitive == kPrimitiveTriangleStrip ||
           buffer.primitive == kPrimitiveTriangleFan;
}

// The vertices of triangle i of the buffer in drawing order, or false past the last one.
bool triangle_corners(const KVertexBuffer& buffer, std::size_t i, int corner[3]) {
    // count is the number of positions in drawing order (indices when indexed) and at() turns a
    // position into a vertex number. Example with 6 positions: i 0 gives 0,1,2, i 1 gives 3,4,5,
    // and i 2 stops because 8 ≥ 6.
    const std::size_t count = buffer.indexed ? std::size_t(buffer.index_count)
                                             : std::size_t(buffer.vertex_count);
    auto at = [&](std::size_t k) {
        return buffer.indexed ? int(buffer.indices[k]) : int(k);
    };
    switch (buffer.primitive) {
        case kPrimitiveTriangles:
            if (3 * i + 2 >= count) return false;
            for (int k = 0; k < 3; ++k) corner[k] = at(3 * i + std::size_t(k));
            return true;
        // The ray test accepts either face, so the alternating winding of strip triangles needs no
        // correction.
        case kPrimitiveTriangleStrip:
            if (i + 2 >= count) return false;
            for (int k = 0; k < 3; ++k) corner[k] = at(i + std::size_t(k));
            return true;
        // Every fan triangle shares position 0: with 5 positions, i 0..2 give (0,1,2), (0,2,3) and
        // (0,3,4).
        case kPrimitiveTriangleFan:
            if (i + 2 >= count) return false;
            corner[0] = at(0);
            corner[1] = at(i + 1);
            corner[2] = at(i + 2);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Buffer 0 comes from vertex_buffer() and the rest from vertex_buffer_at(). Each triangle is moved
// to world space before the test, so the distance runs along the world ray. When any buffer has
// triangles, missing them all answers false without trying the box.
bool entity_hit_distance(KEntity& entity, const KRay& ray, float& distance) {
    const KMatrix& world = entity.world_matrix();
    bool any_triangles = false;
    bool hit = false;
    float best = std::numeric_limits<float>::infinity();
    for (int b = 0; b < entity.vertex_buffer_count(); ++b) {
        const KVertexBuffer* buffer = b == 0 ? entity.vertex_buffer() : entity.vertex_buffer_at(b);
        if (buffer == nullptr || !draws_triangles(*buffer) || buffer->vertices.empty()) continue;
        any_triangles = true;
        const int vertices = int(buffer->vertices.size() / 3);
        int corner[3];
        for (std::size_t i = 0; triangle_corners(*buffer, i, corner); ++i) {
            // Corners at or past vertices.size() / 3 are skipped rather than read.
            if (corner[0] >= vertices || corner[1] >= vertices || corner[2] >= vertices) continue;
            KVector p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = transform_point(world, {buffer->x(corner[k]), buffer->y(corner[k]),
                                              buffer->z(corner[k])});
            float t = 0.0f;
            if (ray_triangle_distance(ray, p[0], p[1], p[2], t) && t < best) {
                best = t;
                hit = true;
            }
        }
    }
    if (!any_triangles) {
        // world_box() refreshes world_min and world_max for this matrix, so it runs before they
        // are read.
        KTransformStack& stack = entity.transforms();
        stack.world_box(world);
        hit = ray_box_distance(ray, stack.world_min(), stack.world_max(), best);
    }
    if (hit) distance = best;
    return hit;
}

KSceneSelector::KSceneSelector(KScene* scene)
    : scene_(scene), active_tool_(make_tool(kToolMove, this)) {}

KSceneSelector::~KSceneSelector() = default;

void KSceneSelector::add(KEntity* entity) {
    // Null and already selected entities are ignored, which keeps the flags and the list in step.
    if (entity == nullptr ||
        std::find(selected_.begin(), selected_.end(), entity) != selected_.end()) {
        return;
    }
    entity->set_selected();
    selected_.push_back(entity);
}

void KSceneSelector::remove(KEntity* entity) {
    if (std::erase(selected_, entity) > 0) entity->clear_selected();
}

void KSceneSelector::clear() {
    for (KEntity* entity : selected_) entity->clear_selected();
    selected_.clear();
    if (active_tool_) active_tool_->set_active(false);
}

KVector KSceneSelector::centre() const {
    if (selected_.empty()) return {0, 0, 0};
    KVector sum{0, 0, 0};
    // Example: local centres landing at (0,0,0) and (2,4,0) in world space average to (1,2,0).
    for (KEntity* entity : selected_) {
        sum += transform_point(entity->world_matrix(), entity->transforms().local_centre());
    }
    return sum / static_cast<float>(selected_.size());
}

void KSceneSelector::set_view(KCamera* camera, KViewport* viewport) {
    if (camera != camera_ || viewport != viewport_) forget_last_press();
    camera_ = camera;
    viewport_ = viewport;
}

KTool* KSceneSelector::tool_for_event() {
    // Handed on at every event because successive events may come from different panes.
    if (active_tool_) active_tool_->set_view(camera_, viewport_);
    return active_tool_.get();
}

void KSceneSelector::place_tool() {
    if (KTool* tool = tool_for_event()) tool->place(centre());
}

bool entities_box(const KEntityList& entities, KVector& minimum, KVector& maximum) {
    bool any = false;
    for (KEntity* entity : entities) {
        if (entity == nullptr || !entity->visible()) continue;
        // update() runs first, as before picking, so the box reflects the entity's current state.
        entity->update();
        KTransformStack& stack = entity->transforms();
        stack.world_box(entity->world_matrix());
        const KVector& low = stack.world_min();
        const KVector& high = stack.world_max();
        // The first visible entity seeds the bounds, so the caller's initial values play no part;
        // boxes spanning x 0..1 and 2..3 give 0..3.
        if (!any) {
            minimum = low;
            maximum = high;
            any = true;
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            minimum[axis] = std::min(minimum[axis], low[axis]);
            maximum[axis] = std::max(maximum[axis], high[axis]);
        }
    }
    return any;
}

void KSceneSelector::press(float x, float y) {
    press(x, y, kPickAll);
}

KEntity* KSceneSelector::nearest_at(float x, float y) {
    // Only the scene's pick candidates (boxes crossed and in view) are measured exactly, in opaque
    // then transparent order.
    if (camera_ == nullptr || viewport_ == nullptr || scene_ == nullptr) return nullptr;
    const KRay ray = pick_ray(*camera_, *viewport_, x, y);
    KEntityList under;
    scene_->pick(*camera_, ray, under);
    KEntity* nearest = nullptr;
    float best = std::numeric_limits<float>::infinity();
    // The pick list runs in drawing order: "<=" lets the one drawn last win a tie.
    for (KEntity* entity : under) {
        float t = 0.0f;
        if (entity_hit_distance(*entity, ray, t) && t <= best) {
            best = t;
            nearest = entity;
        }
    }
    return nearest;
}

void KSceneSelector::selection_settled() {
    if (selected_.empty()) {
        // With nothing selected the tool is switched off but kept; otherwise observers hear the
        // selection before the tool is remade or moved onto it.
        if (active_tool_) active_tool_->set_active(false);
        notify("DeSelection");
    } else {
        notify("Selection");
        if (!active_tool_ || active_tool_->kind() != requested_tool_)
            active_tool_ = make_tool(requested_tool_, this);
        place_tool();
    }
}

void KSceneSelector::select_in_rectangle(float x0, float y0, float x1, float y1, int mode) {
    if (camera_ == nullptr || viewport_ == nullptr || scene_ == nullptr) return;
    // clip takes world points to clip space and is read with index column·4 + row, so cx, cy and
    // cw are rows 0, 1 and 3 of clip times (p, 1).
    const KMatrix clip = camera_->projection_matrix() * camera_->view_matrix();
    const KPixelRect rect = viewport_->pixel_rect();
    const float window_height = float(viewport_->window_height());
    const float left = std::min(x0, x1), right = std::max(x0, x1);
    const float top = std::min(y0, y1), bottom = std::max(y0, y1);
    auto inside = [&](KEntity& entity) {
        entity.update();
        KTransformStack& stack = entity.transforms();
        const KMatrix& world = entity.world_matrix();
        stack.world_box(world);
        for (const KVector& local : stack.local_corners()) {
            const KVector p = transform_point(world, local);
            const float cx = clip[0] * p.x + clip[4] * p.y + clip[8] * p.z + clip[12];
            const float cy = clip[1] * p.x + clip[5] * p.y + clip[9] * p.z + clip[13];
            const float cw = clip[3] * p.x + clip[7] * p.y + clip[11] * p.z + clip[15];
            // A single corner behind the eye rules the whole entity out.
            if (cw <= 0.0f) return false;  // behind the eye
            // Normalised coordinates become window pixels, with y flipped to run downwards.
            // Example: rect y 0, height 600, window height 600 and cy/cw 0.5 give 450 from the
            // bottom, so wy is 150.
            const float wx = rect.x + (cx / cw + 1.0f) / 2.0f * rect.width;
            const float wy = window_height - (rect.y + (cy / cw + 1.0f) / 2.0f * rect.height);
            if (wx < left || wx > right || wy < top || wy > bottom) return false;
        }
        return true;
    };
    // In toggle mode boxes inside are only added; add() ignores those already selected, so none is
    // taken out.
    if (mode != kPickToggle) {
        for (KEntity* entity : selected_) entity->clear_selected();
        selected_.clear();
    }
    auto consider = [&](KEntity* entity) {
        if (!entity->visible()) return;
        // A glyph is chosen through its boxes, as a click chooses it.
        if (auto* glyph = dynamic_cast<KMeshGlyph*>(entity)) {
            for (KEntity* box : {static_cast<KEntity*>(&glyph->source_box()),
                                 static_cast<KEntity*>(&glyph->target_box())}) {
                if (inside(*box)) add(box);
            }
            return;
        }
        if (inside(*entity)) add(entity);
    };
    for (KEntity* entity : scene_->opaque()) consider(entity);
    for (KEntity* entity : scene_->transparent()) consider(entity);
    forget_last_press();
    selection_settled();
    request_redraw();
}

void KSceneSelector::press(float x, float y, int mode) {
    if (mode == kPickAll && x == last_press_x_ && y == last_press_y_) return;
    // Without the pane's camera and viewport there is no ray to pick with.
    if (camera_ == nullptr || viewport_ == nullptr) return;
    const KRay ray = pick_ray(*camera_, *viewport_, x, y);

    // The active tool gets the press first: a ray on one of its handles starts a tool action and
    // leaves the selection as it is; a miss switches the tool off before picking.
    KTool* tool = tool_for_event();
    if (tool && tool->active()) {
        KPointerEvent event;
        event.left = 1;
        if (tool->hit_test(ray)) {
            tool->press(x, y, event);
            request_redraw();
            return;
        }
        tool->set_active(false);
    }

    if (mode != kPickAll) {
        // In toggle mode a miss yields null, which add() ignores, so the selection stays; in
        // nearest mode a miss empties it and observers hear DeSelection.
        KEntity* nearest = nearest_at(x, y);
        if (mode == kPickToggle) {
            if (nearest != nullptr && nearest->is_selected())
                remove(nearest);
            else
                add(nearest);
        } else {
            for (KEntity* entity : selected_) entity->clear_selected();
            selected_.clear();
            add(nearest);
        }
        selection_settled();
        set_last_press(x, y);
        request_redraw();
        return;
    }

    // Pick-all lets the scene append straight into selected_, so flags are cleared before and set
    // after to keep list and flags in step.
    for (KEntity* entity : selected_) entity->clear_selected();
    selected_.clear();
    if (scene_) scene_->pick(*camera_, ray, selected_);
    if (selected_.empty()) {
        notify("DeSelection");
    } else {
        for (KEntity* entity : selected_) entity->set_selected();
        notify("Selection");
        if (!active_tool_ || active_tool_->kind() != requested_tool_)
            active_tool_ = make_tool(requested_tool_, this);
        place_tool();
    }
    set_last_press(x, y);
    request_redraw();
}

void KSceneSelector::move(float x, float y, int) {
    // Moves back onto the last pressing pixel are dropped; drags reach only a tool that is active
    // and holding a handle.
    if (x == last_press_x_ && y == last_press_y_) return;
    KTool* tool = tool_for_event();
    if (tool == nullptr || !tool->active() || !tool->dragging()) return;
    KPointerEvent event;
    event.left = 1;
    tool->drag(x, y, event);
    request_redraw();
}

void KSceneSelector::release(float x, float y) {
    KTool* tool = tool_for_event();
    if (tool == nullptr) return;
    const bool passed_on = tool->active() && tool->dragging();
    if (passed_on) {
        KPointerEvent event;
        event.left = 0;
        tool->release(x, y, event);
    }
    // Dragging ends on every release, forwarded or not; a redraw is asked for only when the tool
    // saw the release.
    tool->set_dragging(false);
    if (passed_on) request_redraw();
}

bool KSceneSelector::hover(float x, float y) {
    if (camera_ == nullptr || viewport_ == nullptr) return false;
    KTool* tool = tool_for_event();
    if (tool == nullptr || tool->dragging()) return false;
    // An inactive tool reports no axis, which clears its highlight; set_hover answers whether the
    // highlight changed.
    const int axis = tool->active() ? tool->handle_at(pick_ray(*camera_, *viewport_, x, y))
                                    : int(KTool::kAxisNone);
    if (!tool->set_hover(axis, viewport_)) return false;
    request_redraw();
    return true;
}

void KSceneSelector::hover_left(const KViewport* viewport) {
    // Reads the tool directly rather than through tool_for_event(), so leaving a pane hands the
    // tool no view.
    KTool* tool = active_tool_.get();
    // Only the pane the highlight belongs to clears it.
    if (tool == nullptr || tool->hover_viewport() != viewport) return;
    if (tool->set_hover(KTool::kAxisNone, nullptr)) request_redraw();
}

void KSceneSelector::apply_requested_tool() {
    if (!active_tool_ || active_tool_->kind() != requested_tool_)
        active_tool_ = make_tool(requested_tool_, this);
    // With nothing selected the new tool is left unplaced.
    if (!selected_.empty()) {
        place_tool();
        request_redraw();
    }
}

void KSceneSelector::add_observer(KSelectionObserver* observer) {
    // Null and repeated observers are ignored.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void KSceneSelector::remove_observer(KSelectionObserver* observer) {
    std::erase(observers_, observer);
}

void KSceneSelector::notify(const std::string& what) {
    // Iterates a copy so an observer may add or remove observers from inside selection_changed.
    const std::vector<KSelectionObserver*> observers = observers_;
    for (KSelectionObserver* observer : observers) observer->selection_changed(*this, what);
}

}  // namespace engine
