/*
 * Builds SimpleMesh values in memory and writes them out, so a reader under test can be checked
 * against the exact source points and faces. Points are float triples, and faces index into them
 * as triangles that every writer passes through unchanged; OBJ shifts the indices to start at 1.
 * The OBJ, PLY and glTF text writers print nine significant digits, which is enough for each float
 * to read back to the same value, as the exact bound comparisons need. ByteWriter collects
 * little-endian bytes for the binary STL and for the glTF buffer file.
 */
#pragma once
// Meshes for the import tests and writers for the common formats, so that each test makes the
// files it reads: a box with distinct extents, a latitude-longitude sphere, and OBJ, ASCII PLY,
// binary STL and glTF 2.0 (with an outside .bin buffer) writers.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace test_files {

struct SimpleMesh {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<std::uint32_t, 3>> faces;  // counter-clockwise seen from outside

    std::array<float, 3> minimum() const { return bound(true); }
    std::array<float, 3> maximum() const { return bound(false); }

private:
    // Seeded from points.front(), so it requires at least one point.
    std::array<float, 3> bound(bool low) const {
        std::array<float, 3> b = points.front();
        for (const auto& p : points)
            for (int c = 0; c < 3; ++c) b[c] = low ? std::min(b[c], p[c]) : std::max(b[c], p[c]);
        return b;
    }
};

// The box from (-1, 0, 2) to (3, 1, 5): 8 corners, 12 triangles.
inline SimpleMesh box_mesh() {
    SimpleMesh m;
    const float x[2] = {-1, 3}, y[2] = {0, 1}, z[2] = {2, 5};
    // Bit 0 of i picks x, bit 1 picks y, bit 2 picks z; for example, i = 5 (binary 101) gives (3,
    // 0, 5).
    for (int i = 0; i < 8; ++i) m.points.push_back({x[i & 1], y[(i >> 1) & 1], z[(i >> 2) & 1]});
    // Corner index = xbit + 2·ybit + 4·zbit.
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Each quad becomes (q0, q1, q2) and (q0, q2, q3), keeping its winding, so 6 quads give 12
    // triangles.
    for (const auto& q : quads) {
        m.faces.push_back({q[0], q[1], q[2]});
        m.faces.push_back({q[0], q[2], q[3]});
    }
    return m;
}

// A sphere of radius r about centre: two poles on the z axis and rings × columns vertices
// between them.
inline SimpleMesh sphere_mesh(int rings, int columns, float r, std::array<float, 3> centre) {
    SimpleMesh m;
    const double pi = std::numbers::pi;
    m.points.push_back({centre[0], centre[1], centre[2] + r});
    for (int i = 1; i <= rings; ++i) {
        // theta takes rings + 1 equal steps strictly between 0 and pi, so no ring lands on a pole;
        // for example, rings = 250 gives steps of pi/251.
        const double theta = pi * i / (rings + 1);
        for (int j = 0; j < columns; ++j) {
            const double phi = 2 * pi * j / columns;
            m.points.push_back({float(centre[0] + r * std::sin(theta) * std::cos(phi)),
                                float(centre[1] + r * std::sin(theta) * std::sin(phi)),
                                float(centre[2] + r * std::cos(theta))});
        }
    }
    m.points.push_back({centre[0], centre[1], centre[2] - r});
    // The south pole is the last point, index rings·columns + 1.
    const std::uint32_t south = std::uint32_t(m.points.size() - 1);
    auto at = [&](int ring, int column) {
        // Rings count from 1. The column wraps modulo columns, so j + 1 = columns returns to
        // column 0; with 400 columns, at(1, 400) = 1.
        return std::uint32_t(1 + (ring - 1) * columns + (column % columns));
    };
    // One fan per pole; the south fan lists its columns in reverse so its triangles still wind
    // outward.
    for (int j = 0; j < columns; ++j) {
        m.faces.push_back({0, at(1, j), at(1, j + 1)});
        m.faces.push_back({south, at(rings, j + 1), at(rings, j)});
    }
    // Each band between neighbouring rings gives two triangles per column. That makes 2·(rings −
    // 1)·columns faces plus 2·columns at the poles; 250 × 400 gives 200000.
    for (int i = 1; i < rings; ++i) {
        for (int j = 0; j < columns; ++j) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return m;
}

inline void write_obj(const std::string& path, const SimpleMesh& m) {
    std::ofstream out(path);
    out.precision(9);
    out << "# test mesh\no mesh\n";
    for (const auto& p : m.points) out << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    for (const auto& f : m.faces)
        out << "f " << f[0] + 1 << ' ' << f[1] + 1 << ' ' << f[2] + 1 << '\n';
}

inline void write_ply(const std::string& path, const SimpleMesh& m) {
    std::ofstream out(path);
    out.precision(9);
    out << "ply\nformat ascii 1.0\nelement vertex " << m.points.size()
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << m.faces.size()
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto& p : m.points) out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    // Each face row starts with 3, the length of the uchar list declared in the header.
    for (const auto& f : m.faces) out << "3 " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
}

