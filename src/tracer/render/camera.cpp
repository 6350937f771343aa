/*
 * Creates, copies, moves and destroys perspective cameras and turns image coordinates into primary
 * rays. Each ray starts inside the objects that contain the camera, which are found for the first
 * ray after camera_interiors_known is cleared and then copied into every ray.
 */
#include "tracer/render/camera.h"

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/interior/interior.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"

namespace tracer {

Camera* create_camera() {
    Camera* camera = tracer_new<Camera>("camera");
    camera->transform = create_transform();
    return camera;
}

Camera* copy_camera(const Camera* camera) {
    if (camera == nullptr) return nullptr;
    Camera* copy = tracer_new<Camera>("camera");
    *copy = *camera;
    // The assignment copied the transform pointer; the copy gets its own from copy_transform
    // because destroy_camera destroys the transform of each camera it frees.
    copy->transform = copy_transform(camera->transform);
    return copy;
}

void destroy_camera(Camera* camera) {
    if (camera == nullptr) return;
    destroy_transform(camera->transform);
    tracer_free(camera);
}

void translate_camera(Camera* camera, const Vector3& vector) {
    // Only the points move; direction, up and right are left unchanged.
    camera->location += vector;
    camera->look_at += vector;
    camera->focal_point += vector;
}

void transform_camera(Camera* camera, const Transform& transform) {
    camera->location = transform_point(transform, camera->location);
    camera->direction = transform_direction(transform, camera->direction);
    camera->up = transform_direction(transform, camera->up);
    camera->right = transform_direction(transform, camera->right);
    // A camera without a transform record keeps none; otherwise the transform is composed into it.
    if (camera->transform != nullptr) compose_transforms(*camera->transform, transform);
}

bool create_ray(Ray* ray, double x, double y) {
    const Camera& camera = *g_scene.camera;
    // Any type other than perspective is a fatal error, so the function returns true whenever it
    // returns.
    if (camera.type != kPerspectiveCamera) fatal_error("Unknown camera type in create_ray().");
    // Later compatibility versions shift the sample half a pixel on each axis.
    if (g_options.compatibility_version > 349) {
        x += 0.5;
        y -= 0.5;
    }
    ray->origin = camera.location;
    ray->index = -1;
    const double width = g_scene.width, height = g_scene.height;
    // sy grows towards the top of the image: width 100 with x 49.5 gives sx −0.005, and height 100
    // with y 0 gives sy 0.49.
    const double sx = x / width - 0.5;
    const double sy = ((height - 1.0) - y) / height - 0.5;
    ray->direction = camera.direction + sx * camera.right + sy * camera.up;
    // Only the ray's origin is used there, so the direction can still be unnormalized.
    find_camera_interiors(ray, !g_frame.camera_interiors_known);
    ray->direction = normalize(ray->direction);
    return true;
}

void find_camera_interiors(Ray* ray, bool recompute) {
    RenderFrame& state = g_frame;
    if (recompute) {
        state.camera_interior_count = 0;
        for (SceneObject* object = g_scene.object_list; object != nullptr; object = object->next) {
            if (object->interior == nullptr) continue;
            if (!inside_object(ray->origin, object)) continue;
            // Up to kMaxContainingInteriors − 1 interiors are kept; one more is fatal.
            if (state.camera_interior_count >= kMaxContainingInteriors - 1)
                fatal_error("Too many nested objects");
            state.camera_interiors[state.camera_interior_count++] = object->interior;
        }
        state.camera_interiors_known = true;
    }
    for (int i = 0; i < state.camera_interior_count; ++i) ray->interiors[i] = state.camera_interiors[i];
    // index is the last filled slot, −1 when the camera is in no object.
    ray->index = state.camera_interior_count - 1;
    // The warning about a non-hollow container is given at most once while camera_warning_given
    // stays set.
    if (!state.camera_warning_given) {
        state.camera_warning_given = true;
        for (int i = 0; i < state.camera_interior_count; ++i) {
            if (!state.camera_interiors[i]->hollow) {
                warning(0, "Camera is inside a non-hollow object. Fog and participating media\nmay not work as expected.");
                break;
            }
        }
    }
}

}  // namespace tracer
