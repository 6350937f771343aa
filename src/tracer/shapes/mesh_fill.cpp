#include "tracer/shapes/mesh_fill.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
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
static_assert(kAhead > 0, "the normal pass's prefetch reads the triangle before the one it asks for");
// The vertex pass tells the normal pass how far it has got every this many triangles.
constexpr std::size_t kProgressStep = 512;

// Until the normal pass, a triangle's record carries what the geometry pass learnt of it for
// the table passes, in fields those passes fill last: a flag bit for a triangle left out and
// one for a winding that swapped the first two corners, its unit plane normal's floats (as
// stored) in the u/v indices and the normal table's hash of it in the normal index. The
// normal pass puts the final values there; a triangle left out or collapsed is dropped by the
// compaction with whatever it holds.
constexpr std::uint32_t kLeftOutMark = 0x80000000u;
constexpr std::uint32_t kSwappedMark = 0x40000000u;

// What the vertex (or normal) lookups keep of a source point, side by side so that a lookup
// reads one place: where the table's search for it starts (worked out on the workers ahead of
// the pass that searches) and the index found for it once that is final, or -1. An answer is
// final only when the entry found (or added) holds exactly the source's floats: a later point
// within tolerance of it and in its bucket would have matched that entry instead of being
// added, so the table can only ever give the same answer again. Any other answer is looked up
// again at each naming.
struct Source {
    Source() {}  // written by the hashing pass, not twice
    std::uint32_t hash;
    int known;
};

// The vertex and normal passes run side by side, each entering into its own side: a side
// keeps its count and array apart from the other's and from the mesh data, where the two
// counts share a cache line that every new entry of either pass would pull to its core.
struct alignas(64) Side {
    Side(int count_, MeshVector* array_) : count(count_), array(array_) {}

    MeshArrayTable table;
    HugeVector<Source> sources;
    int count;  // the mesh's, handed back when the fill ends
    int capacity = 0;
    MeshVector* array;

    int index_of(std::size_t source, const Vector3& v) {
        Source& s = sources[source];
        if (s.known >= 0) return s.known;
        const float x = float(v.x), y = float(v.y), z = float(v.z);
        const int index = table.enter(count, capacity, array, x, y, z, s.hash);
        const MeshVector& entry = array[index];
        // Compared as numbers, so that a NaN (which matches nothing, not even itself) is never kept.
        if (entry.x == x && entry.y == y && entry.z == z) s.known = index;
        return index;
    }
    // Asks for the table slot a lookup of the source will read, unless it needs none.
    void prefetch(std::size_t source) const {
        const Source& s = sources[source];
        if (s.known < 0) table.prefetch_hash(s.hash);
    }
};

struct Fill {
    Fill(MeshData& data_, const IndexedMesh& mesh_, std::size_t triangles_)
        : data(data_), mesh(mesh_), triangles(triangles_) {}
    // The arrays belong to the mesh data whether the fill ends or fails.
    ~Fill() {
        data.vertex_count = vertices.count;
        data.vertices = vertices.array;
        data.normal_count = normals.count;
        data.normals = normals.array;
    }

    MeshData& data;
    const IndexedMesh& mesh;
    std::size_t triangles;
    Side vertices{data.vertex_count, data.vertices}, normals{data.normal_count, data.normals};
    // Stored by the vertex pass, polled by the normal pass: a line of their own.
    alignas(64) std::atomic<std::size_t> vertices_done{0};
    std::atomic<bool> failed{false};
    // Triangles left out by the geometry pass and by the vertex pass: none (the usual case)
    // leaves the array as it is.
    std::atomic<std::size_t> left_out{0};
    std::size_t collapsed = 0;

    const int* corners(std::size_t t) const { return mesh.corners.data() + 3 * t; }
    const Vector3& point_at(int source) const { return mesh.points[std::size_t(source)]; }

