// An imported mesh becomes a tracer triangle mesh: shared vertices and normals through the
// mesh tables, flat or smooth triangles, then the box and the triangle tree.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene/entity.h"
#include "scene/conversion/tracer_placement.h"
#include "scene/items/geometry_items.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"
#include "tracer/shapes/mesh.h"
#include "tracer/shapes/mesh_fill.h"

namespace scene {

namespace {

constexpr double kTiny = 1e-10;

tracer::Vector3 vector_at(const std::vector<float>& values, std::size_t index) {
    const std::size_t i = index * 3;
    return {double(values[i]), double(values[i + 1]), double(values[i + 2])};
}

// A normal with every component negligible stands for "up".
tracer::Vector3 usable_normal(const tracer::Vector3& n) {
    if (std::fabs(n.x) < kTiny && std::fabs(n.y) < kTiny && std::fabs(n.z) < kTiny) return {0.0, 1.0, 0.0};
    return n;
}

double squared_difference(const tracer::Vector3& a, const tracer::Vector3& b) {
    const tracer::Vector3 d = a - b;
    return tracer::dot(d, d);
}

// The source's normal as a triangle uses it: "up" for a negligible one, then unit length.
// False when it has no length to normalise.
bool unit_normal(const tracer::Vector3& given, tracer::Vector3& unit) {
    const tracer::Vector3 n = usable_normal(given);
    if (tracer::length(n) == 0.0) return false;
    unit = tracer::normalize(n);
    return true;
}

}  // namespace

void EngGenMesh::BuildTracerObject() {
    // A mesh is filled afresh every time; what an earlier (perhaps stopped) build left goes.
    if (tracer_object != nullptr) {
        tracer::destroy_object(tracer_object);
        tracer_object = nullptr;
    }
    engine::KMesh& source = mesh();
    const std::vector<float>& vertices = source.vertices();
    const std::vector<float>& normals = source.normals();
    const std::vector<std::uint32_t>& indices = source.indices();

    // The mesh and its data are held from the start, so a tracer error on the way leaves
    // nothing unowned: the item or its next build frees them.
    tracer::Mesh* shape = tracer::create_mesh();
    tracer_object = shape;
    shape->data = tracer::create_mesh_data();

    // The source's indexed triangles as they are: a triangle naming a point past the end, or
    // a normal with no length, is left out; one whose vertex normals (nearly) agree is flat.
    // (Corners are ints: points past the largest int are out of reach.)
    const std::size_t vertex_count = std::min<std::size_t>(vertices.size() / 3, INT_MAX);
    const bool with_normals = smooth != 0 && normals.size() >= vertices.size();
    tracer::IndexedMesh indexed;
    indexed.points.reserve(vertex_count);
    for (std::size_t i = 0; i < vertex_count; ++i) indexed.points.push_back(vector_at(vertices, i));
    std::vector<std::uint8_t> usable;
    if (with_normals) {
        indexed.normals.resize(vertex_count);
        usable.resize(vertex_count);
        for (std::size_t i = 0; i < vertex_count; ++i)
            usable[i] = unit_normal(vector_at(normals, i), indexed.normals[i]) ? 1 : 0;
    }
    indexed.corners.reserve(indices.size() - indices.size() % 3);
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t* c = &indices[i];
        if (c[0] >= vertex_count || c[1] >= vertex_count || c[2] >= vertex_count) continue;
        if (with_normals) {
            if (!usable[c[0]] || !usable[c[1]] || !usable[c[2]]) continue;
            const tracer::Vector3 n[3] = {indexed.normals[c[0]], indexed.normals[c[1]], indexed.normals[c[2]]};
            const bool differ = squared_difference(n[0], n[1]) > kTiny || squared_difference(n[1], n[2]) > kTiny ||
                                squared_difference(n[0], n[2]) > kTiny;
            indexed.smooth.push_back(differ ? 1 : 0);
        }
        for (int k = 0; k < 3; ++k) indexed.corners.push_back(int(c[k]));
    }
    tracer::fill_indexed_mesh(*shape->data, indexed, std::clamp(tracer::g_options.threads, 1, tracer::kMaxRenderThreads));
    indexed = {};
    if (shape->data->triangle_count == 0) tracer::fatal_error("No triangles in triangle mesh.");

    place_tracer_object(*shape, entity()->transforms().local());
    tracer::compute_mesh_box(shape);
    tracer::build_mesh_tree(shape);
}

}  // namespace scene
