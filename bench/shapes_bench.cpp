// Cost of the tracer's shapes: nanoseconds per ray for each analytic shape, and for a
// 200,000-triangle mesh the tree build time and the rate of 640 × 480 primary rays.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tracer/bounding/hierarchy.h"
#include "tracer/core/memory.h"
#include "tracer/core/parallel.h"
#include "tracer/math/transform.h"
#include "tracer/objects/object.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/box.h"
#include "tracer/shapes/cone.h"
#include "tracer/shapes/disc.h"
#include "tracer/shapes/mesh.h"
#include "tracer/shapes/mesh_fill.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"
#include "tracer/shapes/torus.h"

namespace {

using tracer::Vector3;

// Turned, unevenly scaled and moved, as the scene builder places every shape.
tracer::Transform placement() {
    // Built in the order scale, rotate, translate, each step composed onto t.
    tracer::Transform t, step;
    tracer::make_scaling_transform(t, {1.2, 0.8, 1.0});
    tracer::make_rotation_transform(step, {20, 35, 10});
    tracer::compose_transforms(t, step);
    tracer::make_translation_transform(step, {0.3, -0.2, 0.1});
    tracer::compose_transforms(t, step);
    return t;
}

void place(tracer::SceneObject* object) {
    // A transform is created only when the object has none; an existing one is overwritten.
    if (object->own_transform == nullptr) object->own_transform = tracer::create_transform();
    *object->own_transform = placement();
}

// Rays from a sphere of radius 6 aimed at points near the origin: mostly hits, some misses.
std::vector<tracer::Ray> ray_set(int count) {
    std::vector<tracer::Ray> rays(static_cast<std::size_t>(count));
    // A fixed seed gives every shape benchmark the same 4096 rays, so their timings compare like
    // with like.
    unsigned seed = 2024;
    auto next = [&seed] {
        // Linear congruential step with unsigned wraparound. The return maps the bits to [-1, 1]
        // in steps of 0.0001: a remainder of 15000 gives 0.5.
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 20001) / 10000.0 - 1.0;
    };
    for (tracer::Ray& ray : rays) {
        // The random vector is normalized and then scaled by 6, so every origin lies on the sphere
        // of radius 6.
        ray.origin = tracer::normalize({next(), next(), next()}) * 6.0;
        // Aim points fall in a cube reaching 1.2 from the origin on each axis, which is why some
        // rays miss the unit-sized shapes.
        const Vector3 aim{next() * 1.2, next() * 1.2, next() * 1.2};
        ray.direction = tracer::normalize(aim - ray.origin);
    }
    return rays;
}

void run_rays(benchmark::State& state, tracer::SceneObject* object) {
    std::vector<tracer::Ray> rays = ray_set(4096);
    // One intersection stack serves every call; it is taken from the pool once, before timing
    // starts.
    tracer::IntersectionStack* stack = tracer::take_istack();
    std::size_t i = 0;
    long hits = 0;
    for (auto _ : state) {
        // Emptying the stack before each call keeps intersections from earlier rays from piling
        // up.
        stack->top = 0;
        hits += object->methods->all_intersections(object, &rays[i], stack) ? 1 : 0;
        // Cycles through the 4096 rays, so runs longer than 4096 iterations repeat them in order.
        i = (i + 1) % rays.size();
    }
    // Hits divided by calls: 3000 hits in 4096 iterations, for example, gives about 0.73.
    state.counters["hit_fraction"] = double(hits) / double(state.iterations());
    // The stack goes back to the pool before the pool is freed. The object is destroyed here, so
    // each shape benchmark only creates and prepares its shape.
    tracer::return_istack(stack);
    tracer::free_istack_pool();
    tracer::destroy_object(object);
}

void BM_SphereRay(benchmark::State& state) {
    tracer::Sphere* sphere = tracer::create_sphere();
    place(sphere);
    // The bounding box is computed after place has set the transform; the box and torus benchmarks
    // follow the same order.
    tracer::compute_sphere_bbox(sphere);
    run_rays(state, sphere);
}

