#include "engine/scene/scene_selector.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/scene/scene.h"
#include "engine/view/pick_ray.h"

namespace engine {

namespace {

void request_redraw() {
    if (KEngine* engine = KEngine::current()) engine->redraw_all();
}

}  // namespace

KSceneSelector::KSceneSelector(KScene* scene)
    : scene_(scene), active_tool_(make_tool(kToolMove, this)) {}

KSceneSelector::~KSceneSelector() = default;

void KSceneSelector::add(KEntity* entity) {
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
    if (active_tool_) active_tool_->set_view(camera_, viewport_);
    return active_tool_.get();
}

void KSceneSelector::place_tool() {
    if (KTool* tool = tool_for_event()) tool->place(centre());
}

void KSceneSelector::press(float x, float y) {
    if (x == last_press_x_ && y == last_press_y_) return;
    // Without the pane's camera and viewport there is no ray to pick with.
    if (camera_ == nullptr || viewport_ == nullptr) return;
    const KRay ray = pick_ray(*camera_, *viewport_, x, y);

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
    tool->set_dragging(false);
    if (passed_on) request_redraw();
}

void KSceneSelector::apply_requested_tool() {
    if (!active_tool_ || active_tool_->kind() != requested_tool_)
        active_tool_ = make_tool(requested_tool_, this);
    if (!selected_.empty()) {
        place_tool();
        request_redraw();
    }
}

void KSceneSelector::add_observer(KSelectionObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void KSceneSelector::remove_observer(KSelectionObserver* observer) {
    std::erase(observers_, observer);
}

void KSceneSelector::notify(const std::string& what) {
    const std::vector<KSelectionObserver*> observers = observers_;
    for (KSelectionObserver* observer : observers) observer->selection_changed(*this, what);
}

}  // namespace engine
