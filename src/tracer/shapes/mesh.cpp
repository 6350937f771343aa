#include "tracer/shapes/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "tracer/bounding/bounding_box.h"
#include "tracer/bounding/flat_hierarchy.h"
#include "tracer/bounding/wide_hierarchy.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/core/parallel.h"
#include "tracer/materials/texture.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/mesh_record.h"
#include "tracer/shapes/shape_support.h"

namespace tracer {

struct MeshTree {
    WideHierarchyOf<kBroadWidth> nodes;
    HugeVector<MeshTriangleRecord> records;  // in leaf-run order
};

namespace {

// x over y and z only when strictly larger, then y over z when strictly larger, else z.
int dominant_axis(const Vector3& v) {
    const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax > ay && ax > az) return 0;
    if (ay > az) return 1;
    return 2;
}

// The plane normal exactly as the file's triangles define it: (p2 − p1) × (p3 − p1).
Vector3 raw_normal(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
    Vector3 n;
    n.x = (p2.z - p1.z) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.z - p1.z);
    n.y = (p2.x - p1.x) * (p3.z - p1.z) - (p2.z - p1.z) * (p3.x - p1.x);
    n.z = (p2.y - p1.y) * (p3.x - p1.x) - (p2.x - p1.x) * (p3.y - p1.y);
    return n;
}

Vector3 to_vector(const MeshVector& v) {
    return {v.x, v.y, v.z};
}

// The render's workers are idle while the scene is built; nothing built depends on how many
// help.
int build_workers() { return std::clamp(g_options.threads, 1, kMaxRenderThreads); }
// Fewer triangles than this are not worth a thread.
constexpr std::size_t kLeastMeshChunk = 16384;

// ---- Intersection ---------------------------------------------------------------------------

// Asks for the whole of a triangle (its 60 bytes may straddle two cache lines).
void prefetch_triangle(const MeshTriangle* triangle) {
    const char* at = reinterpret_cast<const char*>(triangle);
    __builtin_prefetch(at);
    __builtin_prefetch(at + sizeof(MeshTriangle) - 1);
}

// Ray parameter of the triangle hit (origin and direction in object space), or false.
bool hit_triangle(const MeshData& data, const MeshTriangle& triangle, const Vector3& o,
                  const Vector3& d, double& t) {
    const MeshVector& n = data.normals[triangle.normal];
    const double slope = n.x * d.x + n.y * d.y + n.z * d.z;
    if (std::fabs(slope) < kEpsilon) return false;
    t = -(n.x * o.x + n.y * o.y + n.z * o.z + triangle.distance) / slope;
    if (t < kDepthTolerance || t > kMaxDistance) return false;

    const Projection axes = kProjections[triangle_axis(triangle)];
    const double pu = o[axes.u] + t * d[axes.u], pv = o[axes.v] + t * d[axes.v];
    const MeshVector* vertices = data.vertices;
    const MeshVector& v1 = vertices[triangle.vertices[0]];
    const MeshVector& v2 = vertices[triangle.vertices[1]];
    const MeshVector& v3 = vertices[triangle.vertices[2]];
    const float* a = &v1.x;
    const float* b = &v2.x;
    const float* c = &v3.x;
    // Inclusive edges: a ray through a shared edge hits at least one of its triangles.
    if (edge_side(a[axes.u], a[axes.v], b[axes.u], b[axes.v], pu, pv) < 0.0) return false;
    if (edge_side(b[axes.u], b[axes.v], c[axes.u], c[axes.v], pu, pv) < 0.0) return false;
    return edge_side(c[axes.u], c[axes.v], a[axes.u], a[axes.v], pu, pv) >= 0.0;
}

struct MeshRay {
    const Ray* world;
    Vector3 origin;
    Vector3 direction;
    double length;
};

void push_triangle_hit(SceneObject* object, const MeshRay& ray, IntersectionStack* stack, double t, int triangle) {
    const double depth = t / ray.length;
    push_hit(stack, object, depth, evaluate_ray(ray.world->origin, ray.world->direction, depth), triangle);
}

