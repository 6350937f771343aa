/*
 * Builds, copies and combines transforms that hold a matrix together with its inverse, and applies
 * them to row vectors. Every builder fills both matrices at once, and compose_transforms updates
 * them in opposite orders, so the inverse stays in step without being computed; MInvers is the
 * general inverse for a lone matrix. Points take the translation row, directions drop it, and
 * normals go through the transpose of the opposite matrix. Products and transposes work through a
 * temporary, so callers may pass the same matrix as source and destination.
 */
#include "tracer/math/transform.h"

#include <cstring>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace tracer {

// The storage comes from tracer_alloc and is released by destroy_transform through tracer_free;
// both matrices are set before the pointer is returned.
Transform* create_transform() {
    auto* t = static_cast<Transform*>(tracer_alloc(sizeof(Transform), "transform"));
    matrix_identity(t->matrix);
    matrix_identity(t->inverse);
    return t;
}

Transform* copy_transform(const Transform* source) {
    if (source == nullptr) return nullptr;
    auto* t = static_cast<Transform*>(tracer_alloc(sizeof(Transform), "transform"));
    // Transform is two plain double arrays, so a byte copy duplicates the matrix and its inverse
    // together.
    std::memcpy(t, source, sizeof(Transform));
    return t;
}

void destroy_transform(Transform* transform) {
    if (transform != nullptr) tracer_free(transform);
}

bool is_identity(const Transform& t) {
    Matrix identity;
    matrix_identity(identity);
    return std::memcmp(t.matrix, identity, sizeof identity) == 0 && std::memcmp(t.inverse, identity, sizeof identity) == 0;
}

