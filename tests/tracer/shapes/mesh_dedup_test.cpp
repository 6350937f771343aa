// The mesh deduplication gives the indices of the classic 1000-bucket table, which this test
// rebuilds on its own: the same point set in the same order must come out the same.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <algorithm>
#include <vector>

#include "shapes/classic_mesh_table.h"
#include "tracer/core/memory.h"
#include "tracer/shapes/mesh.h"
#include "tracer/shapes/mesh_tables.h"

namespace {

using shapes_test::ClassicTable;
using tracer::Vector3;

// The render's tables end with the test, even one that stopped half way.
struct TablesEnd {
    ~TablesEnd() { tracer::end_mesh_tables(); }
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

// The awkward points (near repeats within and just outside tolerance, tiny values where
// distinct floats lie within 1e-10, values a hair from the cell borders) plus the torus's
// sin(π) ≈ 1.2e-16 beside an exact 0, −0 beside +0, and NaNs, which match nothing, not even
// themselves, so each entering of one is a new entry.
std::vector<Vector3> awkward_and_special_points() {
    std::vector<Vector3> points = awkward_points();
    for (const Vector3& p : shapes_test::special_points()) points.push_back(p);
    return points;
}

// Sized once, the tables give the same answers as tables that grew.
TEST(MeshDedup, ReservedTablesMatchGrownOnes) {
    const std::vector<Vector3> points = awkward_points();
    ClassicTable classic;
    const TablesEnd tables_end;
    tracer::begin_mesh_tables();
    tracer::reserve_mesh_tables(int(points.size()), 10, 0);
    int count = 0, capacity = 0;
    tracer::MeshVector* vertices = nullptr;
    tracer::reserve_mesh_vectors(capacity, vertices, int(points.size()));
    EXPECT_EQ(capacity, int(points.size()));
    const tracer::MeshVector* first = vertices;
    for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(tracer::add_mesh_vertex(count, capacity, vertices, points[i]), classic.add(points[i])) << i;
    EXPECT_EQ(vertices, first);  // the array never moved
    tracer::end_mesh_tables();
    tracer::tracer_free(vertices);
}


// The table whose entries are those of the array it fills gives the classic indices too,
// whether it was sized for every point, for a few of them (growing past that, the array
// moving as it grows) or not at all; each point is entered twice, the second time always a
// repeat except for the NaNs, which match nothing.
TEST(MeshDedup, ArrayTableGivesTheClassicIndices) {
    std::vector<Vector3> points = awkward_and_special_points();
    const std::size_t distinct = points.size();
    for (std::size_t i = 0; i < distinct; i += 3) points.push_back(points[i]);
    struct Case {
        const char* name;
        std::size_t reserved;
    };
    for (const Case& c : {Case{"sized for all", points.size()}, Case{"sized for a tenth", points.size() / 10},
                          Case{"not sized", 0}}) {
        SCOPED_TRACE(c.name);
        ClassicTable classic;
        tracer::MeshArrayTable table;
        int count = 0, capacity = 0;
        tracer::MeshVector* array = nullptr;
        if (c.reserved > 0) {
            table.reserve(c.reserved);
            tracer::reserve_mesh_vectors(capacity, array, int(c.reserved));
        }
        int repeats = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vector3& p = points[i];
            const float x = float(p.x), y = float(p.y), z = float(p.z);
            const int before = count;
            const int got = table.enter(count, capacity, array, x, y, z, tracer::MeshHashTable::hash_of_point(x, y, z));
            ASSERT_EQ(got, classic.add(p)) << "point " << i << " (" << p.x << ", " << p.y << ", " << p.z << ")";
            if (got < before) ++repeats;
        }
        ASSERT_EQ(count, int(classic.stored().size()));
        for (int i = 0; i < count; ++i) {
            const tracer::MeshVector& a = array[i];
            const tracer::MeshVector& b = classic.stored()[std::size_t(i)];
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "entry " << i;
        }
        // Every repeat entered the second time plus the near repeats among the first entries.
        EXPECT_GT(repeats, int(points.size() - distinct) - 2);
        tracer::tracer_free(array);
    }
}

}  // namespace