    // Plane, winding and interpolation vector of every triangle, independent of the tables.
    void shape(std::size_t begin, std::size_t end) {
        const std::size_t points = mesh.points.size();
        const bool with_normals = !mesh.normals.empty();
        const bool all_normals = mesh.normals.size() >= points;
        std::size_t dropped = 0;
        float last_plane[3] = {std::nanf(""), 0.0f, 0.0f};  // equal to no plane
        std::uint32_t last_hash = 0;
        for (std::size_t t = begin; t < end; ++t) {
            const int* c = corners(t);
            MeshTriangle& stored = data.triangles[t];
            if (std::any_of(c, c + 3, [&](int i) { return i < 0 || std::size_t(i) >= points; })) {
                stored.flags = kLeftOutMark;
                ++dropped;
                continue;
            }
            // A corner past the end of a short normal array has no normal: flat.
            const bool smooth =
                with_normals && (t >= mesh.smooth.size() || mesh.smooth[t] != 0) &&
                (all_normals || std::all_of(c, c + 3, [&](int i) { return std::size_t(i) < mesh.normals.size(); }));
            MeshTriangle triangle;
            triangle.vertices[0] = 0;
            triangle.vertices[1] = 1;
            triangle.vertices[2] = 2;
            Vector3 n;
            if (!shape_triangle(triangle, smooth, point_at(c[0]), point_at(c[1]), point_at(c[2]),
                                n)) {
                stored.flags = kLeftOutMark;
                ++dropped;
                continue;
            }
            if (triangle.vertices[0] == 1) triangle.flags |= kSwappedMark;
            triangle.vertices[0] = triangle.vertices[1] = triangle.vertices[2] = -1;
            const float plane[3] = {float(n.x), float(n.y), float(n.z)};
            for (int k = 0; k < 3; ++k) triangle.uvs[k] = std::bit_cast<int>(plane[k]);
            // The two halves of a flat quad (most quads of generated surfaces) share a plane:
            // equal numbers hash alike.
            if (!(plane[0] == last_plane[0] && plane[1] == last_plane[1] && plane[2] == last_plane[2])) {
                last_hash = MeshHashTable::hash_of_point(plane[0], plane[1], plane[2]);
                std::copy(plane, plane + 3, last_plane);
            }
            triangle.normal = std::bit_cast<int>(last_hash);
            stored = triangle;
        }
        left_out += dropped;
    }

    void hash_points(std::size_t begin, std::size_t end) {
        const bool with_normals = !mesh.normals.empty();
        for (std::size_t i = begin; i < end; ++i) {
            const Vector3& p = mesh.points[i];
            Source& vertex = vertices.sources[i];
            vertex.hash = MeshHashTable::hash_of_point(float(p.x), float(p.y), float(p.z));
            vertex.known = -1;
            if (!with_normals) continue;
            Source& normal = normals.sources[i];
            normal.known = -1;
            normal.hash = 0;
            if (i >= mesh.normals.size()) continue;
            const Vector3& n = mesh.normals[i];
            normal.hash = MeshHashTable::hash_of_point(float(n.x), float(n.y), float(n.z));
        }
    }

    void prefetch_vertices(std::size_t t) const {
        if (t >= triangles || (data.triangles[t].flags & kLeftOutMark)) return;
        for (int k = 0; k < 3; ++k) vertices.prefetch(std::size_t(corners(t)[k]));
    }

