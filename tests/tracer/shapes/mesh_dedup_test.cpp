// The mesh deduplication gives the indices of the classic 1000-bucket table, which this test
// rebuilds on its own: the same point set in the same order must come out the same.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/shapes/mesh.h"

namespace {

using tracer::Vector3;

// The classic table: bucket = (trunc(y·694.7) ^ trunc(z·1423.6) ^ trunc(x·326)) mod 1000,
// chains walked newest first, a match within 1e-10 on every coordinate.
class ClassicTable {
public:
    int add(const Vector3& v) {
        const float x = float(v.x), y = float(v.y), z = float(v.z);
        const auto t = [](double d) { return std::fabs(d) < 9e18 ? std::int64_t(d) : std::int64_t(0); };
        const std::int64_t mixed = t(y * 694.7) ^ t(z * 1423.6) ^ t(x * 326.0);
        std::vector<Entry>& bucket = buckets_[std::uint32_t(mixed) % 1000];
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
            if (std::fabs(double(it->x) - x) < 1e-10 && std::fabs(double(it->y) - y) < 1e-10 &&
                std::fabs(double(it->z) - z) < 1e-10)
                return it->index;
        bucket.push_back({x, y, z, count_});
        return count_++;
    }

private:
    struct Entry {
        float x, y, z;
        int index;
    };
    std::vector<Entry> buckets_[1000];
    int count_ = 0;
};

// Points that stress the table: repeats, near repeats, values a hair either side of the
// bucket formula's cell borders, and tiny values where distinct floats lie within 1e-10.
std::vector<Vector3> awkward_points() {
    std::mt19937 engine(7);
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Vector3> points;
    auto border = [&](double factor) {
        const int k = int(unit(engine) * 300);
        return double(k) / factor + unit(engine) * 1e-9;
    };
    for (int i = 0; i < 20000; ++i) {
        Vector3 p;
        switch (pick(engine)) {
        case 0: p = {unit(engine), unit(engine), unit(engine)}; break;
        case 1: p = {border(326.0), border(694.7), border(1423.6)}; break;
        case 2: p = {unit(engine) * 1e-9, unit(engine) * 1e-9, unit(engine) * 1e-9}; break;
        case 3: p = {border(326.0), unit(engine) * 3e-10, border(1423.6)}; break;
        default:
            if (points.empty()) continue;
            p = points[std::size_t(engine() % points.size())];
            p.x += unit(engine) * 2e-10;
            break;
        }
        points.push_back(p);
    }
    return points;
}

TEST(MeshDedup, IndicesMatchTheClassicBucketTable) {
    const std::vector<Vector3> points = awkward_points();
    ClassicTable classic;
    tracer::begin_mesh_tables();
    int count = 0, capacity = 0;
    tracer::MeshVector* vertices = nullptr;
    int shared = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int before = count;
        const int expected = classic.add(points[i]);
        const int got = tracer::add_mesh_vertex(count, capacity, vertices, points[i]);
        ASSERT_EQ(got, expected) << "point " << i << " (" << points[i].x << ", " << points[i].y << ", "
                                 << points[i].z << ")";
        if (got < before) ++shared;
    }
    EXPECT_GT(shared, 1000);  // plenty of points did find an earlier entry
    tracer::end_mesh_tables();
    tracer::tracer_free(vertices);
}

TEST(MeshDedup, UvTableMatchesToo) {
    const std::vector<Vector3> points = awkward_points();
    ClassicTable classic;
    tracer::begin_mesh_tables();
    int count = 0, capacity = 0;
    tracer::UVVector* uvs = nullptr;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The u/v table hashes (u, v, 0).
        const int expected = classic.add({points[i].x, points[i].y, 0.0});
        ASSERT_EQ(tracer::add_mesh_uv(count, capacity, uvs, {points[i].x, points[i].y}), expected) << i;
    }
    tracer::end_mesh_tables();
    tracer::tracer_free(uvs);
}

}  // namespace
