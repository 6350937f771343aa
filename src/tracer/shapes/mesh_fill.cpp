#include "tracer/shapes/mesh_fill.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "tracer/core/memory.h"
#include "tracer/core/parallel.h"
#include "tracer/shapes/mesh_tables.h"

namespace tracer {

namespace {

constexpr int kMaxEntries = 0x3FFFFFFE;
// Fewer triangles than this are not worth a thread for their geometry.
constexpr std::size_t kLeastChunk = 16384;
// How many triangles ahead the table slots are asked for: far enough for the memory to answer,
// near enough that the slots are still in the cache when they are read.
constexpr std::size_t kAhead = 8;
// The vertex pass tells the normal pass how far it has got every this many triangles.
constexpr std::size_t kProgressStep = 512;

enum : std::uint8_t { kLeftOut = 0, kKept = 1 };

// What the geometry pass learns of a triangle for the table passes.
struct Shaped {
    MeshVector plane;  // unit plane normal as it will be stored
    std::uint32_t plane_hash = 0;  // where the normal table's search for it starts
    std::uint8_t state = kLeftOut;
    std::uint8_t swapped = 0;    // the winding swapped the first two corners
    std::uint8_t collapsed = 0;  // two vertices came out as one: written by the vertex pass only
};

struct Fill {
    MeshData& data;
    const IndexedMesh& mesh;
    std::size_t triangles;
    HugeVector<Shaped> shaped;
    // Per source point, where the vertex and the normal tables' searches for its position and
    // its normal start (worked out on the workers ahead of the passes that search).
    HugeVector<std::uint32_t> point_hashes, normal_hashes;
    MeshHashTables tables;
    MeshVertexCache cache;
    int vertex_capacity = 0, normal_capacity = 0;
    std::atomic<std::size_t> vertices_done{0};
    std::atomic<bool> failed{false};
    // Triangles left out by the geometry pass and by the vertex pass: none (the usual case)
    // leaves the array as it is.
    std::atomic<std::size_t> left_out{0};
    std::size_t collapsed = 0;

    const int* corners(std::size_t t) const { return mesh.corners.data() + 3 * t; }
    Vector3 point_at(int source) const { return mesh.points[std::size_t(source)]; }
    static Vector3 widen(const MeshVector& v) { return {v.x, v.y, v.z}; }

    // Plane, winding and interpolation vector of every triangle, independent of the tables.
    void shape(std::size_t begin, std::size_t end) {
        const std::size_t points = mesh.points.size();
        const bool with_normals = !mesh.normals.empty();
        std::size_t dropped = 0;
        for (std::size_t t = begin; t < end; ++t) {
            const int* c = corners(t);
            Shaped& s = shaped[t];
            ++dropped;  // until kept below
            if (std::any_of(c, c + 3, [&](int i) { return i < 0 || std::size_t(i) >= points; }))
                continue;
            const bool smooth = with_normals && (mesh.smooth.empty() || mesh.smooth[t] != 0);
            MeshTriangle triangle;
            triangle.vertices[0] = 0;
            triangle.vertices[1] = 1;
            triangle.vertices[2] = 2;
            Vector3 n;
            if (!shape_triangle(triangle, smooth, point_at(c[0]), point_at(c[1]), point_at(c[2]),
                                n))
                continue;
            s.swapped = triangle.vertices[0] == 1;
            s.plane = MeshVector{float(n.x), float(n.y), float(n.z)};
            s.plane_hash = MeshHashTable::hash_of_point(s.plane.x, s.plane.y, s.plane.z);
            s.state = kKept;
            triangle.vertices[0] = triangle.vertices[1] = triangle.vertices[2] = -1;
            data.triangles[t] = triangle;
            --dropped;
        }
        left_out += dropped;
    }

    void hash_points(std::size_t begin, std::size_t end) {
        const bool with_normals = !mesh.normals.empty();
        for (std::size_t i = begin; i < end; ++i) {
            const Vector3& p = mesh.points[i];
            point_hashes[i] = MeshHashTable::hash_of_point(float(p.x), float(p.y), float(p.z));
            if (!with_normals || i >= mesh.normals.size()) continue;
            const Vector3& n = mesh.normals[i];
            normal_hashes[i] = MeshHashTable::hash_of_point(float(n.x), float(n.y), float(n.z));
        }
    }

    void prefetch_vertices(std::size_t t) const {
        if (t >= triangles || shaped[t].state != kKept) return;
        for (int k = 0; k < 3; ++k) {
            const int source = corners(t)[k];
            if (cache.knows_vertex(std::size_t(source))) continue;
            tables.vertices.prefetch_hash(point_hashes[std::size_t(source)]);
        }
    }

    void prefetch_normals(std::size_t t) const {
        if (t >= triangles || shaped[t].state != kKept) return;
        tables.normals.prefetch_hash(shaped[t].plane_hash);
        if (!(data.triangles[t].flags & kTriangleSmooth)) return;
        for (int k = 0; k < 3; ++k) {
            const int source = corners(t)[k];
            if (cache.knows_normal(std::size_t(source))) continue;
            tables.normals.prefetch_hash(normal_hashes[std::size_t(source)]);
        }
    }

