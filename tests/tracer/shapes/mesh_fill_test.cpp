// Filling a mesh from an indexed one gives exactly what entering its triangles one after the
// other gives: the same vertex, normal and triangle arrays in the same order, whatever the
// number of threads. The one-by-one fill here runs on the classic table, rebuilt by the test.

#include "tracer/shapes/mesh_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "shapes/classic_mesh_table.h"
#include "tracer/core/memory.h"

namespace {

using shapes_test::ClassicTable;
using tracer::IndexedMesh;
using tracer::MeshTriangle;
using tracer::MeshVector;
using tracer::Vector3;

struct Filled {
    std::vector<MeshVector> vertices, normals;
    std::vector<MeshTriangle> triangles;
};

// The triangles entered one after the other, as a builder without the batch fill does it.
Filled one_by_one(const IndexedMesh& mesh) {
    ClassicTable vertices, normals;
    Filled out;
    const int points = int(mesh.points.size());
    for (std::size_t t = 0; t < mesh.corners.size() / 3; ++t) {
        const int* c = &mesh.corners[3 * t];
        if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= points || c[1] >= points || c[2] >= points)
            continue;
        const Vector3 p[3] = {mesh.points[std::size_t(c[0])], mesh.points[std::size_t(c[1])],
                              mesh.points[std::size_t(c[2])]};
        if (tracer::triangle_is_degenerate(p[0], p[1], p[2])) continue;
        const bool smooth = !mesh.normals.empty() && (mesh.smooth.empty() || mesh.smooth[t] != 0);
        MeshTriangle triangle;
        for (int k = 0; k < 3; ++k) triangle.vertices[k] = vertices.add(p[k]);
        if (smooth)
            for (int k = 0; k < 3; ++k)
                triangle.vertex_normals[k] = normals.add(mesh.normals[std::size_t(c[k])]);
        Vector3 n;
        if (!tracer::compute_triangle(triangle, smooth, p[0], p[1], p[2], n)) continue;
        triangle.normal = normals.add(n);
        out.triangles.push_back(triangle);
    }
    out.vertices = vertices.stored();
    out.normals = normals.stored();
    return out;
}

bool same_floats(const MeshVector& a, const MeshVector& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same(const Filled& expected, const tracer::MeshData& data) {
    ASSERT_EQ(data.vertex_count, int(expected.vertices.size()));
    ASSERT_EQ(data.normal_count, int(expected.normals.size()));
    ASSERT_EQ(data.triangle_count, int(expected.triangles.size()));
    for (int i = 0; i < data.vertex_count; ++i)
        ASSERT_TRUE(same_floats(data.vertices[i], expected.vertices[std::size_t(i)]))
            << "vertex " << i;
    for (int i = 0; i < data.normal_count; ++i)
        ASSERT_TRUE(
            same_floats(data.normals[i], expected.normals[std::size_t(i)]) ||
            (std::isnan(data.normals[i].x) && std::isnan(expected.normals[std::size_t(i)].x)))
            << "normal " << i;
    for (int t = 0; t < data.triangle_count; ++t) {
        const MeshTriangle& a = data.triangles[t];
        const MeshTriangle& b = expected.triangles[std::size_t(t)];
        ASSERT_EQ(a.flags, b.flags) << "triangle " << t;
        ASSERT_EQ(a.normal, b.normal) << "triangle " << t;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(a.vertices[k], b.vertices[k]) << "triangle " << t << " corner " << k;
            ASSERT_EQ(a.vertex_normals[k], b.vertex_normals[k])
                << "triangle " << t << " corner " << k;
            ASSERT_EQ(a.uvs[k], b.uvs[k]) << "triangle " << t << " corner " << k;
        }
        ASSERT_EQ(std::memcmp(&a.distance, &b.distance, sizeof a.distance), 0) << "triangle " << t;
        ASSERT_EQ(std::memcmp(a.perpendicular, b.perpendicular, sizeof a.perpendicular), 0)
            << "triangle " << t;
    }
}

// Quads (i, j) → (i + 1, j + 1) of a grid of columns × rows points, two triangles each, as
// the torus and most generated surfaces name them.
tracer::HugeVector<int> grid_corners(int columns, int rows, bool closed) {
    tracer::HugeVector<int> corners;
    const int quads_i = closed ? columns : columns - 1, quads_j = closed ? rows : rows - 1;
    auto at = [&](int i, int j) { return (i % columns) * rows + j % rows; };
    for (int i = 0; i < quads_i; ++i)
        for (int j = 0; j < quads_j; ++j)
            for (const int c : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                at(i + 1, j + 1), at(i, j + 1)})
                corners.push_back(c);
    return corners;
}

