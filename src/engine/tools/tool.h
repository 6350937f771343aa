#pragma once
// Base of the manipulation tools (move, rotate, scale) that the selection drives: the handle
// set (three shafts, three tips and a centre box) placed at the selection centre, its hit test,
// the constraint a drag lands on, and the rule that every drag leaves exactly one more matrix
// in each selected entity's transform stack.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/matrix.h"
#include "engine/scene/ray.h"
#include "engine/scene/vertex_buffer.h"
#include "engine/tools/constraint.h"

namespace engine {

class KCamera;
class KMeshBox;
class KMeshLine;
class KRenderDevice;
class KSceneSelector;
class KViewport;

enum KToolKind : int { kToolMove = 1, kToolRotate = 2, kToolScale = 3 };

using KPickRay = KRay;

// A pointer event as the tools see it: a drag acts while any button byte is set.
struct KPointerEvent {
    int type = 0;
    std::uint8_t left = 0, middle = 0, right = 0;
    std::uint8_t shift = 0, control = 0, alt = 0;
    bool any_button() const { return left || middle || right; }
};

// Handle colours, packed red in the low byte.
inline constexpr std::uint32_t kHandleRed = 0x0000FF;
inline constexpr std::uint32_t kHandleGreen = 0x00FF00;
inline constexpr std::uint32_t kHandleBlue = 0xFF0000;
inline constexpr std::uint32_t kHandleCyan = 0xFFFF00;
// The handle under the pointer, and the one being dragged, turn yellow.
inline constexpr std::uint32_t kHandleHighlight = 0x00FFFF;

class KTool {
public:
    enum Handle : int { kXTip, kYTip, kZTip, kCentre, kXShaft, kYShaft, kZShaft, kHandleCount };
    enum Axis : int { kAxisNone = 0, kAxisX = 1, kAxisY = 2, kAxisZ = 3, kAxisCentre = 4 };
    using HandleMatrices = std::array<KMatrix, kHandleCount>;

    virtual ~KTool();
    KTool(const KTool&) = delete;
    KTool& operator=(const KTool&) = delete;

    // Draws the handles when the tool is active.
    virtual void draw_handles(KRenderDevice& device) = 0;
    virtual void press(float x, float y, const KPointerEvent& event) = 0;
    virtual void release(float x, float y, const KPointerEvent& event) = 0;
    virtual void drag(float x, float y, const KPointerEvent& event) = 0;
    // Activates the tool and places its handles at centre, sized for the tool's camera.
    virtual void place(const KVector& centre);
    // The handle under the ray, sized for the camera of the pane the ray comes from: the axis it
    // stands for, or kAxisNone. The move and scale tools try the X, Y and Z tips (the arrow
    // heads), then the centre box; the rotate tool its rings, then the centre box. A shaft is no
    // handle: what lies under it can still be clicked.
    virtual int handle_at(const KRay& ray) const;
    // The handle under the ray, if any, sets the axis and starts dragging.
    bool hit_test(const KRay& ray);
    virtual int kind() const = 0;

    bool active() const { return active_ != 0; }
    // An inactive tool has no handle under the pointer either.
    void set_active(bool active);
    // The pointer rests over the handle of axis (kAxisNone: over none) in the pane of viewport.
    // Answers whether that changes what is drawn highlighted.
    bool set_hover(int axis, const KViewport* viewport);
    int hovered_axis() const { return hovered_axis_; }
    const KViewport* hover_viewport() const { return hover_viewport_; }
    // The handle drawn highlighted in the pane being drawn (the tool's viewport): the one being
    // dragged, in every pane; else the one the pointer rests on, in its own pane.
    int highlighted_axis() const;
    bool dragging() const { return dragging_ != 0; }
    void set_dragging(bool dragging) { dragging_ = dragging ? 1 : 0; }
    bool button_held() const { return button_held_ != 0; }
    KSceneSelector* selector() const { return selector_; }
    void set_selector(KSceneSelector* selector) { selector_ = selector; }
    KCamera* camera() const { return camera_; }
    KViewport* viewport() const { return viewport_; }
    void set_view(KCamera* camera, KViewport* viewport) {
        camera_ = camera;
        viewport_ = viewport;
    }
    int axis() const { return axis_; }
    const std::string& name() const { return name_; }
    const KConstraint& constraint() const { return constraint_; }
    const KMatrix& orientation() const { return orientation_; }
    const KVector& press_point() const { return press_point_; }
    const KVector& current_point() const { return current_point_; }
    // The handles as placed, sized for the camera the tool had then.
    const KMatrix& handle_matrix(int handle) const { return handles_[std::size_t(handle)]; }
    // Where the handles were last placed.
    const KVector& placed_centre() const { return placed_centre_; }

