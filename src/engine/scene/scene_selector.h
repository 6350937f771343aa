#pragma once
// The selection set of a scene: the selected entities in selection order, the camera and
// viewport of the pane that delivers pointer events, the active tool and the observers that
// hear "Selection" and "DeSelection". Pointer events from the panes either drag a handle of the
// active tool or pick anew: a click selects every entity whose box lies under the pointer.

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

// How a click picks: every entity whose box lies under the pointer; only the nearest one under
// it; or the nearest one added to the selection, or taken out when it was in.
enum KPickMode : int { kPickAll = 0, kPickNearest = 1, kPickToggle = 2 };

// The distance along the ray to where it meets what the entity draws: its triangles under its
// world matrix, or its world box for entities drawn without triangles. False when it misses.
bool entity_hit_distance(KEntity& entity, const KRay& ray, float& distance);

// The union of the world boxes of the entities (visible ones only); false for none.
bool entities_box(const KEntityList& entities, KVector& minimum, KVector& maximum);

class KSelectionObserver {
public:
    virtual ~KSelectionObserver() = default;
    virtual void selection_changed(KSceneSelector& selector, const std::string& what) = 0;
};

class KSceneSelector {
public:
    // Starts with a move tool that is not active (the current engine names its handles).
    explicit KSceneSelector(KScene* scene = nullptr);
    virtual ~KSceneSelector();
    KSceneSelector(const KSceneSelector&) = delete;
    KSceneSelector& operator=(const KSceneSelector&) = delete;

    const KEntityList& selected() const { return selected_; }
    // Marks the entity selected and appends it, once.
    void add(KEntity* entity);
    // Drops one entity from the selection (before it is destroyed, for instance).
    void remove(KEntity* entity);
    // Clears every entity's selected flag, empties the list and switches the active tool off
    // (it stays, inactive).
    void clear();
    // The average of the selected entities' local box centres under their world matrices;
    // (0, 0, 0) with nothing selected.
    KVector centre() const;

    KScene* scene() const { return scene_; }
    void set_scene(KScene* scene) { scene_ = scene; }
    KCamera* camera() const { return camera_; }
    KViewport* viewport() const { return viewport_; }
    // The pane delivering the next pointer event sets its camera and viewport first. Another
    // pane (or another camera) forgets the last selecting press: its pixel means another place.
    void set_view(KCamera* camera, KViewport* viewport);

    // Pointer entry points, window pixels (y downwards). A press at the position of the last
    // selecting press is ignored, and so is a move there.
    void press(float x, float y);
    // The same with a pick mode. Nearest and toggle picks answer every click, repeated or not: a
    // click on empty space deselects (toggle leaves the selection alone), and of entities at the
    // same distance the one drawn last wins.
    void press(float x, float y, int mode);
    // The entities whose world boxes lie wholly inside the window rectangle (corners in window
    // pixels, either order) through the pane's camera and viewport; mode toggle adds them to the
    // selection, any other replaces it. Notifies and places the tool as a click does.
    void select_in_rectangle(float x0, float y0, float x1, float y1, int mode);
    // The entity a nearest pick at (x, y) would choose, or null.
    KEntity* nearest_at(float x, float y);
    // mask: bit 0 left, bit 1 middle, bit 2 right. Drags the tool while a handle is held.
    void move(float x, float y, int mask);
    void release(float x, float y);
    // The pointer moves with no button down: the active tool's handle under it, in the pane of
    // the current view, is highlighted. Answers whether the highlight changed (and then asks for
    // a redraw).
    bool hover(float x, float y);
    // The pointer left the pane of viewport: nothing there stays highlighted.
    void hover_left(const KViewport* viewport);
    // Makes the active tool the requested kind and, with a selection, places it there.
    void apply_requested_tool();
    float last_press_x() const { return last_press_x_; }
    float last_press_y() const { return last_press_y_; }
    void set_last_press(float x, float y) {
        last_press_x_ = x;
        last_press_y_ = y;
    }
    // Back to no press at all (−1, −1): after the scene under the pointer changed (Delete, New),
    // a click at the same pixel picks again.
    void forget_last_press() { set_last_press(-1.0f, -1.0f); }
    KTool* active_tool() const { return active_tool_.get(); }
    // The selector owns its tool; null leaves it without one until the next switch.
    void set_active_tool(std::unique_ptr<KTool> tool) { active_tool_ = std::move(tool); }
    int requested_tool() const { return requested_tool_; }
    void set_requested_tool(int kind) { requested_tool_ = kind; }

    void add_observer(KSelectionObserver* observer);
    void remove_observer(KSelectionObserver* observer);
    void notify(const std::string& what);

private:
    // Hands the camera and viewport on to the tool before it handles an event.
    KTool* tool_for_event();
    void place_tool();
    // Announces the selection as it now stands and puts the tool on it.
    void selection_settled();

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