// Nearest first through the tree; boxes entered beyond the nearest hit so far cannot hold
// a nearer one and are skipped. The nearest hit is the one the walk over every triangle in
// order gives, whatever the tree's shape: the least depth and, of equal depths, the last
// triangle, which the list walk pushes last. It goes on the stack last, above the other hits
// met on the way, and keeps its place when the stack is full.
bool walk_tree(SceneObject* object, const MeshData& data, const MeshRay& ray, IntersectionStack* stack) {
    const MeshTree& tree = *data.tree;
    const WideRay wide = make_wide_ray(ray.origin, ray.direction);
    double best = kMaxDistance;
    bool found = false;
    double nearest_t = 0.0, nearest_depth = 0.0;
    int nearest_triangle = -1;
    const MeshTriangleRecord* records = tree.records.data();
    // A hit of the record's triangle at t, in record order.
    auto take = [&](const MeshTriangleRecord* r, double t, double& walk_best) {
        const double depth = t / ray.length;
        if (found && !(depth < nearest_depth || (depth == nearest_depth && r->triangle > nearest_triangle))) {
            if (stack->top + 2 < stack->capacity) push_triangle_hit(object, ray, stack, t, r->triangle);
            return;
        }
        if (found && stack->top + 2 < stack->capacity) push_triangle_hit(object, ray, stack, nearest_t, nearest_triangle);
        found = true;
        nearest_t = t;
        nearest_depth = depth;
        nearest_triangle = r->triangle;
        // Shading reads the nearest triangle next, from an array the walk does not touch:
        // asked for now, it has arrived by then.
        prefetch_triangle(data.triangles + r->triangle);
        if (t < walk_best) walk_best = t;
    };
    walk_wide_hierarchy(tree.nodes, wide, best, [&](int first, int count, double& walk_best) {
        const MeshTriangleRecord* r = records + first;
        const MeshTriangleRecord* const end = r + count;
#if QUORVANE_RECORD_PAIRS
        for (; end - r >= 2; r += 2) {
            double t[2];
            const int hits = hit_record_pair(r[0], r[1], ray.origin, ray.direction, t);
            if (hits & 1) take(r, t[0], walk_best);
            if (hits & 2) take(r + 1, t[1], walk_best);
        }
#endif
        for (; r != end; ++r) {
            double t;
            if (hit_record(*r, ray.origin, ray.direction, t)) take(r, t, walk_best);
        }
    });
    if (found) push_triangle_hit(object, ray, stack, nearest_t, nearest_triangle);
    return found;
}

// ---- Operations -----------------------------------------------------------------------------

void release_mesh_data(MeshData* data) {
    if (data == nullptr || --data->references > 0) return;
    delete data->tree;
    if (data->normals != nullptr) tracer_free(data->normals);
    if (data->vertices != nullptr) tracer_free(data->vertices);
    if (data->uvs != nullptr) tracer_free(data->uvs);
    if (data->triangles != nullptr) tracer_free(data->triangles);
    tracer_free(data);
    // The arrays' pages were kept for the next big block; a scene being freed makes none.
    trim_huge_pages();
}

void destroy_mesh(SceneObject* object) {
    auto* mesh = static_cast<Mesh*>(object);
    destroy_transform(mesh->own_transform);
    mesh->own_transform = nullptr;
    release_mesh_data(mesh->data);
    mesh->data = nullptr;
}

SceneObject* copy_mesh(const SceneObject* object) {
    Mesh* copy = tracer_new<Mesh>("mesh");
    *copy = *static_cast<const Mesh*>(object);
    copy->own_transform = copy_transform(object->own_transform);
    if (copy->data != nullptr) ++copy->data->references;
    return copy;
}

