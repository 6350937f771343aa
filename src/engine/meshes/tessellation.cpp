/*
 * Builds flat vertex arrays for simple shapes. Each tessellate_ function checks its requested
 * count against kMaxTessellatedVertices, calls start to clear and reserve every output it was
 * given, and then appends x, y, z floats to positions. Through the pointer-taking put overloads,
 * it also appends normals and u, v pairs, but only when those outputs are non-null. The arrays
 * stay parallel: vertex i sits at float 3i in positions and normals and at float 2i in texture
 * coordinates, and the returned count equals positions.size() / 3. Every early return leaves the
 * given outputs cleared.
 */
#include "engine/meshes/tessellation.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace engine {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

void put(std::vector<float>& array, const KVector& v) {
    array.push_back(v.x);
    array.push_back(v.y);
    array.push_back(v.z);
}

// Null marks an output the caller does not want, and writing to it is skipped rather than treated
// as an error.
void put(std::vector<float>* array, const KVector& v) {
    if (array) put(*array, v);
}

void put_uv(std::vector<float>* array, float u, float v) {
    if (!array) return;
    array->push_back(u);
    array->push_back(v);
}

// A count's size, in 64 bits: the absolute value of the most negative int fits there.
std::int64_t magnitude(int count) {
    return std::llabs(static_cast<long long>(count));
}

// Takes a 64-bit count so that products such as n (n + 1) for a large n are compared before any
// narrowing to int.
bool fits_a_buffer(std::int64_t vertices) {
    return vertices <= kMaxTessellatedVertices;
}

// Clears each given output before reserving, so a tessellator replaces earlier contents rather
// than appending to them; a call with 0 vertices is how the early returns empty the arrays.
// Texture coordinates take two floats per vertex and the others take three.
void start(std::vector<float>& positions, std::vector<float>* texture_coordinates,
           std::vector<float>* normals, std::size_t vertices) {
    positions.clear();
    positions.reserve(3 * vertices);
    if (texture_coordinates) {
        texture_coordinates->clear();
        texture_coordinates->reserve(2 * vertices);
    }
    if (normals) {
        normals->clear();
        normals->reserve(3 * vertices);
    }
}

}  // namespace

int tessellate_sphere(const KVector& c, float radius, int segments, float theta0, float theta1,
                      float phi0, float phi1, std::vector<float>& positions,
                      std::vector<float>* texture_coordinates, std::vector<float>* normals) {
    // Negative radius and segments act as their absolute values, so -8 segments draws the same as
    // 8.
    const float r = std::fabs(radius);
    const std::int64_t segment_count = magnitude(segments);
    // Empties the outputs first, so each return below leaves them empty rather than still holding
    // a previous mesh.
    start(positions, texture_coordinates, normals, 0);
    if (segment_count <= 3 || r == 0.0f) return 0;
    // The arrays are sized for n (n + 1) vertices although 2 (n / 2) (n + 1) are written.
    if (!fits_a_buffer(segment_count * (segment_count + 1))) return 0;
    const int n = static_cast<int>(segment_count);
    start(positions, texture_coordinates, normals, std::size_t(n) * std::size_t(n + 1));
    // Each band spans two rows of latitude: n = 8 gives 4 bands of 9 vertex pairs, which is 72
    // vertices and matches the return value.
    const int bands = n / 2;
    for (int e = 0; e < bands; ++e) {
        const float phi_a =
            phi0 + (phi1 - phi0) * static_cast<float>(e) / static_cast<float>(bands);
        const float phi_b =
            phi0 + (phi1 - phi0) * static_cast<float>(e + 1) / static_cast<float>(bands);
        // Column k = n repeats the angle theta1, so a full turn closes its seam with a duplicated
        // column.
        for (int k = 0; k <= n; ++k) {
            const float theta =
                theta0 + (theta1 - theta0) * static_cast<float>(k) / static_cast<float>(n);
            // On the unit sphere, phi is the latitude from the xz plane and y is sin(phi). The
            // unit vector serves as the normal and, scaled by r and moved by c, as the position.
            const KVector a{std::cos(phi_a) * std::cos(theta), std::sin(phi_a),
                            std::cos(phi_a) * std::sin(theta)};
            const KVector b{std::cos(phi_b) * std::cos(theta), std::sin(phi_b),
                            std::cos(phi_b) * std::sin(theta)};
            // Writing a and then b for each column alternates the two latitudes, which a triangle
            // strip turns into the quads of the band.
            put(positions, c + r * a);
            put(normals, a);
            // v runs as 2e / n, so with n = 8 the band e = 3 spans v from 0.75 to 1.0.
            put_uv(texture_coordinates, static_cast<float>(k) / n, 2.0f * e / n);
            put(positions, c + r * b);
            put(normals, b);
            put_uv(texture_coordinates, static_cast<float>(k) / n, 2.0f * (e + 1) / n);
        }
    }
    return 2 * bands * (n + 1);
}