// Appends values least significant byte first into a string, which save writes out unchanged in
// binary mode.
class ByteWriter {
public:
    void u32(std::uint32_t v) {
        for (int b = 0; b < 4; ++b) bytes.push_back(char(v >> (8 * b)));
    }
    void f32(float v) {
        std::uint32_t u;
        // memcpy moves the float's bit pattern into an integer, so it goes out in the same byte
        // order as the integers.
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string bytes;
};

// Binary STL; with facet_normals each facet carries its unit normal, else (0, 0, 0) as many
// programs write. declared_facets overrides the count in the header (to damage the file).
inline void write_stl(const std::string& path, const SimpleMesh& m, bool facet_normals,
                      long declared_facets = -1) {
    ByteWriter w;
    w.bytes.assign(80, ' ');
    w.bytes.replace(0, 9, "test mesh");
    // A negative declared_facets, the default, writes the true face count.
    w.u32(std::uint32_t(declared_facets >= 0 ? declared_facets : long(m.faces.size())));
    for (const auto& f : m.faces) {
        const auto& a = m.points[f[0]];
        const auto& b = m.points[f[1]];
        const auto& c = m.points[f[2]];
        float n[3] = {0, 0, 0};
        if (facet_normals) {
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product u × v, normalised below; for a counter-clockwise face seen from
            // outside it points outward.
            n[0] = u[1] * v[2] - u[2] * v[1];
            n[1] = u[2] * v[0] - u[0] * v[2];
            n[2] = u[0] * v[1] - u[1] * v[0];
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& x : n) x /= length;
        }
        for (float x : n) w.f32(x);
        for (const auto* p : {&a, &b, &c})
            for (float x : *p) w.f32(x);
        // Two zero bytes of attribute per facet, making 50 bytes each: 12 four-byte floats plus 2.
        w.bytes.push_back(0);
        w.bytes.push_back(0);
    }
    w.save(path);
}

// glTF 2.0: one node holding one mesh (positions and 32-bit indices in name.bin beside it),
// moved by translation and scaled by scale.
inline void write_gltf(const std::string& path, const SimpleMesh& m,
                       std::array<float, 3> translation = {0, 0, 0}, float scale = 1.0f) {
    const std::string bin_path = path + ".bin";
    // The buffer is named by its file name alone. With no '/', npos + 1 wraps to 0 and the whole
    // path is used.
    const std::string bin_name = bin_path.substr(bin_path.find_last_of('/') + 1);
    ByteWriter w;
    for (const auto& p : m.points)
        for (float x : p) w.f32(x);
    // Positions fill the buffer first and the indices start at this offset, so the two buffer
    // views split the buffer here.
    const std::size_t position_bytes = w.bytes.size();
    for (const auto& f : m.faces)
        for (std::uint32_t i : f) w.u32(i);
    w.save(bin_path);
    // Written as the position accessor's min and max.
    const auto lo = m.minimum(), hi = m.maximum();
    std::ofstream out(path);
    out.precision(9);
    out << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
        << "\"nodes\":[{\"mesh\":0,\"translation\":[" << translation[0] << ',' << translation[1]
        << ',' << translation[2] << "],\"scale\":[" << scale << ',' << scale << ',' << scale
        << "]}],"
        << "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
        << "\"buffers\":[{\"byteLength\":" << w.bytes.size() << ",\"uri\":\"" << bin_name << "\"}],"
        << "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" << position_bytes
        << ",\"target\":34962},{\"buffer\":0,\"byteOffset\":" << position_bytes
        << ",\"byteLength\":" << w.bytes.size() - position_bytes << ",\"target\":34963}],"
        << "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" << m.points.size()
        << ",\"type\":\"VEC3\",\"min\":[" << lo[0] << ',' << lo[1] << ',' << lo[2] << "],\"max\":["
        << hi[0] << ',' << hi[1] << ',' << hi[2] << "]},{\"bufferView\":1,\"componentType\":5125,"
        << "\"count\":" << 3 * m.faces.size() << ",\"type\":\"SCALAR\"}]}";
}

}  // namespace test_files