// A smooth torus of radii 1 and 0.4: the tube's sin(π) ≈ 1.2e-16 meets exact zeros.
IndexedMesh torus(int ring, int tube) {
    IndexedMesh mesh;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < ring; ++i) {
        for (int j = 0; j < tube; ++j) {
            const double u = 2.0 * pi * i / ring, v = 2.0 * pi * j / tube;
            const double r = 1.0 + 0.4 * std::cos(v);
            mesh.points.push_back({r * std::cos(u), 0.4 * std::sin(v), r * std::sin(u)});
            mesh.normals.push_back(
                {std::cos(u) * std::cos(v), std::sin(v), std::sin(u) * std::cos(v)});
        }
    }
    mesh.corners = grid_corners(ring, tube, true);
    return mesh;
}

// A bumpy sheet whose points are made awkward: some sit a hair from the bucket formula's cell
// borders, some are tiny (where distinct floats lie within 1e-10 of each other), some repeat
// an earlier point within or just outside tolerance, some differ from a neighbour only in
// doubles (so their triangles collapse when stored), one in a few is NaN-normalled; smooth
// flags, collinear triangles and corners out of range are mixed in.
IndexedMesh awkward_sheet(int columns, int rows, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    IndexedMesh mesh;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            Vector3 p{i * 0.013, j * 0.0071, 0.05 * std::sin(i * 0.3) * std::cos(j * 0.2)};
            switch (pick(engine)) {
                case 0:
                    p.x = std::round(p.x * 326.0) / 326.0 + unit(engine) * 1e-11;
                    break;
                case 1:
                    p.z = unit(engine) * 1e-16;
                    break;
                case 2:
                    p.z = -0.0;
                    break;
                case 3:
                    p = {unit(engine) * 3e-10, unit(engine) * 3e-10, unit(engine) * 3e-10};
                    break;
                case 4:
                    if (!mesh.points.empty()) {
                        p = mesh.points[std::size_t(engine() % mesh.points.size())];
                        p.x += unit(engine) * 2e-10;
                    }
                    break;
                case 5:
                    if (j > 0) p = mesh.points.back() + Vector3{1e-13, 0.0, 0.0};
                    break;
                default:
                    break;
            }
            mesh.points.push_back(p);
            Vector3 n = tracer::normalize({unit(engine) * 0.2, unit(engine) * 0.2, 1.0});
            if (pick(engine) == 0) n = {0.0, 0.0, 1.0};
            if (engine() % 200 == 0) n.x = std::nan("");
            mesh.normals.push_back(n);
        }
    }
    mesh.corners = grid_corners(columns, rows, false);
    const int points = int(mesh.points.size());
    for (std::size_t t = 0; t < mesh.corners.size() / 3; ++t) {
        mesh.smooth.push_back(pick(engine) < 7 ? 1 : 0);
        const int k = pick(engine);
        if (k == 0 && t % 3 == 0) mesh.corners[3 * t + 2] = mesh.corners[3 * t];  // a line
        if (k == 1 && t % 5 == 0) mesh.corners[3 * t + 1] = (t % 2 == 0) ? -1 : points;
    }
    // Three points on one line make a triangle of no area.
    mesh.points.push_back({5.0, 5.0, 5.0});
    mesh.points.push_back({6.0, 6.0, 6.0});
    mesh.points.push_back({7.0, 7.0, 7.0});
    mesh.normals.insert(mesh.normals.end(), 3, Vector3{0.0, 1.0, 0.0});
    for (int k = 0; k < 3; ++k) mesh.corners.push_back(points + k);
    mesh.smooth.push_back(1);
    return mesh;
}