    // The handle scale s for a centre seen through camera (in viewport, whose shape stands in
    // for the camera's aspect when given). Each pane sizes the handles with its own camera, so
    // they keep about the same size on its screen and stay inside it: through a perspective
    // camera s = 0.1 × (depth of centre in its eye space) + 0.5; through an orthographic one,
    // whose picture does not change with distance, s is kOrthographicHandleFraction of the
    // smaller half-side of the visible area. Without a camera s = 1.5.
    static float handle_scale(const KVector& centre, const KCamera* camera,
                              const KViewport* viewport = nullptr);
    static constexpr float kOrthographicHandleFraction = 0.5f;
    // Handle lines are drawn this wide, the highlighted one wider.
    static constexpr float kHandleLineWidth = 2.0f;
    static constexpr float kHighlightLineWidth = 3.0f;
    // The handle matrices at centre with that scale.
    static HandleMatrices handle_matrices(const KVector& centre, const KCamera* camera,
                                          const KViewport* viewport = nullptr);

protected:
    KTool(KSceneSelector* selector, std::string name);

    // The ray under a window point through the tool's camera and viewport; false (ray left as
    // it was) without them.
    bool ray_at(float x, float y, KRay& ray) const;
    // Press and current ray both at (x, y).
    void build_rays(float x, float y);
    // The selection centre; false (after "Error m_SceneSelector is NULL") without a selector.
    bool selection_centre(KVector& centre) const;
    // Axis 1..3: the line through centre along that axis of the orientation; axis 4: the plane
    // through centre facing the camera. Without camera or viewport "Camera IS NULL" is shown and
    // the constraint stays as it was.
    void set_up_axis_constraint(const KVector& centre);
    void set_constraint(const KConstraint& constraint) { constraint_ = constraint; }

    void base_press(float x, float y);
    // Sets the button-held flag from the event and answers it; while it is set the current
    // point follows the pointer.
    bool base_drag(float x, float y, const KPointerEvent& event);
    void base_release(float x, float y);

    // Every selected entity gets one more matrix at press ...
    void push_identity_on_selection();
    // ... which each drag replaces.
    void replace_last_on_selection(const KMatrix& matrix);

    // Shafts and box tips in red, green and blue, and the centre box in cyan when asked for;
    // the highlighted handle in yellow.
    void draw_handle_set(KRenderDevice& device, const HandleMatrices& matrices, bool centre_box);
    // Shafts with cone heads; the centre box only while it is highlighted.
    void draw_arrows(KRenderDevice& device, const HandleMatrices& matrices);
    // A ring round each axis whose plane the pane does not see edge on, and the centre box.
    void draw_rings(KRenderDevice& device, const HandleMatrices& matrices);
    void draw_shafts(KRenderDevice& device, const HandleMatrices& matrices);
    // The handle's colour: its axis colour, or yellow while highlighted.
    std::uint32_t handle_colour(int axis) const;
    // Whether the pane sees the ring round axis as more than a line: its plane is turned at
    // least kEdgeOnLimit (cosine) from edge on towards the eye. Without a camera every ring shows.
    bool ring_in_view(int axis) const;
    static constexpr float kEdgeOnLimit = 0.1f;
    // How far from a ring (in handle scales) the pointer's ray may pass and still take it.
    static constexpr float kRingReach = 0.08f;
    // The handle scale at the placed centre for the tool's current camera and viewport.
    float placed_scale() const;
    // The nearest ring the pane shows within reach of the ray, else the centre box, else none.
    int ring_handle_at(const KRay& ray) const;

    const HandleMatrices& handles() const { return handles_; }
    // The handles at the placed centre, sized for the tool's current camera and viewport (the
    // pane being drawn, or the pane the event comes from).
    HandleMatrices placed_handles_in_view() const;
    const KRay& press_ray() const { return press_ray_; }
    const KRay& current_ray() const { return current_ray_; }

private:
    void draw_box(KRenderDevice& device, const KMatrix& matrix, std::uint32_t colour);

    std::unique_ptr<KMeshBox> handle_box_;
    std::unique_ptr<KMeshLine> handle_line_;
    KVertexBuffer cone_;
    KVertexBuffer ring_;
    int hovered_axis_ = 0;
    const KViewport* hover_viewport_ = nullptr;
    HandleMatrices handles_;
    KVector placed_centre_;
    std::uint8_t active_ = 0;
    std::uint8_t dragging_ = 0;
    KSceneSelector* selector_;
    KCamera* camera_ = nullptr;
    KViewport* viewport_ = nullptr;
    std::uint8_t button_held_ = 0;
    float press_x_ = 0, press_y_ = 0;
    float release_x_ = 0, release_y_ = 0;
    float current_x_ = 0, current_y_ = 0;
    KRay press_ray_;
    KRay current_ray_;
    int axis_ = kAxisNone;
    std::string name_;
    KConstraint constraint_;
    KMatrix orientation_;
    KVector press_point_;
    KVector current_point_;
};

// A new tool of that kind (1 move, 2 rotate, 3 scale; any other kind moves) for the selector.
std::unique_ptr<KTool> make_tool(int kind, KSceneSelector* selector);

}  // namespace engine
