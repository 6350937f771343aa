#pragma once
// Drawable geometry of an entity: arrays drawn in one call, non-indexed in drawing order except
// for imported meshes. Indices are 32-bit, so scanned meshes of millions of vertices fit one
// buffer. The revision changes whenever the arrays do, so a drawing device may keep copies of
// them (vertex buffer objects) and knows when they are stale.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace engine {

struct KMaterial;

enum KPrimitive : int {
    kPrimitivePoints = 0,
    kPrimitiveLines = 1,
    kPrimitiveLineStrip = 2,
    kPrimitiveTriangles = 3,
    kPrimitiveTriangleStrip = 4,
    kPrimitiveTriangleFan = 5,
};

enum KVertexFlags : int {
    kHasNormals = 1,
    kHasTextureCoordinates = 2,
    kHasColours = 4,
};

inline constexpr int kTextureUnits = 6;

struct KVertexBuffer {
    std::uint8_t indexed = 0;
    int vertex_count = 0;
    std::vector<float> vertices;            // 3 per vertex
    std::uint16_t vertex_stride_extra = 0;  // 0 tightly packed, else stride = value + 12 bytes
    std::vector<float> normals;             // 3 per vertex, with kHasNormals
    std::uint16_t normal_stride_extra = 0;
    std::array<std::vector<float>, kTextureUnits> texture_coordinates;
    std::array<std::uint16_t, kTextureUnits> texture_coordinate_stride_extras{};
    int texture_coordinate_sets = 0;
    std::array<int, kTextureUnits> texture_coordinate_components{};
    std::vector<std::uint8_t> colours;  // RGBA per vertex, with kHasColours
    std::uint16_t colour_stride_extra = 0;
    std::vector<std::uint32_t> indices;
    int index_count = 0;
    int flags = 0;
    int primitive = kPrimitiveTriangles;
    KMaterial* material = nullptr;  // shared, owned by the engine
    int references = 1;
    // Unique among all buffers ever made: a buffer at the address of a destroyed one never
    // passes for it.
    std::uint64_t revision = next_revision();

    void add_reference() { ++references; }
    // Drops one reference; the arrays are freed when the last one goes.
    void release();
    // Call after changing the arrays.
    void touch() { revision = next_revision(); }
    static std::uint64_t next_revision() {
        static std::atomic<std::uint64_t> counter{0};
        return ++counter;
    }

    // The position of vertex i.
    float x(int i) const { return vertices[3 * i]; }
    float y(int i) const { return vertices[3 * i + 1]; }
    float z(int i) const { return vertices[3 * i + 2]; }
};

}  // namespace engine
