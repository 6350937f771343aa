#pragma once
// View camera: eye, direction and up (z-up world), projection parameters, and the view volume
// that decides which boxes are worth drawing and picking.

#include <array>
#include <string>

#include "engine/math/matrix.h"

namespace engine {

enum KProjection : int { kOrthographic = 0, kPerspective = 1 };

// a·x + b·y + c·z + d; a point is inside when the value is positive.
struct KPlane {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 1.0f;
    float distance(const KVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

class KCamera {
public:
    explicit KCamera(std::string name);
    virtual ~KCamera() = default;

    const std::string& name() const { return name_; }

    // Moving or turning the camera keeps the view volume in step with it.
    void set_position(const KVector& position);
    void set_direction(const KVector& direction);
    void set_up(const KVector& up);
    // Position and direction = target − position.
    void look_at(const KVector& position, const KVector& target);
    const KVector& position() const { return position_; }
    const KVector& direction() const { return direction_; }
    const KVector& up() const { return up_; }

    // Field of view in degrees, aspect = width / height, clip distances; updates the planes.
    void set_projection(float field_of_view, float aspect, float near, float far);
    void set_aspect(float aspect);
    void set_projection_kind(int kind);
    float field_of_view() const { return field_of_view_; }
    float aspect() const { return aspect_; }
    float near_distance() const { return near_; }
    float far_distance() const { return far_; }
    int projection_kind() const { return projection_kind_; }

    // Look-at matrix of eye = position, centre = position + direction, up. When the direction
    // is parallel to up, the world y axis (z for a view along y) stands in for up.
    virtual KMatrix view_matrix() const;
    // Perspective (kind 1) or symmetric orthographic (kind 0), as loaded for drawing and picking.
    virtual KMatrix projection_matrix() const;
    // Extracts the six planes from projection · view.
    virtual void update_planes();
    const std::array<KPlane, 6>& planes() const { return planes_; }

    // A box is in view unless all eight corners lie outside one plane. Until projection
    // parameters have been set, everything is in view.
    bool box_in_view(const KVector& minimum, const KVector& maximum) const;

private:
    std::string name_;
    KVector position_{0, 0, 0};
    KVector up_{0, 0, 1};
    KVector direction_{0, 0, 0};
    std::array<KPlane, 6> planes_{};  // (0, 0, 0, 1): everything inside
    float field_of_view_ = 45.0f;
    float aspect_ = 1.0f;
    float near_ = 1.0f;
    float far_ = 1000.0f;
    int projection_kind_ = kPerspective;
    bool has_projection_ = false;
};

}  // namespace engine
