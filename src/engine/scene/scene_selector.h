#pragma once
// The selection set of a scene: the selected entities in selection order, the camera and
// viewport of the pane that delivers pointer events, the active tool and the observers that
// hear "Selection" and "DeSelection".

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/entity.h"
#include "engine/tools/tool.h"

namespace engine {

class KCamera;
class KScene;
class KSceneSelector;
class KViewport;

class KSelectionObserver {
public:
    virtual ~KSelectionObserver() = default;
    virtual void selection_changed(KSceneSelector& selector, const std::string& what) = 0;
};

class KSceneSelector {
public:
    explicit KSceneSelector(KScene* scene = nullptr) : scene_(scene) {}
    virtual ~KSceneSelector();

    const KEntityList& selected() const { return selected_; }
    // Marks the entity selected and appends it, once.
    void add(KEntity* entity);
    // Drops one entity from the selection (before it is destroyed, for instance).
    void remove(KEntity* entity);
    // Clears every entity's selected flag, empties the list and switches the active tool off.
    void clear();
    // The average of the selected entities' local box centres under their world matrices;
    // (0, 0, 0) with nothing selected.
    KVector centre() const;

    KScene* scene() const { return scene_; }
    void set_scene(KScene* scene) { scene_ = scene; }
    KCamera* camera() const { return camera_; }
    KViewport* viewport() const { return viewport_; }
    void set_view(KCamera* camera, KViewport* viewport) {
        camera_ = camera;
        viewport_ = viewport;
    }
    float last_press_x() const { return last_press_x_; }
    float last_press_y() const { return last_press_y_; }
    void set_last_press(float x, float y) {
        last_press_x_ = x;
        last_press_y_ = y;
    }
    KTool* active_tool() const { return active_tool_.get(); }
    void set_active_tool(std::unique_ptr<KTool> tool) { active_tool_ = std::move(tool); }
    int requested_tool() const { return requested_tool_; }
    void set_requested_tool(int kind) { requested_tool_ = kind; }

    void add_observer(KSelectionObserver* observer);
    void remove_observer(KSelectionObserver* observer);
    void notify(const std::string& what);

private:
    KEntityList selected_;
    KScene* scene_ = nullptr;
    KCamera* camera_ = nullptr;
    KViewport* viewport_ = nullptr;
    float last_press_x_ = -1.0f;
    float last_press_y_ = -1.0f;
    std::unique_ptr<KTool> active_tool_;
    int requested_tool_ = kToolMove;
    std::vector<KSelectionObserver*> observers_;
};

}  // namespace engine