bool mesh_all_intersections(SceneObject* object, Ray* ray, IntersectionStack* stack) {
    const auto* mesh = static_cast<const Mesh*>(object);
    const MeshData* data = mesh->data;
    if (data == nullptr || data->triangle_count == 0) return false;
    MeshRay local{ray, ray->origin, ray->direction, 1.0};
    if (mesh->own_transform != nullptr) {
        local.origin = inverse_transform_point(*mesh->own_transform, ray->origin);
        local.direction = inverse_transform_direction(*mesh->own_transform, ray->direction);
        local.length = length(local.direction);
        local.direction *= 1.0 / local.length;
    }
    if (data->tree != nullptr) return walk_tree(object, *data, local, stack);

    // No tree: every triangle in order.
    bool found = false;
    double t;
    for (int i = 0; i < data->triangle_count; ++i) {
        if (!hit_triangle(*data, data->triangles[i], local.origin, local.direction, t)) continue;
        push_triangle_hit(object, local, stack, t, i);
        found = true;
    }
    return found;
}

bool mesh_inside(SceneObject*, const Vector3&) {
    return false;
}

Vector3 object_point(const SceneObject* object, const Vector3& point) {
    return object->own_transform != nullptr ? inverse_transform_point(*object->own_transform, point)
                                            : point;
}

void mesh_normal(Vector3& result, SceneObject* object, Intersection* hit) {
    const auto* mesh = static_cast<const Mesh*>(object);
    const MeshData& data = *mesh->data;
    const MeshTriangle& triangle = data.triangles[hit->class_data];
    if (!(triangle.flags & kTriangleSmooth)) {
        result = to_vector(data.normals[triangle.normal]);
    } else {
        const Vector3 v1 = to_vector(data.vertices[triangle.vertices[0]]);
        const Vector3 n1 = to_vector(data.normals[triangle.vertex_normals[0]]);
        const Vector3 d = object_point(object, hit->point) - v1;
        const Vector3 perpendicular{triangle.perpendicular[0], triangle.perpendicular[1],
                                    triangle.perpendicular[2]};
        const double a = dot(perpendicular, d);
        if (a < kEpsilon) {
            result = n1;
        } else {
            // Along the line from vertex 1 through the point to the opposite edge: s is the
            // position on that edge, a the fraction of the way there.
            const int k = triangle_edge_axis(triangle);
            const Vector3 v2 = to_vector(data.vertices[triangle.vertices[1]]);
            const Vector3 v3 = to_vector(data.vertices[triangle.vertices[2]]);
            const Vector3 n2 = to_vector(data.normals[triangle.vertex_normals[1]]);
            const Vector3 n3 = to_vector(data.normals[triangle.vertex_normals[2]]);
            const double s = (v1[k] + d[k] / a - v2[k]) / (v3[k] - v2[k]);
            result = n1 + a * (s * (n3 - n2) + (n2 - n1));
        }
    }
    if (mesh->own_transform != nullptr) result = transform_normal(*mesh->own_transform, result);
    result = normalize(result);
}

// Barycentric weights of the point on the triangle's projection plane.
void mesh_uv(UVVector& result, SceneObject* object, Intersection* hit) {
    const auto* mesh = static_cast<const Mesh*>(object);
    const MeshData& data = *mesh->data;
    const MeshTriangle& triangle = data.triangles[hit->class_data];
    if (data.uvs == nullptr || triangle.uvs[0] < 0 || triangle.uvs[1] < 0 || triangle.uvs[2] < 0) {
        uv_from_intersection(result, object, hit);
        return;
    }
    const Vector3 p = object_point(object, hit->point);
    const Projection axes = kProjections[triangle_axis(triangle)];
    const Vector3 v1 = to_vector(data.vertices[triangle.vertices[0]]);
    const Vector3 v2 = to_vector(data.vertices[triangle.vertices[1]]);
    const Vector3 v3 = to_vector(data.vertices[triangle.vertices[2]]);
    const double whole =
        edge_side(v1[axes.u], v1[axes.v], v2[axes.u], v2[axes.v], v3[axes.u], v3[axes.v]);
    if (whole == 0.0) {
        uv_from_intersection(result, object, hit);
        return;
    }
    const double w1 =
        edge_side(p[axes.u], p[axes.v], v2[axes.u], v2[axes.v], v3[axes.u], v3[axes.v]) / whole;
    const double w2 =
        edge_side(v1[axes.u], v1[axes.v], p[axes.u], p[axes.v], v3[axes.u], v3[axes.v]) / whole;
    const double w3 = 1.0 - w1 - w2;
    const UVVector& uv1 = data.uvs[triangle.uvs[0]];
    const UVVector& uv2 = data.uvs[triangle.uvs[1]];
    const UVVector& uv3 = data.uvs[triangle.uvs[2]];
    result.u = w1 * uv1.u + w2 * uv2.u + w3 * uv3.u;
    result.v = w1 * uv1.v + w2 * uv2.v + w3 * uv3.v;
}

