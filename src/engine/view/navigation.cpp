/*
 * Moves the camera in response to pointer input in a viewport: zoom towards the pointer, pan,
 * orbit around a pivot, and framing a box. Screen distances become world units through
 * units_per_pixel. That reads the orthographic half-height, or in perspective the half-height at
 * the focus distance, which is the length of the camera's direction vector. Orthographic zoom
 * changes the field of view, because the orthographic extent is derived from it and the near
 * distance. Moves that shift the focus rescale the direction so its length stays the focus
 * distance.
 */
#include "engine/view/navigation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/math/matrix.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"

namespace engine {

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
// An orthographic picture never shrinks below this or grows beyond the near distance's reach.
constexpr float kSmallestHalfHeight = 1e-3f;
constexpr float kWidestAngle = 179.0f;

float focus_distance(const KCamera& camera) {
    // The floor keeps a zero-length direction from giving a zero focus distance.
    return std::max(length(camera.direction()), 1e-3f);
}

KVector unit_direction(const KCamera& camera) {
    return normalise(camera.direction());
}

// The viewport's height in pixels, never zero.
float pixel_height(const KViewport& viewport) {
    return float(std::max(viewport.pixel_rect().height, 1));
}

float pixel_aspect(const KViewport& viewport) {
    const KPixelRect rect = viewport.pixel_rect();
    return rect.height > 0 && rect.width > 0 ? float(rect.width) / float(rect.height) : 1.0f;
}

// The pointer's offset from the picture's centre in pixels, x right and y up.
void offset_from_centre(const KViewport& viewport, float x, float y, float& ox, float& oy) {
    const KPixelRect rect = viewport.pixel_rect();
    // Pointer y counts down from the window's top, while the pane rectangle is compared upwards
    // from the bottom. Example: window 600 high, pane (0, 0, 800, 600), pointer (500, 100) gives
    // an offset of (100, 200).
    const float window_y = float(viewport.window_height()) - y;
    ox = x - (float(rect.x) + float(rect.width) / 2.0f);
    oy = window_y - (float(rect.y) + float(rect.height) / 2.0f);
}

KVector rotate_about(const KVector& v, const KVector& axis, float angle) {
    const KVector k = normalise(axis);
    const float c = std::cos(angle), s = std::sin(angle);
    // Rodrigues' formula: turns v about the unit axis by angle radians, anticlockwise looking down
    // the axis.
    return v * c + cross(k, v) * s + k * (dot(k, v) * (1.0f - c));
}

void set_field_of_view(KCamera& camera, float field_of_view) {
    camera.set_projection(field_of_view, camera.aspect(), camera.near_distance(),
                          camera.far_distance());
}

}  // namespace

float view_half_height(const KCamera& camera) {
    return std::tan(camera.field_of_view() / (2.0f * kDegrees)) * camera.near_distance();
}

void set_view_half_height(KCamera& camera, float half_height) {
    const float near = std::max(camera.near_distance(), 1e-6f);
    const float h = std::max(half_height, kSmallestHalfHeight);
    // Example: near 1 and half-height 1 give 90°; the cap at 179° bounds the largest picture.
    set_field_of_view(camera, std::min(2.0f * std::atan(h / near) * kDegrees, kWidestAngle));
}

float units_per_pixel(const KCamera& camera, const KViewport& viewport) {
    const float half_height =
        camera.projection_kind() == kOrthographic
            ? view_half_height(camera)
            : std::tan(camera.field_of_view() / (2.0f * kDegrees)) * focus_distance(camera);
    return 2.0f * half_height / pixel_height(viewport);
}

KVector view_right(const KCamera& camera) {
    const KMatrix view = camera.view_matrix();
    // Row 0 of the view rotation, which is the camera's right axis in world coordinates.
    return normalise(KVector{view[0], view[4], view[8]});
}

KVector view_up(const KCamera& camera) {
    const KMatrix view = camera.view_matrix();
    return normalise(KVector{view[1], view[5], view[9]});
}