void BM_PlaneRay(benchmark::State& state) {
    tracer::Plane* plane = tracer::create_plane();
    place(plane);
    run_rays(state, plane);
}

void BM_BoxRay(benchmark::State& state) {
    tracer::Box* box = tracer::create_box();
    place(box);
    tracer::compute_box_bbox(box);
    run_rays(state, box);
}

void BM_DiscRay(benchmark::State& state) {
    tracer::Disc* disc = tracer::create_disc();
    // The disc is not placed. Its normal is tilted instead, and compute_disc runs after the normal
    // is set.
    disc->normal = tracer::normalize({0.3, 0.4, 1.0});
    tracer::compute_disc(disc);
    run_rays(state, disc);
}

void BM_ConeRay(benchmark::State& state) {
    tracer::Cone* cone = tracer::create_cone();
    // The cone runs from y = -1 to y = 1, narrowing from radius 1 to 0.2.
    cone->base = {0, -1, 0};
    cone->base_radius = 1.0;
    cone->apex = {0, 1, 0};
    cone->apex_radius = 0.2;
    place(cone);
    tracer::compute_cone(cone);
    run_rays(state, cone);
}

void BM_CylinderRay(benchmark::State& state) {
    // Only the end points are set here; the radii are whatever create_cylinder gives.
    tracer::Cone* cylinder = tracer::create_cylinder();
    cylinder->base = {0, -1, 0};
    cylinder->apex = {0, 1, 0};
    place(cylinder);
    tracer::compute_cone(cylinder);
    run_rays(state, cylinder);
}

void BM_TorusRay(benchmark::State& state) {
    tracer::Torus* torus = tracer::create_torus();
    // The tube radius 0.35 is well below the ring radius 1, so the torus has a hole.
    torus->major_radius = 1.0;
    torus->minor_radius = 0.35;
    place(torus);
    tracer::compute_torus_box(torus);
    run_rays(state, torus);
}

// A closed, lumpy sphere of 2 × rings × segments triangles around the origin, radius ≈ 1.
tracer::Mesh* lumpy_sphere_mesh(int rings, int segments, int workers = 1) {
    // theta runs from 0 at ring 0 to π at the last ring, and phi from 0 to 2π. The radius wobbles
    // by up to ±0.1; at ring 0, sin(4θ) is 0, so the pole point is (0, 1, 0).
    auto point = [&](int ring, int segment) {
        const double theta = std::numbers::pi * ring / rings;
        const double phi = 2.0 * std::numbers::pi * segment / segments;
        const double r = 1.0 + 0.1 * std::sin(5.0 * phi) * std::sin(4.0 * theta);
        return Vector3{r * std::sin(theta) * std::cos(phi), r * std::cos(theta),
                       r * std::sin(theta) * std::sin(phi)};
    };
    // The grid's last column is not its first one again: 2π gives a sine a hair from zero.
    tracer::IndexedMesh grid;
    // One extra column holds the separate point at 2π.
    const int columns = segments + 1;
    // There are (rings + 1) × columns points: 251 × 401 = 100,651 at the benchmark's size.
    grid.points.resize(std::size_t(rings + 1) * std::size_t(columns));
    // Each ring writes only its own slice of points, so the chunks share no writes.
    tracer::for_each_chunk(std::size_t(rings + 1), workers, 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t ring = begin; ring < end; ++ring)
            for (int segment = 0; segment < columns; ++segment)
                grid.points[ring * std::size_t(columns) + std::size_t(segment)] = point(int(ring), segment);
    });
    // Row-major index of a point: ring × columns + segment.
    auto at = [columns](int ring, int segment) { return ring * columns + segment; };
    // Six corners per grid cell: two triangles.
    grid.corners.reserve(6 * std::size_t(rings) * std::size_t(segments));
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            const int a = at(ring, segment), b = at(ring + 1, segment);
            const int c = at(ring + 1, segment + 1), d = at(ring, segment + 1);
            // Cell a-b-c-d is split into triangles (a, b, c) and (a, c, d). At ring 0, a and d are
            // the same pole point, so (a, c, d) has zero area.
            for (const int corner : {a, b, c, a, c, d}) grid.corners.push_back(corner);
        }
    }
    tracer::Mesh* mesh = tracer::create_mesh();
    mesh->data = tracer::create_mesh_data();
    // The grid is filled into the mesh data, and the mesh box is computed before any tree is
    // built; the benchmarks build the tree afterwards.
    tracer::fill_indexed_mesh(*mesh->data, grid, workers);
    tracer::compute_mesh_box(mesh);
    return mesh;
}

