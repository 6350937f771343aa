#pragma once
// Drawable geometry of an entity: client-side arrays drawn in one call, non-indexed in drawing
// order except for imported meshes. Indices are 16-bit, so one buffer addresses at most 65,536
// vertices.

#include <array>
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
    std::vector<std::uint16_t> indices;
    int index_count = 0;
    int flags = 0;
    int primitive = kPrimitiveTriangles;
    KMaterial* material = nullptr;  // shared, owned by the engine
    int references = 1;

    void add_reference() { ++references; }
    // Drops one reference; the arrays are freed when the last one goes.
    void release();

    // The position of vertex i.
    float x(int i) const { return vertices[3 * i]; }
    float y(int i) const { return vertices[3 * i + 1]; }
    float z(int i) const { return vertices[3 * i + 2]; }
};

}  // namespace engine