void zoom_at(KCamera& camera, const KViewport& viewport, float x, float y, float factor) {
    // Rejects zero, negative and NaN factors; factors below 1 zoom in.
    if (!(factor > 0.0f)) return;
    float ox = 0, oy = 0;
    offset_from_centre(viewport, x, y, ox, oy);
    if (camera.projection_kind() == kOrthographic) {
        const float before = view_half_height(camera);
        set_view_half_height(camera, before * factor);
        // The scale actually reached (the field of view has its limits).
        const float reached = view_half_height(camera) / before;
        const float upp = 2.0f * before / pixel_height(viewport);
        const KVector under = view_right(camera) * (ox * upp) + view_up(camera) * (oy * upp);
        // Shifting by under·(1 − reached) keeps the world point under the pointer on the same
        // pixel. Example: factor 0.5 with that point 100 units right of centre moves the camera 50
        // units right.
        camera.set_position(camera.position() + under * (1.0f - reached));
        return;
    }
    // Towards the point at focus depth under the pointer.
    const float focus = focus_distance(camera);
    const float upp = units_per_pixel(camera, viewport);
    const KVector target = camera.position() + unit_direction(camera) * focus +
                           view_right(camera) * (ox * upp) + view_up(camera) * (oy * upp);
    const KVector towards = normalise(target - camera.position());
    // Example: factor 0.8 and focus 10 step the camera 2 units towards the target; a factor above
    // 1 gives a negative step and backs away.
    const float step = (1.0f - factor) * focus;
    const KVector position = camera.position() + towards * step;
    // The focus comes nearer by as much as the camera moved along its view.
    const float new_focus = std::max(focus - step * dot(towards, unit_direction(camera)), 1e-2f);
    camera.set_position(position);
    camera.set_direction(unit_direction(camera) * new_focus);
}

void pan(KCamera& camera, const KViewport& viewport, float dx, float dy) {
    const float upp = units_per_pixel(camera, viewport);
    // The pointer moved right and down: the camera goes left and up.
    const KVector shift = view_right(camera) * (-dx * upp) + view_up(camera) * (dy * upp);
    camera.set_position(camera.position() + shift);
}

void orbit(KCamera& camera, const KVector& pivot, float yaw, float pitch) {
    const KVector world_up{0, 0, 1};
    KVector offset = camera.position() - pivot;
    KVector direction = camera.direction();
    offset = rotate_about(offset, world_up, yaw);
    direction = rotate_about(direction, world_up, yaw);
    // Keep clear of the poles, where the picture's up would flip.
    const KVector unit = normalise(direction);
    const float elevation = std::asin(std::clamp(unit.z, -1.0f, 1.0f));
    const float limit = 89.0f / kDegrees;
    // Pitch lowers the elevation, and the result is clamped to ±89°. Example: at 80° a pitch of
    // −20° turns only 9°.
    const float allowed = std::clamp(elevation - pitch, -limit, limit) - elevation;
    const KVector side = cross(unit, world_up);
    // Looking straight up or down leaves no sideways axis, so pitch is skipped there.
    if (length(side) > 1e-6f) {
        offset = rotate_about(offset, side, allowed);
        direction = rotate_about(direction, side, allowed);
    }
    camera.set_position(pivot + offset);
    camera.set_direction(direction);
}

void frame_box(KCamera& camera, const KViewport& viewport, const KVector& minimum,
               const KVector& maximum, float margin) {
    const KVector centre = (minimum + maximum) * 0.5f;
    const float radius = std::max(length(maximum - minimum) * 0.5f, 1e-2f);
    const float wanted = radius * (1.0f + margin);
    const float aspect = pixel_aspect(viewport);
    const KVector direction = unit_direction(camera);
    if (camera.projection_kind() == kOrthographic) {
        // Keep the camera's distance, but never so close that the near plane cuts the box.
        const float distance =
            std::max(focus_distance(camera), radius + 2.0f * camera.near_distance());
        // Dividing by an aspect below 1 keeps a tall pane wide enough for the box.
        set_view_half_height(camera, wanted / std::min(1.0f, aspect));
        camera.set_position(centre - direction * distance);
        camera.set_direction(direction * distance);
        return;
    }
    const float half_vertical = camera.field_of_view() / (2.0f * kDegrees);
    const float half_horizontal = std::atan(std::tan(half_vertical) * aspect);
    const float distance =
        std::max(wanted / std::sin(std::min(half_vertical, half_horizontal)),
                 radius + camera.near_distance());
    camera.set_position(centre - direction * distance);
    // Setting the direction's length to the distance puts the focus on the box centre.
    camera.set_direction(direction * distance);
}

}  // namespace engine