// A plane sheet z = 0 whose vertex normals lie within or just outside tolerance of its plane
// normal (0, 0, −1) (the corners' order gives it), some exactly on it, some with −0 for +0:
// the plane normals, all equal, must find the entries the one-by-one fill finds, which the
// vertex normals entered between two triangles can change.
IndexedMesh hair_off_plane(int columns, int rows, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    IndexedMesh mesh;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            mesh.points.push_back({i * 0.01, j * 0.02, 0.0});
            // Until half way no normal is exactly the plane's: until one is, the answer for
            // the plane normal changes with each vertex normal entered within tolerance of it
            // that finds no entry within tolerance of itself.
            const int kind = i < columns / 2 ? 2 + pick(engine) % 3 : pick(engine);
            switch (kind) {
                case 0: mesh.normals.push_back({0.0, 0.0, -1.0}); break;
                case 1: mesh.normals.push_back({-0.0, -0.0, -1.0}); break;
                case 2: mesh.normals.push_back({unit(engine) * 1e-10, 0.0, -1.0}); break;
                case 3: mesh.normals.push_back({0.0, unit(engine) * 3e-10, -1.0}); break;
                default: mesh.normals.push_back(tracer::normalize({unit(engine), unit(engine), -1.0})); break;
            }
        }
    }
    // The first quad's halves have one plane but two answers: the first half finds the
    // normal of point (0, 0), 0.9e-10 off; the second enters that of point (0, 1), 1.4e-10
    // from it but within tolerance of the plane's, and finds that newer one.
    mesh.normals[0] = {-0.9e-10, 0.0, -1.0};
    mesh.normals[1] = {0.5e-10, 0.0, -1.0};
    mesh.normals[std::size_t(rows)] = mesh.normals[std::size_t(rows) + 1] = tracer::normalize({0.3, 0.2, -1.0});
    mesh.corners = grid_corners(columns, rows, false);
    return mesh;
}

// Points named again and again in a shuffled order, each with two far corners so that every
// naming makes a triangle, their normals the points themselves: the answers the fill keeps per
// point must be the ones the table would give again. Among them the torus's sin(π) ≈ 1.2e-16
// beside an exact 0, −0 beside +0, points a hair from the bucket formula's cell borders, tiny
// ones (where distinct floats lie within 1e-10), near repeats, and NaNs, which match nothing,
// not even themselves, so that each naming of one is a new entry.
IndexedMesh shuffled_namings(unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    IndexedMesh mesh;
    for (const Vector3& p : shapes_test::special_points()) mesh.points.push_back(p);
    auto border = [&](double factor) { return double(int(unit(engine) * 300)) / factor + unit(engine) * 1e-9; };
    for (int i = 0; i < 600; ++i) {
        switch (i % 4) {
            case 0: mesh.points.push_back({border(326.0), border(694.7), border(1423.6)}); break;
            case 1: mesh.points.push_back({unit(engine) * 1e-9, unit(engine) * 1e-9, unit(engine) * 1e-9}); break;
            case 2: mesh.points.push_back({border(326.0), unit(engine) * 3e-10, border(1423.6)}); break;
            default: {
                Vector3 p = mesh.points[std::size_t(engine() % mesh.points.size())];
                p.x += unit(engine) * 2e-10;
                mesh.points.push_back(p);
            }
        }
    }
    mesh.normals = mesh.points;
    const int sources = int(mesh.points.size());
    mesh.points.push_back({40.0, 0.0, 0.0});
    mesh.points.push_back({0.0, 40.0, 3.0});
    mesh.normals.push_back({0.0, 0.0, 1.0});
    mesh.normals.push_back({0.0, 0.0, 1.0});
    std::vector<int> order;
    for (int i = 0; i < sources; ++i)
        for (int k = 0; k < 4; ++k) order.push_back(i);
    std::shuffle(order.begin(), order.end(), engine);
    for (const int source : order)
        for (const int c : {source, sources, sources + 1}) mesh.corners.push_back(c);
    return mesh;
}

IndexedMesh flat(IndexedMesh mesh) {
    mesh.normals.clear();
    mesh.smooth.clear();
    return mesh;
}

// A NaN matches nothing, not even itself, so every naming of a NaN point or normal is a new
// entry: with one in `every` of them NaN the arrays and tables outgrow what the fill sized
// them for (at most one entry a point and one plane normal a triangle).
IndexedMesh with_nans(IndexedMesh mesh, std::size_t every_point, std::size_t every_normal) {
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        if (every_point > 0 && i % every_point == 0) mesh.points[i].y = std::nan("");
        if (every_normal > 0 && i % every_normal == 0) mesh.normals[i].z = std::nan("");
    }
    return mesh;
}