// 250 rings × 400 segments: 200,000 triangles less the slivers at the poles.
constexpr int kRings = 250;
constexpr int kSegments = 400;

void BM_MeshTreeBuild(benchmark::State& state) {
    // The mesh is built once, outside the loop, so each iteration times only the tree build on the
    // same data.
    tracer::Mesh* mesh = lumpy_sphere_mesh(kRings, kSegments);
    for (auto _ : state) {
        tracer::build_mesh_tree(mesh);
        benchmark::DoNotOptimize(mesh->data->tree);
    }
    // Read from the mesh data, so the count may be below 2 × 250 × 400.
    state.counters["triangles"] = mesh->data->triangle_count;
    tracer::destroy_object(mesh);
}

// The whole build of the 200,000-triangle mesh: filling its deduplicated arrays, its box and its
// tree. Argument: threads the geometry, the two tables and the tree may use.
void BM_MeshBuild(benchmark::State& state) {
    // The global thread setting is saved here and restored at the end, so later benchmarks see the
    // earlier value.
    const int saved = tracer::g_options.threads;
    tracer::g_options.threads = int(state.range(0));
    int triangles = 0;
    for (auto _ : state) {
        // Each iteration times a full construction, tree build and destruction.
        tracer::Mesh* mesh = lumpy_sphere_mesh(kRings, kSegments, tracer::g_options.threads);
        tracer::build_mesh_tree(mesh);
        triangles = mesh->data->triangle_count;
        tracer::destroy_object(mesh);
    }
    state.counters["triangles"] = triangles;
    tracer::g_options.threads = saved;
}

// 640 × 480 camera rays framed inside the mesh's silhouette, so every one of them hits.
void BM_MeshPrimaryRays(benchmark::State& state) {
    tracer::Mesh* mesh = lumpy_sphere_mesh(kRings, kSegments);
    tracer::build_mesh_tree(mesh);
    constexpr int width = 640, height = 480;
    const Vector3 eye{0.1, 0.2, -3.0};
    long hits = 0, rays = 0;
    // One ray is reused; only its direction changes per pixel.
    tracer::Ray ray;
    ray.origin = eye;
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ray.direction = tracer::normalize(
                    {(x - width / 2) * 0.2 / width, (height / 2 - y) * 0.15 / height, 1.0});
                tracer::Intersection hit;
                hits += tracer::nearest_intersection(hit, mesh, &ray) ? 1 : 0;
                ++rays;
            }
        }
    }
    state.counters["rays_per_second"] =
        benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["hit_fraction"] = double(hits) / double(rays);
    state.counters["triangles"] = mesh->data->triangle_count;
    tracer::free_istack_pool();
    tracer::destroy_object(mesh);
}

BENCHMARK(BM_SphereRay);
BENCHMARK(BM_PlaneRay);
BENCHMARK(BM_BoxRay);
BENCHMARK(BM_DiscRay);
BENCHMARK(BM_ConeRay);
BENCHMARK(BM_CylinderRay);
BENCHMARK(BM_TorusRay);
BENCHMARK(BM_MeshTreeBuild)->Unit(benchmark::kMillisecond);
// Runs on one and two threads, in wall-clock time, since the build may spread across threads.
BENCHMARK(BM_MeshBuild)->Arg(1)->Arg(2)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshPrimaryRays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
