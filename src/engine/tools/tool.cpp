/*
 * Implements what the move, rotate and scale tools share: handle matrices sized per camera,
 * picking a handle under a pointer ray, hover and highlight per pane, constrained drag points,
 * edits of the selected entities' transform stacks, and drawing. hit_test stores the axis and sets
 * dragging, and set_up_axis_constraint turns that axis into a line or a plane. base_press,
 * base_drag and base_release then meet current_ray_ with that constraint to fill press_point_ and
 * current_point_. set_view picks the camera and viewport used for sizing, rays and ring
 * visibility.
 */
#include "engine/tools/tool.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/meshes/primitive_meshes.h"
#include "engine/render/render_device.h"
#include "engine/scene/scene_selector.h"
#include "engine/tools/handle_shapes.h"
#include "engine/tools/tool_move.h"
#include "engine/tools/tool_rotate.h"
#include "engine/tools/tool_scale.h"
#include "engine/view/camera.h"
#include "engine/view/pick_ray.h"
#include "engine/view/viewport.h"
#include "framework/messages.h"

namespace engine {

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// The world box of the unit box (±0.5) under matrix, against the ray.
bool ray_hits_unit_box(const KRay& ray, const KMatrix& matrix) {
    // Seeded at ±1e30 so the first corner replaces both.
    KVector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int corner = 0; corner < 8; ++corner) {
        // Bit 0 picks x, bit 1 y and bit 2 z: corner 5 is (+0.5, −0.5, +0.5).
        const KVector p = transform_point(
            matrix,
            {corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f});
        lo = component_min(lo, p);
        hi = component_max(hi, p);
    }
    // The test uses the axis-aligned box round the carried corners, which is larger than the
    // handle itself when the handle is turned.
    return ray_hits_box(ray, (lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// The orientation's image of a unit axis (direction only).
KVector oriented_axis(const KMatrix& orientation, int axis) {
    // Axis 1 to 3 reads entries 0–2, 4–6 or 8–10 of the orientation; only those axes reach it
    // here.
    const int column = 4 * (axis - 1);
    return normalise({orientation[column], orientation[column + 1], orientation[column + 2]});
}

}  // namespace

// The cone gets 16 segments; the ring uses kRingSegments, the chord count the ring hit test
// measures with.
KTool::KTool(KSceneSelector* selector, std::string name)
    : handle_box_(std::make_unique<KMeshBox>(false, "Toolhandle")),
      handle_line_(std::make_unique<KMeshLine>()),
      cone_(make_cone_buffer(16)),
      ring_(make_ring_buffer(kRingSegments)),
      selector_(selector),
      name_(std::move(name)) {}

KTool::~KTool() = default;

float KTool::handle_scale(const KVector& centre, const KCamera* camera, const KViewport* viewport) {
    if (camera == nullptr) return 1.5f;
    if (camera->projection_kind() != kOrthographic)
        return 0.1f * -transform_point(camera->view_matrix(), centre).z + 0.5f;
    // The orthographic picture shows ±half_height vertically and ±half_height × aspect across,
    // however far away the camera stands.
    float aspect = camera->aspect();
    if (viewport != nullptr) {
        const KPixelRect rect = viewport->pixel_rect();
        // Both sides must be positive, so a collapsed viewport keeps the camera's own aspect; 800
        // × 600 gives 1.333.
        if (rect.width > 0 && rect.height > 0) aspect = float(rect.width) / float(rect.height);
    }
    // fov × π / 360 is half the field of view in radians: 90° with near distance 10 gives
    // half_height 10.
    const float half_height =
        std::tan(camera->field_of_view() * std::numbers::pi_v<float> / 360.0f) *
        camera->near_distance();
    // min(1, aspect) picks the smaller half-side: aspect 1.333 gives s = 0.5 × 10 = 5, and aspect
    // 0.5 gives 2.5.
    return kOrthographicHandleFraction * std::fabs(half_height) * std::min(1.0f, aspect);
}

KTool::HandleMatrices KTool::handle_matrices(const KVector& centre, const KCamera* camera,
                                             const KViewport* viewport) {
    const float s = handle_scale(centre, camera, viewport);
    const KMatrix ts = KMatrix::translation(centre) * KMatrix::scale(s, s, s);
    // The tip box, 0.2 of the unit space across, sits at the shaft's end, x = 1.
    const KMatrix tip = KMatrix::translation(1, 0, 0) * KMatrix::scale(0.2f, 0.2f, 0.2f);
    const KMatrix ry = KMatrix::rotation_y(kHalfPi);  // +x to +z
    // The Y and Z handles reuse the x-axis geometry turned onto their axes; with s = 2 at the
    // origin, the Y tip's hit box centres at (0, 2, 0) and is 0.4 across.
    const KMatrix rz = KMatrix::rotation_z(kHalfPi);  // +x to +y
    HandleMatrices m;
    m[kXShaft] = ts;
    m[kYShaft] = ts * rz;
    m[kZShaft] = ts * ry;
    m[kXTip] = m[kXShaft] * tip;
    m[kYTip] = m[kYShaft] * tip;
    m[kZTip] = m[kZShaft] * tip;
    m[kCentre] = ts * KMatrix::scale(0.2f, 0.2f, 0.2f);
    return m;
}

void KTool::place(const KVector& centre) {
    active_ = 1;
    dragging_ = 0;
    placed_centre_ = centre;
    // handles_ keeps the size for the camera set at this moment; other panes size again from
    // placed_centre_.
    handles_ = handle_matrices(centre, camera_, viewport_);
}

KTool::HandleMatrices KTool::placed_handles_in_view() const {
    return handle_matrices(placed_centre_, camera_, viewport_);
}

int KTool::handle_at(const KRay& ray) const {
    // The ray comes from the pane that delivers the event: its handles are the ones the user
    // sees there.
    const HandleMatrices handles = camera_ != nullptr ? placed_handles_in_view() : handles_;
    const Handle order[] = {kXTip, kYTip, kZTip, kCentre};
    const int axes[] = {kAxisX, kAxisY, kAxisZ, kAxisCentre};
    for (int i = 0; i < 4; ++i) {
        // The first hit in this order wins, not the nearest, so where a tip box overlaps the
        // centre box the tip is taken.
        if (ray_hits_unit_box(ray, handles[std::size_t(order[i])])) return axes[i];
    }
    return kAxisNone;
}

float KTool::placed_scale() const {
    return camera_ != nullptr ? handle_scale(placed_centre_, camera_, viewport_) : 1.5f;
}

bool KTool::ring_in_view(int axis) const {
    if (camera_ == nullptr) return true;
    // Towards the handles from the eye: the same for the whole picture of a flat pane.
    const KVector sight = camera_->projection_kind() == kOrthographic
                              ? camera_->direction()
                              : placed_centre_ - camera_->position();
    // A centre at the eye gives no direction, so every ring shows.
    if (length(sight) < 1e-6f) return true;
    // Edge on means the sight is at right angles to the ring's axis (cosine 0); a cosine of 0.05
    // hides the ring, and 0.1 or more shows it.
    return std::fabs(dot(normalise(sight), oriented_axis(orientation_, axis))) >= kEdgeOnLimit;
}

int KTool::ring_handle_at(const KRay& ray) const {
    const float s = placed_scale();
    int nearest = kAxisNone;
    // Starting best at the reach lets only rings within kRingReach × s qualify: with s = 2 the ray
    // must pass within 0.16.
    float best = kRingReach * s;
    for (int axis = kAxisX; axis <= kAxisZ; ++axis) {
        if (!ring_in_view(axis)) continue;
        const float distance =
            ray_ring_distance(ray, placed_centre_, oriented_axis(orientation_, axis), s);
        // <= lets a later axis win a tie.
        if (distance <= best) {
            best = distance;
            nearest = axis;
        }
    }
    // A ring takes precedence; the centre box is tried only when no ring is within reach.
    if (nearest != kAxisNone) return nearest;
    const HandleMatrices handles = camera_ != nullptr ? placed_handles_in_view() : handles_;
    return ray_hits_unit_box(ray, handles[kCentre]) ? int(kAxisCentre) : int(kAxisNone);
}

bool KTool::hit_test(const KRay& ray) {
    const int axis = handle_at(ray);
    // A miss leaves axis_ and the dragging flag as they were.
    if (axis == kAxisNone) return false;
    axis_ = axis;
    dragging_ = 1;
    return true;
}

void KTool::set_active(bool active) {
    active_ = active ? 1 : 0;
    // A hover left over from an inactive tool would otherwise keep a handle highlighted.
    if (!active) set_hover(kAxisNone, nullptr);
}

bool KTool::set_hover(int axis, const KViewport* viewport) {
    // A hover over no handle carries no viewport, so moving between panes over empty space
    // compares equal and answers false.
    if (axis == kAxisNone) viewport = nullptr;
    if (axis == hovered_axis_ && viewport == hover_viewport_) return false;
    hovered_axis_ = axis;
    hover_viewport_ = viewport;
    return true;
}

int KTool::highlighted_axis() const {
    if (dragging_) return axis_;
    // Hover highlights only in its own pane: hover_viewport_ must be the viewport now being drawn.
    return hover_viewport_ != nullptr && hover_viewport_ == viewport_ ? hovered_axis_ : int(kAxisNone);
}

std::uint32_t KTool::handle_colour(int axis) const {
    // Highlight wins over the axis colour; the packed 0x00FFFF sets the red and green bytes.
    if (axis == highlighted_axis()) return kHandleHighlight;
    switch (axis) {
        case kAxisX:
            return kHandleRed;
        case kAxisY:
            return kHandleGreen;
        case kAxisZ:
            return kHandleBlue;
        default:
            return kHandleCyan;
    }
}

bool KTool::ray_at(float x, float y, KRay& ray) const {
    if (camera_ == nullptr || viewport_ == nullptr) return false;
    ray = pick_ray(*camera_, *viewport_, x, y);
    return true;
}

void KTool::build_rays(float x, float y) {
    // current_ray_ changes only when the press ray was built, so without a view both stay on their
    // old rays.
    if (ray_at(x, y, press_ray_)) current_ray_ = press_ray_;
}

bool KTool::selection_centre(KVector& centre) const {
    if (selector_ == nullptr) {
        framework::show_message("Error m_SceneSelector is NULL");
        return false;
    }
    centre = selector_->centre();
    return true;
}

void KTool::set_up_axis_constraint(const KVector& centre) {
    if (camera_ == nullptr || viewport_ == nullptr) {
        framework::show_message("Camera IS NULL");
        return;
    }
    // Any other axis, kAxisNone included, leaves the previous constraint in place.
    if (axis_ >= kAxisX && axis_ <= kAxisZ) {
        constraint_ = KConstraint::line(centre, oriented_axis(orientation_, axis_));
    } else if (axis_ == kAxisCentre) {
        constraint_ = KConstraint::plane_through(centre, normalise(camera_->direction()));
    }
}

void KTool::base_press(float x, float y) {
    press_x_ = x;
    press_y_ = y;
    // The point comes from current_ray_ as it stands, not from (x, y), so build_rays has to run
    // first for it to lie under the press.
    press_point_ = constrain(constraint_, current_ray_);
    current_point_ = press_point_;
}

bool KTool::base_drag(float x, float y, const KPointerEvent& event) {
    button_held_ = event.any_button() ? 1 : 0;
    if (!button_held_) return false;
    // The result is ignored: without a view current_ray_ stays as it was and the point is
    // recomputed on the old ray.
    ray_at(x, y, current_ray_);
    current_point_ = constrain(constraint_, current_ray_);
    current_x_ = x;
    current_y_ = y;
    return true;
}

void KTool::base_release(float x, float y) {
    release_x_ = x;
    release_y_ = y;
    button_held_ = 0;
    // Release recomputes the point on the last drag ray; (x, y) is only stored.
    current_point_ = constrain(constraint_, current_ray_);
}

void KTool::push_identity_on_selection() {
    if (selector_ == nullptr) return;
    // The identity changes nothing until a drag replaces it.
    for (KEntity* entity : selector_->selected()) entity->transforms().push(KMatrix::identity());
}

void KTool::replace_last_on_selection(const KMatrix& matrix) {
    if (selector_ == nullptr) return;
    for (KEntity* entity : selector_->selected()) {
        // Pop then push keeps the count; on an empty stack pop does nothing, so the push adds a
        // matrix.
        entity->transforms().pop();
        entity->transforms().push(matrix);
    }
}

void KTool::draw_box(KRenderDevice& device, const KMatrix& matrix, std::uint32_t colour) {
    device.push_model_view();
    // The push and pop pair keeps the handle's matrix off the model-view stack once the draw is
    // done.
    device.multiply_model_view(matrix);
    device.draw_vertices(*handle_box_->vertex_buffer(), colour);
    device.pop_model_view();
}

void KTool::draw_shafts(KRenderDevice& device, const HandleMatrices& m) {
    const Handle shafts[] = {kXShaft, kYShaft, kZShaft};
    for (int i = 0; i < 3; ++i) {
        const int axis = kAxisX + i;
        device.set_line_width(axis == highlighted_axis() ? kHighlightLineWidth : kHandleLineWidth);
        device.push_model_view();
        device.multiply_model_view(m[std::size_t(shafts[i])]);
        device.draw_vertices(*handle_line_->vertex_buffer(), handle_colour(axis));
        device.pop_model_view();
    }
    // Line width goes back to 1 for whatever is drawn next.
    device.set_line_width(1.0f);
}

void KTool::draw_handle_set(KRenderDevice& device, const HandleMatrices& m, bool centre_box) {
    device.set_polygon_mode(kDisplayShaded);
    draw_shafts(device, m);
    const Handle tips[] = {kXTip, kYTip, kZTip};
    for (int i = 0; i < 3; ++i) draw_box(device, m[std::size_t(tips[i])], handle_colour(kAxisX + i));
    if (centre_box) draw_box(device, m[kCentre], handle_colour(kAxisCentre));
}

void KTool::draw_arrows(KRenderDevice& device, const HandleMatrices& m) {
    device.set_polygon_mode(kDisplayShaded);
    draw_shafts(device, m);
    // Each head a cone 0.3 long and 0.18 across, centred where the box tips of the other tools
    // sit, its point outwards.
    const KMatrix head = KMatrix::translation(1, 0, 0) * KMatrix::scale(0.3f, 0.18f, 0.18f);
    const Handle shafts[] = {kXShaft, kYShaft, kZShaft};
    for (int i = 0; i < 3; ++i) {
        device.push_model_view();
        device.multiply_model_view(m[std::size_t(shafts[i])] * head);
        device.draw_vertices(cone_, handle_colour(kAxisX + i));
        device.pop_model_view();
    }
    // The centre box moves in the plane facing the camera; it shows when the pointer finds it.
    if (highlighted_axis() == kAxisCentre) draw_box(device, m[kCentre], kHandleHighlight);
}

void KTool::draw_rings(KRenderDevice& device, const HandleMatrices& m) {
    device.set_polygon_mode(kDisplayShaded);
    // The ring round an axis is the unit circle across the x axis under that axis's shaft.
    const Handle shafts[] = {kXShaft, kYShaft, kZShaft};
    for (int i = 0; i < 3; ++i) {
        const int axis = kAxisX + i;
        // Hidden rings are skipped here for drawing, just as ring_handle_at skips them for
        // picking.
        if (!ring_in_view(axis)) continue;
        device.set_line_width(axis == highlighted_axis() ? kHighlightLineWidth : kHandleLineWidth);
        device.push_model_view();
        device.multiply_model_view(m[std::size_t(shafts[i])]);
        device.draw_vertices(ring_, handle_colour(axis));
        device.pop_model_view();
    }
    device.set_line_width(1.0f);
    // Unlike the arrows, the rings always show the centre box.
    draw_box(device, m[kCentre], handle_colour(kAxisCentre));
}

std::unique_ptr<KTool> make_tool(int kind, KSceneSelector* selector) {
    switch (kind) {
        case kToolRotate:
            return std::make_unique<KToolRotate>(selector);
        case kToolScale:
            return std::make_unique<KToolScale>(selector);
        default:
            return std::make_unique<KToolMove>(selector);
    }
}

}  // namespace engine
