#pragma once
// 4×4 transforms with their inverses kept beside them, so rendering never inverts.
// Row vectors: translation sits in row 3; transform_point computes p × M.

#include "tracer/math/vector.h"

namespace tracer {

using Matrix = double[4][4];

struct Transform {
    Matrix matrix;
    Matrix inverse;
};

Transform* create_transform();                       // both matrices identity
Transform* copy_transform(const Transform* source);  // null gives null
void destroy_transform(Transform* transform);        // accepts null

void matrix_identity(Matrix m);
// Both matrices are the identity bit for bit (a −0 entry does not count: it can change the sign
// of a zero result).
bool is_identity(const Transform& t);
void matrix_multiply(Matrix a, const Matrix b);     // a := a × b
void matrix_premultiply(const Matrix a, Matrix b);  // b := a × b
void matrix_transpose(Matrix dst, const Matrix src);
// General inverse by cofactors; a singular matrix is a fatal error.
void MInvers(Matrix dst, const Matrix src);

Vector3 transform_point(const Transform& t, const Vector3& p);
Vector3 inverse_transform_point(const Transform& t, const Vector3& p);
Vector3 transform_direction(const Transform& t, const Vector3& d);
Vector3 inverse_transform_direction(const Transform& t, const Vector3& d);
// n × (M⁻¹)ᵀ, not normalised.
Vector3 transform_normal(const Transform& t, const Vector3& n);
// n × Mᵀ, not normalised.
Vector3 inverse_transform_normal(const Transform& t, const Vector3& n);

void make_scaling_transform(Transform& t, const Vector3& s);
void make_translation_transform(Transform& t, const Vector3& v);
void make_rotation_transform(Transform& t, const Vector3& angles_degrees);  // X, then Y, then Z
void make_axis_rotation_transform(Transform& t, const Vector3& axis, double angle_radians);
// Maps the unit z frame onto a cylinder-like frame. A direction within 1e-10 of ±z is snapped
// to exactly ±z in place.
void make_coordinate_transform(Transform& t, const Vector3& origin, Vector3& direction, double radius,
                               double length);
// Apply t first, then s: t.M := t.M × s.M, t.M⁻¹ := s.M⁻¹ × t.M⁻¹.
void compose_transforms(Transform& t, const Transform& s);

}  // namespace tracer
