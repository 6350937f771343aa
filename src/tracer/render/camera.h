#pragma once
// The camera record and primary rays.

#include "tracer/math/transform.h"
#include "tracer/math/vector.h"
#include "tracer/objects/object.h"

namespace tracer {

inline constexpr int kPerspectiveCamera = 1;

struct Camera {
    Vector3 location{0.0, 0.0, 0.0};
    Vector3 direction{0.0, 0.0, 1.0};  // its length sets the field of view
    Vector3 up{0.0, 1.0, 0.0};
    Vector3 right{1.33, 0.0, 0.0};
    Vector3 sky{0.0, 1.0, 0.0};
    Vector3 look_at{0.0, 0.0, 1.0};
    Vector3 focal_point{0.0, 0.0, 1.0};
    double focal_distance = -1.0;
    double aperture = 0.0;
    int blur_samples = 0;
    double confidence = 0.9;
    double variance = 1.0 / 10000.0;
    int type = kPerspectiveCamera;
    double angle = 90.0;
    double horizontal_angle = 360.0;
    double vertical_angle = 180.0;
    Transform* transform = nullptr;
};

Camera* create_camera();
Camera* copy_camera(const Camera* camera);
void destroy_camera(Camera* camera);
void translate_camera(Camera* camera, const Vector3& vector);
void transform_camera(Camera* camera, const Transform& transform);

// Fills the ray for the image position (x, y) in pixels (x right, y down). False when the
// position gives no ray.
bool create_ray(Ray* ray, double x, double y);
// Fills the ray's containing interiors with those of the camera position, computing them
// from the scene when asked.
void find_camera_interiors(Ray* ray, bool recompute);

}  // namespace tracer