int tessellate_torus(float a, float b, int m, int n, std::vector<float>& positions,
                     std::vector<float>* normals) {
    // The 64-bit product is checked before any output is sized, so m = n = 30000 (5.4 billion
    // vertices) is refused instead of overflowing int.
    if (m <= 0 || n <= 0 || !fits_a_buffer(std::int64_t(m) * n * 6)) {
        start(positions, nullptr, normals, 0);
        return 0;
    }
    start(positions, nullptr, normals, std::size_t(m) * std::size_t(n) * 6);
    // theta turns around the tube and phi turns around the z axis; ring is the distance from that
    // axis and ranges from b - a to b + a.
    auto point = [&](float phi, float theta) {
        const float ring = b + a * std::cos(theta);
        return KVector{ring * std::cos(phi), -ring * std::sin(phi), a * std::sin(theta)};
    };
    // The normal is the tube's direction at theta, independent of both radii, and has unit length.
    auto normal = [](float phi, float theta) {
        return KVector{std::cos(theta) * std::cos(phi), -std::cos(theta) * std::sin(phi),
                       std::sin(theta)};
    };
    auto vertex = [&](float phi, float theta) {
        put(positions, point(phi, theta));
        put(normals, normal(phi, theta));
    };
    // Each cell between phi0..phi1 and theta0..theta1 yields two triangles that share the (phi0,
    // theta1)-(phi1, theta0) diagonal; m = n = 4 gives 16 cells and 96 vertices.
    for (int j = 0; j < n; ++j) {
        const float phi0 = kTwoPi * j / n, phi1 = kTwoPi * (j + 1) / n;
        for (int e = 0; e < m; ++e) {
            const float theta0 = kTwoPi * e / m, theta1 = kTwoPi * (e + 1) / m;
            vertex(phi0, theta1);
            vertex(phi1, theta1);
            vertex(phi1, theta0);
            vertex(phi0, theta1);
            vertex(phi1, theta0);
            vertex(phi0, theta0);
        }
    }
    return m * n * 6;
}