TEST(MeshFill, GivesTheArraysOfTheOneByOneFillForAnyThreadCount) {
    struct Case {
        const char* name;
        IndexedMesh mesh;
    };
    // The bigger meshes have enough triangles for the tables to be filled side by side.
    const std::vector<Case> cases = {
        {"torus 120 x 90", torus(120, 90)},
        {"flat torus 20 x 12", flat(torus(20, 12))},
        {"awkward sheet 140 x 130", awkward_sheet(140, 130, 3)},
        {"flat awkward sheet 140 x 130", flat(awkward_sheet(140, 130, 4))},
        {"small awkward sheet", awkward_sheet(9, 7, 5)},
        {"plane sheet, normals a hair off its plane's", hair_off_plane(130, 70, 6)},
        {"points named again and again in a shuffled order", shuffled_namings(8)},
        {"torus of NaN normals", with_nans(torus(30, 20), 0, 1)},
        {"torus with NaN points and normals", with_nans(torus(150, 60), 7, 3)},
        {"one triangle", IndexedMesh{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {0, 1, 2}, {}}},
        {"nothing", IndexedMesh{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Filled expected = one_by_one(c.mesh);
        for (const int workers : {1, 2, 3, 8}) {
            SCOPED_TRACE(workers);
            tracer::MeshData* data = tracer::create_mesh_data();
            tracer::fill_indexed_mesh(*data, c.mesh, workers);
            expect_same(expected, *data);
            if (data->triangles != nullptr) tracer::tracer_free(data->triangles);
            if (data->vertices != nullptr) tracer::tracer_free(data->vertices);
            if (data->normals != nullptr) tracer::tracer_free(data->normals);
            tracer::tracer_free(data);
        }
    }
}

// Normals that stop short of the points and smooth flags that stop short of the triangles:
// a triangle naming a point without a normal is flat, one past the flags' end is smooth, as
// the same mesh with the normals padded and every flag written out gives.
TEST(MeshFill, ShortNormalAndFlagArraysReadNothingPastTheirEnds) {
    IndexedMesh cut = torus(40, 30);
    const std::size_t kept_normals = cut.points.size() * 2 / 3;
    cut.normals.resize(kept_normals);
    const std::size_t triangles = cut.corners.size() / 3;
    for (std::size_t t = 0; t < triangles / 2; ++t) cut.smooth.push_back(t % 3 == 0 ? 0 : 1);

    IndexedMesh meant = cut;
    meant.normals.resize(cut.points.size(), Vector3{0.0, 1.0, 0.0});
    meant.smooth.resize(triangles, 1);
    int flat_for_want_of_normals = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const int* c = &meant.corners[3 * t];
        if (std::any_of(c, c + 3, [&](int i) { return std::size_t(i) >= kept_normals; })) {
            flat_for_want_of_normals += meant.smooth[t];
            meant.smooth[t] = 0;
        }
    }
    ASSERT_GT(flat_for_want_of_normals, 0);
    const Filled expected = one_by_one(meant);
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        tracer::MeshData* data = tracer::create_mesh_data();
        tracer::fill_indexed_mesh(*data, cut, workers);
        expect_same(expected, *data);
        tracer::tracer_free(data->triangles);
        tracer::tracer_free(data->vertices);
        tracer::tracer_free(data->normals);
        tracer::tracer_free(data);
    }
}

// The awkward sheet does meet every rule the fill must keep.
TEST(MeshFill, AwkwardSheetLeavesOutCollapsedAndShapelessTriangles) {
    const IndexedMesh mesh = awkward_sheet(140, 130, 3);
    const Filled filled = one_by_one(mesh);
    const std::size_t named = mesh.corners.size() / 3;
    int out_of_range = 0, shapeless = 0;
    for (std::size_t t = 0; t < named; ++t) {
        const int* c = &mesh.corners[3 * t];
        if (c[1] < 0 || c[1] >= int(mesh.points.size())) {
            ++out_of_range;
            continue;
        }
        if (tracer::triangle_is_degenerate(mesh.points[std::size_t(c[0])],
                                           mesh.points[std::size_t(c[1])],
                                           mesh.points[std::size_t(c[2])]))
            ++shapeless;
    }
    EXPECT_GT(out_of_range, 0);
    EXPECT_GT(shapeless, 0);
    // What is left out beyond those collapsed in their stored vertices.
    EXPECT_LT(filled.triangles.size(), named - std::size_t(out_of_range + shapeless));
}

}  // namespace