void mesh_transform(SceneObject* object, Transform* transform) {
    compose_own_transform(object, *transform);
    compute_mesh_box(static_cast<Mesh*>(object));
}
void mesh_move(SceneObject* object, const Vector3&, Transform* transform) {
    mesh_transform(object, transform);
}

const ObjectMethods kMeshMethods = {
    destroy_mesh,   copy_mesh,      mesh_all_intersections,
    mesh_inside,    mesh_normal,    mesh_uv,
    mesh_move,      mesh_move,      mesh_move,
    mesh_transform, invert_nothing,
};

}  // namespace

Mesh* create_mesh() {
    Mesh* mesh = allocate_object<Mesh>(&kMeshMethods, "mesh");
    mesh->type = kMeshType;
    mesh->kind = kKindMesh;
    mesh->flags = kHierarchyFlag;
    return mesh;
}

MeshData* create_mesh_data() {
    return tracer_new<MeshData>("triangle mesh data");
}

bool triangle_is_degenerate(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
    return length(raw_normal(p1, p2, p3)) == 0.0;
}

bool compute_triangle(MeshTriangle& triangle, bool smooth, const Vector3& p1, const Vector3& p2,
                      const Vector3& p3, Vector3& normal) {
    // Points apart in doubles can merge into one stored float vertex: such a triangle has no
    // area in the arrays the hit test reads, and would accept every point of its plane.
    const int* v = triangle.vertices;
    for (int i = 0; i < 3; ++i)
        if (v[i] >= 0 && v[i] == v[(i + 1) % 3]) return false;
    return shape_triangle(triangle, smooth, p1, p2, p3, normal);
}

bool shape_triangle(MeshTriangle& triangle, bool smooth, const Vector3& p1_in, const Vector3& p2_in,
                    const Vector3& p3, Vector3& normal) {
    Vector3 p1 = p1_in, p2 = p2_in;
    Vector3 n = raw_normal(p1, p2, p3);
    const double len = length(n);
    if (len == 0.0) return false;
    n *= 1.0 / len;
    normal = n;
    triangle.distance = float(-dot(n, p1));
    const int axis = dominant_axis(n);
    triangle.flags = std::uint32_t(axis) << kTriangleAxisShift;

    // One winding on the projection plane lets the hit test use one sign for every edge.
    const Projection axes = kProjections[axis];
    if (edge_side(p1[axes.u], p1[axes.v], p2[axes.u], p2[axes.v], p3[axes.u], p3[axes.v]) < 0.0) {
        std::swap(triangle.vertices[0], triangle.vertices[1]);
        std::swap(triangle.uvs[0], triangle.uvs[1]);
        if (smooth) std::swap(triangle.vertex_normals[0], triangle.vertex_normals[1]);
        std::swap(p1, p2);
    }

    if (smooth) {
        triangle.flags |= kTriangleSmooth;
        const Vector3 edge = normalize(p2 - p3);
        const Vector3 w = p1 - p3;
        Vector3 v = normalize(dot(edge, w) * edge - w);
        v *= 1.0 / -dot(v, p1 - p3);
        triangle.perpendicular[0] = float(v.x);
        triangle.perpendicular[1] = float(v.y);
        triangle.perpendicular[2] = float(v.z);
        triangle.flags |= std::uint32_t(dominant_axis(p3 - p2)) << kTriangleEdgeAxisShift;
    }
    return true;
}