int tessellate_box(const KVector& lo, const KVector& hi, std::vector<float>& positions,
                   std::vector<float>* texture_coordinates, std::vector<float>* normals) {
    // Corners 0 to 3 lie on the lo.x side and corners 4 to 7 on the hi.x side; the face table
    // below indexes them.
    const KVector corners[8] = {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z},
                                {lo.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                                {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}};
    struct Face {
        int triangles[2][3];
        KVector normal;
    };
    // Both triangles of a face start at the same corner, so the pair covers the face's quad along
    // one diagonal.
    static const Face faces[6] = {
        {{{0, 1, 2}, {0, 2, 3}}, {-1, 0, 0}}, {{{3, 2, 6}, {3, 6, 7}}, {0, 1, 0}},
        {{{7, 6, 5}, {7, 5, 4}}, {1, 0, 0}},  {{{4, 5, 1}, {4, 1, 0}}, {0, -1, 0}},
        {{{5, 6, 2}, {5, 2, 1}}, {0, 0, 1}},  {{{7, 4, 0}, {7, 0, 3}}, {0, 0, -1}},
    };
    static const float even_uv[3][2] = {{0, 0}, {0, 1}, {1, 0}};
    static const float odd_uv[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    start(positions, texture_coordinates, normals, 36);
    for (const Face& face : faces) {
        for (int t = 0; t < 2; ++t) {
            // The first triangle of every face takes even_uv and the second takes odd_uv, the same
            // pattern on all six faces.
            const auto& uv = t == 0 ? even_uv : odd_uv;
            for (int v = 0; v < 3; ++v) {
                put(positions, corners[face.triangles[t][v]]);
                put(normals, face.normal);
                put_uv(texture_coordinates, uv[v][0], uv[v][1]);
            }
        }
    }
    return 36;
}

int tessellate_bracket_box(const KVector& lo, const KVector& hi, std::vector<float>& positions) {
    const KVector corners[8] = {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z},
                                {lo.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                                {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}};
    // Each bracket is 0.3 of its edge; fabs below keeps the brackets pointing inwards even when lo
    // exceeds hi on an axis.
    const KVector bracket = (hi - lo) * 0.3f;
    const KVector centre = (lo + hi) * 0.5f;
    start(positions, nullptr, nullptr, 48);
    for (const KVector& corner : corners) {
        for (int axis = 0; axis < 3; ++axis) {
            // Inwards: towards the far side of the box along this axis.
            KVector end = corner;
            // With lo.x = 0 and hi.x = 10, centre is 5 and the bracket is 3, so the corner at 0
            // reaches 3 and the corner at 10 reaches 7.
            end[axis] +=
                corner[axis] <= centre[axis] ? std::fabs(bracket[axis]) : -std::fabs(bracket[axis]);
            put(positions, corner);
            put(positions, end);
        }
    }
    return 48;
}

int tessellate_cone(const KVector& base, const KVector& top, float base_radius, float top_radius,
                    int segments, std::vector<float>& positions,
                    std::vector<float>* texture_coordinates, std::vector<float>* normals) {
    const float r0 = std::fabs(base_radius);
    const float r1 = std::fabs(top_radius);
    const std::int64_t segment_count = magnitude(segments);
    // Counts n + 1 pairs because the seam at angle 2π repeats angle 0, so n = 4 writes 10
    // vertices.
    if (segment_count == 0 || !fits_a_buffer(2 * (segment_count + 1))) {
        start(positions, texture_coordinates, normals, 0);
        return 0;
    }
    const int n = static_cast<int>(segment_count);
    start(positions, texture_coordinates, normals, 2 * (std::size_t(n) + 1));
    const KVector axis = base - top;
    // helper must not be parallel to axis, or the cross products vanish. An axis with an x or z
    // part gets its y moved; an axis lying along y gets its x moved.
    KVector helper = axis;
    if (axis.x != 0.0f || axis.z != 0.0f) {
        helper.y += 1.0f;
    } else {
        helper.x += 1.0f;
    }
    // u and v are perpendicular to the axis and to each other, so w traces a unit circle around
    // the axis.
    const KVector u = normalise(cross(axis, helper));
    const KVector v = normalise(cross(cross(axis, helper), axis));
    for (int i = 0; i <= n; ++i) {
        const float alpha = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
        const KVector w = std::sin(alpha) * v + std::cos(alpha) * u;
        // At each angle the top vertex comes before the base vertex; the top row gets v = 1 and
        // the base row v = 0.
        put(positions, top + r1 * w);
        put(normals, w);
        put_uv(texture_coordinates, static_cast<float>(i) / n, 1.0f);
        put(positions, base + r0 * w);
        put(normals, w);
        put_uv(texture_coordinates, static_cast<float>(i) / n, 0.0f);
    }
    return 2 * (n + 1);
}

int tessellate_octahedron(const KVector& c, float radius, std::vector<float>& positions,
                          std::vector<float>* normals) {
    static const KVector directions[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                          {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    // Faces hold indices into directions, and each face takes one of ±x, one of ±y and one of ±z.
    static const int faces[8][3] = {{0, 2, 4}, {1, 4, 2}, {0, 4, 3}, {1, 3, 4},
                                    {0, 5, 2}, {1, 2, 5}, {0, 3, 5}, {1, 5, 3}};
    start(positions, nullptr, normals, 24);
    for (const auto& face : faces) {
        const KVector p0 = c + radius * directions[face[0]];
        const KVector p1 = c + radius * directions[face[1]];
        const KVector p2 = c + radius * directions[face[2]];
        // One normal per face, taken from two of its edges and shared by its three vertices, so
        // the shading is flat.
        const KVector normal = normalise(cross(p0 - p1, p1 - p2));
        for (const KVector& p : {p0, p1, p2}) {
            put(positions, p);
            put(normals, normal);
        }
    }
    return 24;
}

int tessellate_segment(const KVector& from, const KVector& to, std::vector<float>& positions,
                       std::vector<float>* texture_coordinates, std::vector<float>* normals) {
    // Writes two vertices with fixed texture coordinates (0, 0) and (1, 1) and the same normal at
    // both ends.
    start(positions, texture_coordinates, normals, 2);
    put(positions, from);
    put(positions, to);
    put_uv(texture_coordinates, 0, 0);
    put_uv(texture_coordinates, 1, 1);
    put(normals, KVector{1, 1, 1});
    put(normals, KVector{1, 1, 1});
    return 2;
}

}  // namespace engine
