/*
 * Holds a camera's eye, direction and up and its projection settings, and derives from them the
 * view and projection matrices and six clip planes. Once set_projection has been called, every
 * setter recomputes the planes, so box_in_view tests against the current pose. Before that the
 * planes stay at (0, 0, 0, 1) and every box passes. The orthographic picture's size comes from the
 * field of view and near distance rather than a separate size.
 */
#include "engine/view/camera.h"

#include <cmath>
#include <numbers>

namespace engine {

KCamera::KCamera(std::string name) : name_(std::move(name)) {}

void KCamera::set_position(const KVector& position) {
    position_ = position;
    if (has_projection_) update_planes();
}

void KCamera::set_direction(const KVector& direction) {
    direction_ = direction;
    if (has_projection_) update_planes();
}

void KCamera::set_up(const KVector& up) {
    up_ = up;
    if (has_projection_) update_planes();
}

void KCamera::look_at(const KVector& position, const KVector& target) {
    position_ = position;
    direction_ = target - position;
    if (has_projection_) update_planes();
}

void KCamera::set_projection(float field_of_view, float aspect, float near, float far) {
    field_of_view_ = field_of_view;
    aspect_ = aspect;
    near_ = near;
    far_ = far;
    has_projection_ = true;
    update_planes();
}

void KCamera::set_aspect(float aspect) {
    aspect_ = aspect;
    if (has_projection_) update_planes();
}

void KCamera::set_projection_kind(int kind) {
    projection_kind_ = kind;
    if (has_projection_) update_planes();
}

KMatrix KCamera::view_matrix() const {
    KVector f = normalise(direction_);
    KVector s = cross(f, up_);
    // A camera looking along its up vector ("Top" looks straight down a z-up world) has no
    // sideways axis; borrow the world y axis (z when looking along y) so that the picture keeps
    // x to the right instead of collapsing to a point.
    if (length(s) <= kNormaliseEpsilon && length(f) > kNormaliseEpsilon) {
        // Example: looking along (0, 0, −1) with up (0, 0, 1), s is zero, so cross(f, y) = (1, 0,
        // 0) becomes right and u = (0, 1, 0) points up the screen.
        s = cross(f, std::fabs(f.y) < 0.9f ? KVector{0, 1, 0} : KVector{0, 0, 1});
    }
    s = normalise(s);
    KVector u = cross(s, f);
    KMatrix m;
    // Rows s, u, −f of the rotation (column-major storage).
    m.m[0] = s.x, m.m[4] = s.y, m.m[8] = s.z;
    m.m[1] = u.x, m.m[5] = u.y, m.m[9] = u.z;
    m.m[2] = -f.x, m.m[6] = -f.y, m.m[10] = -f.z;
    // The eye is moved to the origin first, then the rotation is applied.
    return m * KMatrix::translation(-position_);
}

KMatrix KCamera::projection_matrix() const {
    KMatrix m;
    for (float& element : m.m) element = 0.0f;
    // Half the field of view in radians: 90° gives π/4.
    const float half_angle = field_of_view_ * std::numbers::pi_v<float> / 360.0f;
    if (projection_kind_ == kPerspective) {
        const float f = 1.0f / std::tan(half_angle);
        // Example: at 90° f is 1, and an aspect of 2 halves x, so a wider pane shows more
        // sideways.
        m.m[0] = f / aspect_;
        m.m[5] = f;
        m.m[10] = -(far_ + near_) / (far_ - near_);
        m.m[11] = -1.0f;
        m.m[14] = -2.0f * far_ * near_ / (far_ - near_);
    } else {
        // The orthographic half-height equals the perspective frustum's half-height at the near
        // plane, so changing the field of view resizes the orthographic picture.
        const float e = std::tan(half_angle) * near_;
        const float g = e * aspect_;
        m.m[0] = 1.0f / g;
        m.m[5] = 1.0f / e;
        m.m[10] = -2.0f / (far_ - near_);
        m.m[14] = -(far_ + near_) / (far_ - near_);
        m.m[15] = 1.0f;
    }
    return m;
}

void KCamera::update_planes() {
    const KMatrix c = projection_matrix() * view_matrix();
    auto row = [&](int r) {
        // Row r of the column-major matrix.
        return std::array<float, 4>{c.m[r], c.m[4 + r], c.m[8 + r], c.m[12 + r]};
    };
    const auto x = row(0), y = row(1), z = row(2), w = row(3);
    auto plane = [](const std::array<float, 4>& p, const std::array<float, 4>& q, float sign) {
        KPlane result{p[0] + sign * q[0], p[1] + sign * q[1], p[2] + sign * q[2],
                      p[3] + sign * q[3]};
        const float len =
            std::sqrt(result.a * result.a + result.b * result.b + result.c * result.c);
        if (len > kNormaliseEpsilon) {
            result.a /= len, result.b /= len, result.c /= len, result.d /= len;
        }
        return result;
    };
    // Order: right (w−x), left (w+x), bottom (w+y), top (w−y), far (w−z), near (w+z); each is
    // positive on the inside.
    planes_ = {plane(w, x, -1), plane(w, x, 1),  plane(w, y, 1),
               plane(w, y, -1), plane(w, z, -1), plane(w, z, 1)};
}

bool KCamera::box_in_view(const KVector& lo, const KVector& hi) const {
    const KVector corners[8] = {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z},
                                {lo.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                                {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}};
    for (const KPlane& plane : planes_) {
        bool all_outside = true;
        for (const KVector& corner : corners) {
            // One corner strictly inside this plane is enough to keep testing. The box is dropped
            // only when some single plane has all eight corners at or below zero, so a box whose
            // corners fall outside different planes is kept.
            if (plane.distance(corner) > 0.0f) {
                all_outside = false;
                break;
            }
        }
        if (all_outside) return false;
    }
    return true;
}

}  // namespace engine