    void prefetch_normals(std::size_t t) const {
        if (t >= triangles) return;
        const MeshTriangle& triangle = data.triangles[t];
        if (triangle.flags & kLeftOutMark) return;
        // The plane of a flat quad's second half is its first half's: its slot is on its way.
        const MeshTriangle& before = data.triangles[t - 1];
        if ((before.flags & kLeftOutMark) || before.normal != triangle.normal)
            normals.table.prefetch_hash(std::bit_cast<std::uint32_t>(triangle.normal));
        if (!(triangle.flags & kTriangleSmooth)) return;
        for (int k = 0; k < 3; ++k) normals.prefetch(std::size_t(corners(t)[k]));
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
                MeshTriangle& triangle = data.triangles[t];
                const std::uint32_t flags = triangle.flags;
                if (!(flags & kLeftOutMark)) {
                    const int* c = corners(t);
                    int found[3];
                    for (int k = 0; k < 3; ++k)
                        found[k] = vertices.index_of(std::size_t(c[k]), mesh.points[std::size_t(c[k])]);
                    // A collapsed triangle keeps the vertex indices −1 the geometry pass gave it.
                    if (found[0] == found[1] || found[1] == found[2] || found[2] == found[0])
                        ++collapsed;
                    else
                        store(triangle.vertices, found, (flags & kSwappedMark) != 0);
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
        int last_plane = -1;  // the index of the last plane normal entered, when final
        for (std::size_t t = 0; t < triangles; ++t) {
            prefetch_normals(t + kAhead);
            MeshTriangle& triangle = data.triangles[t];
            const std::uint32_t flags = triangle.flags;
            if (flags & kLeftOutMark) continue;
            int found[3];
            const bool smooth = (flags & kTriangleSmooth) != 0;
            if (smooth) {
                const int* c = corners(t);
                for (int k = 0; k < 3; ++k)
                    found[k] = normals.index_of(std::size_t(c[k]), mesh.normals[std::size_t(c[k])]);
            }
            // Whether the triangle stays is the vertex pass's to say.
            while (ready <= t) {
                ready = vertices_done.load(std::memory_order_acquire);
                if (ready <= t) std::this_thread::yield();
            }
            if (failed || triangle.vertices[0] < 0) continue;
            if (smooth) store(triangle.vertex_normals, found, (flags & kSwappedMark) != 0);
            const float x = std::bit_cast<float>(triangle.uvs[0]);
            const float y = std::bit_cast<float>(triangle.uvs[1]);
            const float z = std::bit_cast<float>(triangle.uvs[2]);
            // A plane equal to the last one (the other half of a flat quad) has its answer, when
            // that was final as the per-source answers are: an entry holding its very numbers.
            const MeshVector* last = last_plane >= 0 ? &normals.array[last_plane] : nullptr;
            if (last != nullptr && last->x == x && last->y == y && last->z == z) {
                triangle.normal = last_plane;
            } else {
                triangle.normal = normals.table.enter(normals.count, normals.capacity, normals.array, x, y,
                                                      z, std::bit_cast<std::uint32_t>(triangle.normal));
                const MeshVector& entry = normals.array[triangle.normal];
                last_plane = entry.x == x && entry.y == y && entry.z == z ? triangle.normal : -1;
            }
            triangle.uvs[0] = triangle.uvs[1] = triangle.uvs[2] = -1;
            triangle.flags = flags & ~kSwappedMark;
        }
    }

    void compact() {
        if (left_out == 0 && collapsed == 0) {
            data.triangle_count = int(triangles);
            return;
        }
        int kept = 0;
        for (std::size_t t = 0; t < triangles; ++t) {
            const MeshTriangle& triangle = data.triangles[t];
            if ((triangle.flags & kLeftOutMark) || triangle.vertices[0] < 0) continue;
            if (std::size_t(kept) != t) data.triangles[kept] = triangle;
            ++kept;
        }
        data.triangle_count = kept;
    }
};

}  // namespace

void fill_indexed_mesh(MeshData& data, const IndexedMesh& mesh, int workers) {
    const std::size_t triangles = std::min(mesh.corners.size() / 3, std::size_t(kMaxEntries));
    if (triangles == 0) return;
    Fill f{data, mesh, triangles};
    // Distinct vertices cannot outnumber the points named, nor normals the points' normals
    // and one plane normal a triangle (NaNs aside, which match nothing and grow them): sized
    // once, the tables and arrays do not move.
    const std::size_t named = std::min(mesh.points.size(), 3 * triangles);
    const std::size_t vertex_bound = std::min(named, std::size_t(kMaxEntries));
    const std::size_t normal_bound =
        std::min((mesh.normals.empty() ? 0 : named) + triangles, std::size_t(kMaxEntries));
    // What dies with the fill is placed before what the mesh keeps: the memory the tables
    // leave then lies in one stretch with that of the indexed mesh, which its maker drops next,
    // where the next big blocks (the mesh's tree) fit without asking for fresh memory.
    f.vertices.table.reserve(vertex_bound, workers);
    f.normals.table.reserve(normal_bound, workers);
    f.vertices.sources.resize(mesh.points.size());
    if (!mesh.normals.empty()) f.normals.sources.resize(mesh.points.size());
    data.triangles = static_cast<MeshTriangle*>(
        tracer_alloc_huge(triangles * sizeof(MeshTriangle), "triangle mesh data"));
    data.triangle_count = 0;
    reserve_mesh_vectors(f.vertices.capacity, f.vertices.array, int(vertex_bound));
    reserve_mesh_vectors(f.normals.capacity, f.normals.array, int(normal_bound));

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