void matrix_identity(Matrix m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

namespace {

void product(Matrix out, const Matrix a, const Matrix b) {
    // The result is built in r first because out may be a or b: writing in place would overwrite
    // entries still needed by later terms. matrix_multiply and matrix_premultiply both rely on
    // this.
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    std::memcpy(out, r, sizeof(Matrix));
}

}  // namespace

void matrix_multiply(Matrix a, const Matrix b) { product(a, a, b); }
void matrix_premultiply(const Matrix a, Matrix b) { product(b, a, b); }

void matrix_transpose(Matrix dst, const Matrix src) {
    // Through a temporary so dst may equal src, as make_rotation_transform does with
    // matrix_transpose(step, step).
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = src[j][i];
    std::memcpy(dst, r, sizeof(Matrix));
}

void MInvers(Matrix dst, const Matrix src) {
    // Cofactor expansion through the 2×2 minors of the upper and lower row pairs.
    const double (*m)[4] = src;
    // s0 to s5 are the six 2×2 minors of rows 0 and 1, c0 to c5 those of rows 2 and 3; det is
    // their Laplace expansion along the two row pairs, each product pairing complementary columns
    // (s0 uses columns 0 and 1, c5 columns 2 and 3).
    const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Only an exact zero is rejected; a nearly singular matrix goes on and gives very large
    // entries.
    if (det == 0.0) fatal_error("Singular matrix in MInvers.");
    const double d = 1.0 / det;
    Matrix r;
    // Each entry is a cofactor built from one row's entries and the complementary minors, already
    // placed in adjugate (transposed) position, times 1/det.
    r[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * d;
    r[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * d;
    r[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * d;
    r[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * d;
    r[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * d;
    r[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * d;
    r[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * d;
    r[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * d;
    r[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * d;
    r[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * d;
    r[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * d;
    r[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * d;
    r[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * d;
    r[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * d;
    r[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * d;
    r[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * d;
    std::memcpy(dst, r, sizeof(Matrix));
}

namespace {

// Row-vector product p × M: component i reads column i of the upper 3×3, plus m[3][i] only for
// points, so directions ignore translation.
Vector3 row_times(const Matrix m, const Vector3& p, bool with_translation) {
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r[i] = p.x * m[0][i] + p.y * m[1][i] + p.z * m[2][i] + (with_translation ? m[3][i] : 0.0);
    return r;
}

// result[i] = Σj m[i][j] · n[j]: the normal rule, a product with the transpose.
Vector3 transposed_times(const Matrix m, const Vector3& n) {
    Vector3 r;
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * n.x + m[i][1] * n.y + m[i][2] * n.z;
    return r;
}

}  // namespace

Vector3 transform_point(const Transform& t, const Vector3& p) { return row_times(t.matrix, p, true); }
Vector3 inverse_transform_point(const Transform& t, const Vector3& p) { return row_times(t.inverse, p, true); }
Vector3 transform_direction(const Transform& t, const Vector3& d) { return row_times(t.matrix, d, false); }
Vector3 inverse_transform_direction(const Transform& t, const Vector3& d) {
    return row_times(t.inverse, d, false);
}
// Normals use the transpose of the inverse so they stay perpendicular to surfaces carried by the
// matrix.
Vector3 transform_normal(const Transform& t, const Vector3& n) { return transposed_times(t.inverse, n); }
Vector3 inverse_transform_normal(const Transform& t, const Vector3& n) { return transposed_times(t.matrix, n); }

// Each component of s must be nonzero, since the inverse holds its reciprocal; s = (2, 4, 1) gives
// an inverse diagonal of (0.5, 0.25, 1).
void make_scaling_transform(Transform& t, const Vector3& s) {
    matrix_identity(t.matrix);
    matrix_identity(t.inverse);
    for (int i = 0; i < 3; ++i) {
        t.matrix[i][i] = s[i];
        t.inverse[i][i] = 1.0 / s[i];
    }
}

void make_translation_transform(Transform& t, const Vector3& v) {
    matrix_identity(t.matrix);
    matrix_identity(t.inverse);
    for (int i = 0; i < 3; ++i) {
        // Translation sits in row 3 for row vectors, and the inverse is simply the negated offset.
        t.matrix[3][i] = v[i];
        t.inverse[3][i] = -v[i];
    }
}

void make_rotation_transform(Transform& t, const Vector3& angles_degrees) {
    const Vector3 r = angles_degrees * kDegreesToRadians;
    Matrix step;

    matrix_identity(t.matrix);
    double c = std::cos(r.x), s = std::sin(r.x);
    t.matrix[1][1] = c;
    t.matrix[1][2] = s;
    t.matrix[2][1] = -s;
    t.matrix[2][2] = c;
    // A rotation is orthonormal, so its inverse is its transpose; each axis step below reuses this
    // instead of inverting.
    matrix_transpose(t.inverse, t.matrix);

    matrix_identity(step);
    c = std::cos(r.y);
    s = std::sin(r.y);
    step[0][0] = c;
    step[0][2] = -s;
    step[2][0] = s;
    step[2][2] = c;
    // The matrix gains each step on the right (X acts first on a row vector) and the inverse gains
    // the step's transpose on the left, giving (Rx Ry Rz)⁻¹ = Rzᵀ Ryᵀ Rxᵀ.
    matrix_multiply(t.matrix, step);
    matrix_transpose(step, step);
    matrix_premultiply(step, t.inverse);

    matrix_identity(step);
    c = std::cos(r.z);
    s = std::sin(r.z);
    step[0][0] = c;
    step[0][1] = s;
    step[1][0] = -s;
    step[1][1] = c;
    matrix_multiply(t.matrix, step);
    matrix_transpose(step, step);
    matrix_premultiply(step, t.inverse);
}

void make_axis_rotation_transform(Transform& t, const Vector3& axis, double angle_radians) {
    // The axis is normalised here, so its length does not matter, but it must not be zero.
    const Vector3 a = normalize(axis);
    const double c = std::cos(angle_radians), s = std::sin(angle_radians), k = 1.0 - c;
    const double x = a.x, y = a.y, z = a.z;
    matrix_identity(t.matrix);
    // Rodrigues' rotation laid out for row vectors: the s terms sit transposed from the
    // column-vector form, and the inverse is again the transpose.
    t.matrix[0][0] = x * x + c * (1.0 - x * x);
    t.matrix[0][1] = x * y * k + s * z;
    t.matrix[0][2] = x * z * k - s * y;
    t.matrix[1][0] = x * y * k - s * z;
    t.matrix[1][1] = y * y + c * (1.0 - y * y);
    t.matrix[1][2] = y * z * k + s * x;
    t.matrix[2][0] = x * z * k + s * y;
    t.matrix[2][1] = y * z * k - s * x;
    t.matrix[2][2] = z * z + c * (1.0 - z * z);
    matrix_transpose(t.inverse, t.matrix);
}

void make_coordinate_transform(Transform& t, const Vector3& origin, Vector3& direction, double radius,
                               double length) {
    make_scaling_transform(t, {radius, radius, length});
    Vector3 axis;
    // Near ±z the axis z × direction would vanish, so the x axis is used; snapping z to exactly ±1
    // makes acos give 0 or π, e.g. direction (0, 0, −1) rotates by π about x, sending z to −z.
    if (std::fabs(direction.z) > 1.0 - 1e-10) {
        axis = {1.0, 0.0, 0.0};
        direction.z = direction.z < 0.0 ? -1.0 : 1.0;
    } else {
        // (−dy, dx, 0) is z × direction and acos(direction.z) the angle between them, which
        // assumes direction has unit length.
        axis = {-direction.y, direction.x, 0.0};
    }
    Transform step;
    make_axis_rotation_transform(step, axis, std::acos(direction.z));
    // Steps compose as scale, then rotate, then translate: the unit frame is stretched to radius
    // and length before it is turned and moved to origin.
    compose_transforms(t, step);
    make_translation_transform(step, origin);
    compose_transforms(t, step);
}

void compose_transforms(Transform& t, const Transform& s) {
    matrix_multiply(t.matrix, s.matrix);
    matrix_premultiply(s.inverse, t.inverse);
}

}  // namespace tracer
