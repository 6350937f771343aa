#pragma once
// Moving a pane's view camera: zoom towards the pointer, pan, orbit round a pivot and framing a
// box. They change only the camera, never the scene; window pixels have y downwards.
// An orthographic camera shows ±tan(fov / 2)·near up and down, so zooming one changes its field
// of view; a perspective one dollies. A camera's direction is kept as long as the distance to
// what it looks at, its focus, which panning and orbiting keep.

#include "engine/math/vector.h"

namespace engine {

class KCamera;
class KViewport;

// Half the height of what an orthographic camera shows (its field of view and near distance).
float view_half_height(const KCamera& camera);
// The field of view that makes an orthographic camera show ±half_height.
void set_view_half_height(KCamera& camera, float half_height);
// World units per window pixel: across an orthographic camera's picture, or at a perspective
// camera's focus.
float units_per_pixel(const KCamera& camera, const KViewport& viewport);

// The camera's sideways (right) and picture-up axes, unit length.
KVector view_right(const KCamera& camera);
KVector view_up(const KCamera& camera);

// factor < 1 zooms in. An orthographic camera scales what it shows by factor round the point
// under (x, y), which stays under the pointer; a perspective one moves towards the point under
// the pointer by (1 − factor) of its focus distance, its focus coming closer by as much.
void zoom_at(KCamera& camera, const KViewport& viewport, float x, float y, float factor);
// The picture follows the pointer by (dx, dy) pixels: what was under the pointer stays there
// (at the focus, for a perspective camera).
void pan(KCamera& camera, const KViewport& viewport, float dx, float dy);
// Turns the camera round pivot: yaw radians about the world z axis, then pitch radians about
// its own sideways axis; the pitch stops short of looking straight up or down.
void orbit(KCamera& camera, const KVector& pivot, float yaw, float pitch);
// Points the camera at the box's centre from where it looks and fits the box's bounding sphere
// into the viewport, leaving margin (a fraction of the sphere's radius) round it.
void frame_box(KCamera& camera, const KViewport& viewport, const KVector& minimum,
               const KVector& maximum, float margin = 0.1f);

}  // namespace engine
