// A camera item's tracer camera: the view camera's eye and viewing direction, a perspective
// projection whose angle follows the view camera's, and the z-up sky of the modeller's world.

#include <cmath>
#include <numbers>

#include "scene/conversion/scene_builder.h"
#include "scene/conversion/tracer_placement.h"
#include "scene/items/camera_item.h"
#include "tracer/core/messages.h"
#include "tracer/render/camera.h"

namespace scene {

namespace {

constexpr double kAspect = 4.0 / 3.0;
constexpr double kTiny = 1e-10;
constexpr double kOrthographicAngle = 5.0;

double tan_half_degrees(double angle) { return std::tan(angle * std::numbers::pi / 360.0); }

bool negligible(const tracer::Vector3& v) {
    return std::fabs(v.x) < kTiny && std::fabs(v.y) < kTiny && std::fabs(v.z) < kTiny;
}

// Turns the camera towards its look-at point, keeping the lengths (and so the angle) of the
// image plane's vectors and the handedness they had.
void point_camera(tracer::Camera& camera) {
    const double direction_length = tracer::length(camera.direction);
    const double up_length = tracer::length(camera.up);
    const double handedness = tracer::dot(tracer::cross(camera.up, camera.direction), camera.right);

    tracer::Vector3 direction = camera.look_at - camera.location;
    if (tracer::dot(direction, direction) < kTiny)
        tracer::fatal_error("Camera location and look_at point must be different.");
    direction = tracer::normalize(direction);
    tracer::Vector3 right = tracer::cross(direction, camera.sky);
    if (negligible(right)) right = camera.right;
    right = tracer::normalize(right);
    const tracer::Vector3 up = tracer::cross(right, direction);

    camera.direction = direction * direction_length;
    // Only a frame that was left-handed turns the image over; the starting frame is degenerate
    // (up along direction) and must not, or the picture would mirror what the panes show.
    camera.right = right * (handedness < 0.0 ? -kAspect : kAspect);
    camera.up = up * up_length;
}

void warn_unless_perpendicular(const tracer::Camera& camera) {
    const double a = tracer::dot(camera.up, camera.right);
    const double b = tracer::dot(camera.direction, camera.right);
    const double c = tracer::dot(camera.up, camera.direction);
    if (std::fabs(a) > kTiny || std::fabs(b) > kTiny || std::fabs(c) > kTiny)
        tracer::warning(0, "Camera vectors are not perpendicular.\nMaking look_at the last statement may help.");
}

}  // namespace

void aim_camera(tracer::Camera* camera) {
    try {
        point_camera(*camera);
    } catch (const tracer::RenderAbort&) {
        // The record is nobody's yet: it goes before the render unwinds.
        tracer::destroy_camera(camera);
        throw;
    }
    const double focal_distance = tracer::length(camera->focal_point - camera->location);
    camera->focal_distance = focal_distance == 0.0 ? 1.0 : focal_distance;
    warn_unless_perpendicular(*camera);
}

tracer::Camera* EngGenCamera::make_camera() {
    const engine::KCamera& view = camera();
    tracer::Camera* result = tracer::create_camera();
    tracer::Camera& c = *result;
    c.location = to_tracer(view.position());
    c.look_at = c.location + to_tracer(view.direction());
    c.type = tracer::kPerspectiveCamera;
    // The orthographic panes have no angle of their own: a narrow perspective stands in.
    c.angle = view.projection_kind() == engine::kPerspective ? 2.0 * double(view.field_of_view())
                                                             : kOrthographicAngle;
    c.up = {0.0, 0.0, 1.0};
    // Kept when looking straight down or up: x runs to the right there, as in the top pane.
    c.right = {kAspect, 0.0, 0.0};
    c.sky = {0.0, 0.0, 1.0};
    c.direction = tracer::normalize(c.direction) * (0.5 * kAspect / tan_half_degrees(c.angle));

    aim_camera(result);
    return result;
}

}  // namespace scene