    // The corner order the winding left: the first two swapped or not.
    static void store(int (&slots)[3], const int (&found)[3], bool swapped) {
        slots[0] = found[swapped ? 1 : 0];
        slots[1] = found[swapped ? 0 : 1];
        slots[2] = found[2];
    }

    void vertex_pass() {
        try {
            for (std::size_t t = 0; t < triangles; ++t) {
                prefetch_vertices(t + kAhead);
                if (shaped[t].state == kKept) {
                    const int* c = corners(t);
                    int found[3];
                    for (int k = 0; k < 3; ++k)
                        found[k] =
                            cache.vertex(tables.vertices, std::size_t(c[k]), data.vertex_count,
                                         vertex_capacity, data.vertices, point_at(c[k]),
                                         point_hashes[std::size_t(c[k])]);
                    if (found[0] == found[1] || found[1] == found[2] || found[2] == found[0]) {
                        shaped[t].collapsed = 1;
                        ++collapsed;
                    } else
                        store(data.triangles[t].vertices, found, shaped[t].swapped != 0);
                }
                if ((t + 1) % kProgressStep == 0)
                    vertices_done.store(t + 1, std::memory_order_release);
            }
        } catch (...) {
            failed = true;
            vertices_done.store(triangles, std::memory_order_release);
            throw;
        }
        vertices_done.store(triangles, std::memory_order_release);
    }

    void normal_pass() {
        std::size_t ready = 0;
        for (std::size_t t = 0; t < triangles; ++t) {
            prefetch_normals(t + kAhead);
            if (shaped[t].state != kKept) continue;
            MeshTriangle& triangle = data.triangles[t];
            if ((triangle.flags & kTriangleSmooth) != 0) {
                const int* c = corners(t);
                int found[3];
                for (int k = 0; k < 3; ++k)
                    found[k] = cache.normal(tables.normals, std::size_t(c[k]), data.normal_count,
                                            normal_capacity, data.normals,
                                            mesh.normals[std::size_t(c[k])],
                                            normal_hashes[std::size_t(c[k])]);
                // Whether the triangle stays is the vertex pass's to say.
                while (ready <= t) {
                    ready = vertices_done.load(std::memory_order_acquire);
                    if (ready <= t) std::this_thread::yield();
                }
                if (failed || shaped[t].collapsed) continue;
                store(triangle.vertex_normals, found, shaped[t].swapped != 0);
            } else {
                while (ready <= t) {
                    ready = vertices_done.load(std::memory_order_acquire);
                    if (ready <= t) std::this_thread::yield();
                }
                if (failed || shaped[t].collapsed) continue;
            }
            triangle.normal = add_mesh_vector(tables.normals, data.normal_count, normal_capacity,
                                              data.normals, widen(shaped[t].plane), shaped[t].plane_hash);
        }
    }

    void compact() {
        if (left_out == 0 && collapsed == 0) {
            data.triangle_count = int(triangles);
            return;
        }
        int kept = 0;
        for (std::size_t t = 0; t < triangles; ++t) {
            if (shaped[t].state != kKept || shaped[t].collapsed) continue;
            if (std::size_t(kept) != t) data.triangles[kept] = data.triangles[t];
            ++kept;
        }
        data.triangle_count = kept;
    }
};

}  // namespace

void fill_indexed_mesh(MeshData& data, const IndexedMesh& mesh, int workers) {
    const std::size_t triangles = std::min(mesh.corners.size() / 3, std::size_t(kMaxEntries));
    if (triangles == 0) return;
    HugeVector<Shaped> shaped(triangles);
    Fill f{data, mesh, triangles, std::move(shaped), {}, {}, {}, MeshVertexCache(mesh.points.size())};
    data.triangles = static_cast<MeshTriangle*>(
        tracer_alloc_huge(triangles * sizeof(MeshTriangle), "triangle mesh data"));
    data.triangle_count = 0;
    // Distinct vertices cannot outnumber the points named, nor normals the points' normals
    // and one plane normal a triangle: sized once, the tables and arrays never move.
    const std::size_t named = std::min(mesh.points.size(), 3 * triangles);
    const std::size_t vertex_bound = std::min(named, std::size_t(kMaxEntries));
    const std::size_t normal_bound =
        std::min((mesh.normals.empty() ? 0 : named) + triangles, std::size_t(kMaxEntries));
    f.tables.vertices.reserve(vertex_bound);
    f.tables.normals.reserve(normal_bound);
    reserve_mesh_vectors(f.vertex_capacity, data.vertices, int(vertex_bound));
    reserve_mesh_vectors(f.normal_capacity, data.normals, int(normal_bound));

    f.point_hashes.resize(mesh.points.size());
    if (!mesh.normals.empty()) f.normal_hashes.resize(mesh.points.size());
    for_each_chunk(mesh.points.size(), workers, 2 * kLeastChunk,
                   [&f](std::size_t begin, std::size_t end) { f.hash_points(begin, end); });
    for_each_chunk(triangles, workers, kLeastChunk,
                   [&f](std::size_t begin, std::size_t end) { f.shape(begin, end); });
    run_side_by_side(
        workers > 1 && triangles >= kLeastChunk, [&f] { f.vertex_pass(); },
        [&f] { f.normal_pass(); });
    f.compact();
}

}  // namespace tracer