void compute_mesh_box(Mesh* mesh) {
    const MeshData* data = mesh->data;
    BoundingBox& box = mesh->bounding_box;
    if (data == nullptr || data->triangle_count == 0) {
        box = BoundingBox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    } else {
        // Least and greatest do not depend on the order they are taken in (a NaN is never
        // taken: std::min and std::max keep the bound), so chunks on the workers give the
        // same box.
        Vector3 lo{kBoundHuge, kBoundHuge, kBoundHuge}, hi{-kBoundHuge, -kBoundHuge, -kBoundHuge};
        std::mutex merge;
        for_each_chunk(std::size_t(data->triangle_count), build_workers(), kLeastMeshChunk,
                       [&](std::size_t begin, std::size_t end) {
                           Vector3 l{kBoundHuge, kBoundHuge, kBoundHuge}, h{-kBoundHuge, -kBoundHuge, -kBoundHuge};
                           for (std::size_t i = begin; i < end; ++i) {
                               for (const int index : data->triangles[i].vertices) {
                                   const Vector3 v = to_vector(data->vertices[index]);
                                   for (int k = 0; k < 3; ++k) {
                                       l[k] = std::min(l[k], v[k]);
                                       h[k] = std::max(h[k], v[k]);
                                   }
                               }
                           }
                           const std::lock_guard<std::mutex> lock(merge);
                           for (int k = 0; k < 3; ++k) {
                               lo[k] = std::min(lo[k], l[k]);
                               hi[k] = std::max(hi[k], h[k]);
                           }
                       });
        set_box_bounds(box, lo, hi);
    }
    if (mesh->own_transform != nullptr) recompute_transformed_box(box, *mesh->own_transform);
}

void build_mesh_tree(Mesh* mesh) {
    MeshData* data = mesh->data;
    if (!(mesh->flags & kHierarchyFlag) || data == nullptr) return;
    delete data->tree;
    data->tree = nullptr;
    const int count = data->triangle_count;
    if (count == 0) return;
    const MeshTriangle* triangles = data->triangles;
    const MeshVector* vertices = data->vertices;
    // The corners' least and greatest in float are those of their doubles.
    auto boxes_of = [triangles, vertices](int begin, int end, PrimitiveBox* boxes) {
        for (int i = begin; i < end; ++i) {
            const MeshTriangle& triangle = triangles[i];
            const float* a = &vertices[triangle.vertices[0]].x;
            const float* b = &vertices[triangle.vertices[1]].x;
            const float* c = &vertices[triangle.vertices[2]].x;
            Vector3 lo, hi;
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(std::min(a[k], b[k]), c[k]);
                hi[k] = std::max(std::max(a[k], b[k]), c[k]);
            }
            boxes[i - begin] = widened_box(lo, hi);
        }
    };
    auto tree = std::make_unique<MeshTree>();
    {
        FlatHierarchy binary;
        build_flat_hierarchy(binary, count, PrimitiveBoxes(boxes_of), 4, build_workers());
        collapse_hierarchy(tree->nodes, binary);
        HugeVector<FlatNode>().swap(binary.nodes);  // its pages serve the records
        tree->records.resize(std::size_t(count));
        for_each_chunk(std::size_t(count), build_workers(), kLeastMeshChunk, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                // Leaf order jumps about the triangle array: the triangle a few records on is
                // asked for now.
                if (i + 16 < end) prefetch_triangle(data->triangles + binary.order[i + 16]);
                const int index = binary.order[i];
                const MeshTriangle& triangle = data->triangles[index];
                MeshTriangleRecord& r = tree->records[i];
                const MeshVector& n = data->normals[triangle.normal];
                r.normal[0] = n.x;
                r.normal[1] = n.y;
                r.normal[2] = n.z;
                r.distance = triangle.distance;
                r.axis = triangle_axis(triangle);
                const Projection axes = kProjections[r.axis];
                for (int j = 0; j < 3; ++j) {
                    const float* v = &data->vertices[triangle.vertices[j]].x;
                    r.corners[2 * j] = v[axes.u];
                    r.corners[2 * j + 1] = v[axes.v];
                }
                r.triangle = index;
            }
        });
    }
    data->tree = tree.release();
    // The build's temporary arrays took the pages the mesh's filling left; what is left now
    // waits for no one.
    trim_huge_pages();
}

void mesh_post_process(SceneObject* object) {
    if (object->texture == nullptr || texture_is_opaque(object->texture))
        object->flags |= kOpaqueFlag;
}

}  // namespace tracer
