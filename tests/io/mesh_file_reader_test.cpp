/*
 * Drives io::read_mesh_file over files that the test_files writers create in a fresh temporary
 * directory for each test. The Format table pairs each extension with its writer and the box
 * vertex count it expects. The box and sphere tests loop over every format with the same checks:
 * an ok result, exactly one mesh, counts, bounds equal to the source mesh's, unit normals, and
 * normals pointing away from a known centre. Other tests cover multi-object OBJ files, glTF node
 * placement, damaged files and their error prefix, the progress callback and cancelling, and the
 * file-pattern string.
 */
#include "io/mesh_file_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "mesh_files.h"
#include "temp_dir.h"

namespace {

using test_files::SimpleMesh;

struct Format {
    const char* extension;
    // Writes the given mesh to the given path in this format; the STL and glTF entries wrap their
    // writers in lambdas to fix the extra arguments.
    std::function<void(const std::string&, const SimpleMesh&)> write;
    // Vertices expected after identical ones are joined, for the box and the sphere.
    std::size_t box_vertices;
    // True only for STL, whose file carries facet normals; the box test then also checks that
    // every normal component is 0 or ±1.
    bool file_normals;
};

// STL stores the box with its facet normals, so each corner comes once per face (24); the
// sphere is written with zero normals, as many programs do, and joins to its own vertices.
const std::vector<Format>& formats() {
    // A function-local static built on the first call and shared by both loop tests; its order is
    // the order in which formats run and fail.
    static const std::vector<Format> all{
        {"obj", test_files::write_obj, 8, false},
        {"ply", test_files::write_ply, 8, false},
        {"stl",
         [](const std::string& p, const SimpleMesh& m) {
             // Having eight points is what makes this entry treat a mesh as the box, so any other
             // eight-point mesh would also get facet normals.
             test_files::write_stl(p, m, m.points.size() == 8);
         },
         24, true},
        {"gltf", [](const std::string& p, const SimpleMesh& m) { test_files::write_gltf(p, m); }, 8,
         false},
    };
    return all;
}

// Gives the per-axis smallest (low) or largest coordinate over the flat x, y, z array, seeded from
// vertex 0, so the mesh needs at least one vertex. Callers compare the result exactly with
// SimpleMesh bounds, so the reader must return coordinates bit for bit.
std::array<float, 3> bound(const io::TriangleMesh& mesh, bool low) {
    std::array<float, 3> b{mesh.vertices[0], mesh.vertices[1], mesh.vertices[2]};
    for (std::size_t i = 0; i < mesh.vertex_count(); ++i)
        for (int c = 0; c < 3; ++c) {
            const float x = mesh.vertices[3 * i + std::size_t(c)];
            b[std::size_t(c)] =
                low ? std::min(b[std::size_t(c)], x) : std::max(b[std::size_t(c)], x);
        }
    return b;
}

// Checks that there are three normal floats per vertex, that every index is in range, and that
// each normal has length 1 within 1e-4. An ASSERT inside a void helper returns only from the
// helper, so a failure ends this mesh's checks but not the caller's format loop.
void expect_well_formed(const io::TriangleMesh& mesh, const std::string& what) {
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size()) << what;
    for (std::uint32_t index : mesh.indices) ASSERT_LT(index, mesh.vertex_count()) << what;
    for (std::size_t i = 0; i < mesh.vertex_count(); ++i) {
        const float* n = &mesh.normals[3 * i];
        ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-4)
            << what << " vertex " << i;
    }
}

// Every vertex normal points away from the centre, as the outward faces make it.
void expect_outward_normals(const io::TriangleMesh& mesh, std::array<float, 3> centre,
                            const std::string& what) {
    for (std::size_t i = 0; i < mesh.vertex_count(); ++i) {
        // The sum is kept in double, while each product is computed in float.
        double dot = 0;
        for (std::size_t c = 0; c < 3; ++c)
            dot += (mesh.vertices[3 * i + c] - centre[c]) * mesh.normals[3 * i + c];
        // Strictly positive: a normal lying flat against the radius, or a zero normal, fails.
        ASSERT_GT(dot, 0.0) << what << " vertex " << i;
    }
}

TEST(MeshFileReader, BoxOfEachFormatComesInWithItsCountsAndBounds) {
    test_files::TempDir dir;
    const SimpleMesh box = test_files::box_mesh();
    for (const Format& format : formats()) {
        const std::string path = dir.file(std::string("box.") + format.extension);
        format.write(path, box);
        const io::MeshFileResult read = io::read_mesh_file(path);
        ASSERT_TRUE(read.ok()) << format.extension << ": " << read.error;
        ASSERT_EQ(read.meshes.size(), 1u) << format.extension;
        const io::TriangleMesh& mesh = read.meshes[0];
        EXPECT_EQ(mesh.vertex_count(), format.box_vertices) << format.extension;
        EXPECT_EQ(mesh.triangle_count(), 12u) << format.extension;
        // Both bound checks compare exact float arrays, with no tolerance.
        EXPECT_EQ(bound(mesh, true), box.minimum()) << format.extension;
        EXPECT_EQ(bound(mesh, false), box.maximum()) << format.extension;
        // A file with no node transform must leave placement equal to a default-constructed
        // TriangleMesh's.
        EXPECT_EQ(mesh.placement, io::TriangleMesh().placement) << format.extension;
        expect_well_formed(mesh, format.extension);
        // (1, 0.5, 3.5) is the midpoint of the box corners (-1, 0, 2) and (3, 1, 5).
        expect_outward_normals(mesh, {1, 0.5f, 3.5f}, format.extension);
        if (format.file_normals) {
            // The facet normals of a box run along the axes.
            for (float n : mesh.normals) EXPECT_TRUE(n == 0.0f || std::abs(n) == 1.0f) << n;
        }
    }
}

TEST(MeshFileReader, LargeSphereOfEachFormatComesInWhole) {
    test_files::TempDir dir;
    const SimpleMesh sphere = test_files::sphere_mesh(250, 400, 2.0f, {1, -1, 0.5f});
    // 250 rings of 400 columns plus two poles: 250·400 + 2 = 100002.
    ASSERT_EQ(sphere.points.size(), 100002u);
    for (const Format& format : formats()) {
        const std::string path = dir.file(std::string("sphere.") + format.extension);
        format.write(path, sphere);
        const io::MeshFileResult read = io::read_mesh_file(path);
        ASSERT_TRUE(read.ok()) << format.extension << ": " << read.error;
        ASSERT_EQ(read.meshes.size(), 1u) << format.extension;
        const io::TriangleMesh& mesh = read.meshes[0];
        // Holds for STL as well, whose file repeats each corner once per facet, so the reader has
        // to join them back into exactly the source's vertices.
        EXPECT_EQ(mesh.vertex_count(), sphere.points.size()) << format.extension;
        EXPECT_EQ(mesh.triangle_count(), sphere.faces.size()) << format.extension;
        EXPECT_EQ(bound(mesh, true), sphere.minimum()) << format.extension;
        EXPECT_EQ(bound(mesh, false), sphere.maximum()) << format.extension;
        expect_well_formed(mesh, format.extension);
        expect_outward_normals(mesh, {1, -1, 0.5f}, format.extension);
    }
}

TEST(MeshFileReader, NodePlacementComesWithTheMesh) {
    test_files::TempDir dir;
    const std::string path = dir.file("moved.gltf");
    // The single node gets translation (1, 2, 3) and uniform scale 2.
    test_files::write_gltf(path, test_files::box_mesh(), {1, 2, 3}, 2.0f);
    const io::MeshFileResult read = io::read_mesh_file(path);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.meshes.size(), 1u);
    // Column-major: scale on the diagonal, translation in 12 to 14.
    const std::array<float, 16> expected{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(read.meshes[0].placement[i], expected[i], 1e-6) << i;
    // Vertices keep their file coordinates; the node transform is kept in placement and is not
    // applied to them.
    EXPECT_EQ(bound(read.meshes[0], true), test_files::box_mesh().minimum());
}

TEST(MeshFileReader, EveryMeshOfTheFileBecomesOneMesh) {
    test_files::TempDir dir;
    const std::string path = dir.file("two.obj");
    {
        std::ofstream out(path);
        // OBJ indices count from 1 across the whole file, so the second object's quad uses 4 to 7;
        // the reader must rebase them onto that mesh's own four vertices.
        out << "o first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
            << "o second\nv 0 0 5\nv 1 0 5\nv 0 1 5\nv 1 1 5\nf 4 5 7 6\n";
    }
    const io::MeshFileResult read = io::read_mesh_file(path);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.meshes.size(), 2u);
    EXPECT_EQ(read.meshes[0].triangle_count(), 1u);
    EXPECT_EQ(read.meshes[1].triangle_count(), 2u);  // the quad, triangulated
    EXPECT_EQ(read.meshes[1].vertex_count(), 4u);
    // (0, 0, 5) is the second object's lowest corner, which shows its vertices were kept apart
    // from the first object's.
    EXPECT_EQ(bound(read.meshes[1], true), (std::array<float, 3>{0, 0, 5}));
}

TEST(MeshFileReader, MalformedFileOfEachKindIsRefusedWithAMessage) {
    test_files::TempDir dir;
    // Damaged inputs: an OBJ face naming vertex 99 of 3, a PLY header promising 8 vertices and 12
    // faces with only two vertex lines, an STL that declares 1000 facets but holds 12, truncated
    // glTF JSON, an empty STL, and an OBJ with vertices but no faces.
    std::map<std::string, std::function<void(const std::string&)>> damaged{
        {"bad.obj",
         [](const std::string& p) { std::ofstream(p) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n"; }},
        {"bad.ply",
         [](const std::string& p) {
             std::ofstream(p)
                 << "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                    "property float z\nelement face 12\nproperty list uchar int vertex_indices\n"
                    "end_header\n0 0 0\n1 0 0\n";
         }},
        {"bad.stl",
         [](const std::string& p) {
             test_files::write_stl(p, test_files::box_mesh(), true, 1000);
         }},
        {"bad.gltf",
         [](const std::string& p) {
             std::ofstream(p) << "{\"asset\":{\"version\":\"2.0\"},\"meshes\":[{";
         }},
        {"empty.stl", [](const std::string& p) { std::ofstream{p}; }},
        {"points.obj", [](const std::string& p) { std::ofstream(p) << "v 0 0 0\nv 1 0 0\n"; }},
    };
    for (const auto& [name, write] : damaged) {
        const std::string path = dir.file(name);
        write(path);
        const io::MeshFileResult read = io::read_mesh_file(path);
        EXPECT_FALSE(read.ok()) << name;
        EXPECT_TRUE(read.meshes.empty()) << name;
        EXPECT_FALSE(read.cancelled) << name;
        // rfind(prefix, 0) == 0 holds only when the message begins with the prefix.
        EXPECT_EQ(read.error.rfind("Cannot import \"" + path + "\": ", 0), 0u)
            << name << ": " << read.error;
        // At least six characters of explanation must follow the prefix.
        EXPECT_GT(read.error.size(), ("Cannot import \"" + path + "\": ").size() + 5) << name;
    }
    // For a missing file only the failure is checked, not the message form.
    const io::MeshFileResult missing = io::read_mesh_file(dir.file("missing.obj"));
    EXPECT_FALSE(missing.ok());
}

TEST(MeshFileReader, ProgressIsReportedAndCanStopTheImport) {
    test_files::TempDir dir;
    const std::string path = dir.file("sphere.obj");
    test_files::write_obj(path, test_files::sphere_mesh(60, 80, 1.0f, {0, 0, 0}));
    std::vector<float> fractions;
    // The callback returns true to let the import go on.
    const io::MeshFileResult read = io::read_mesh_file(path, [&](float f) {
        fractions.push_back(f);
        return true;
    });
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_FALSE(fractions.empty());
    for (float f : fractions) EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << f;

    // Returning false from the first report cancels: the result is not ok, is flagged cancelled,
    // and holds no meshes.
    const io::MeshFileResult stopped = io::read_mesh_file(path, [](float) { return false; });
    EXPECT_FALSE(stopped.ok());
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.meshes.empty());
}

TEST(MeshFileReader, PatternsListTheCommonFormats) {
    const std::string patterns = io::mesh_file_patterns();
    for (const char* p : {"*.obj", "*.ply", "*.stl", "*.gltf", "*.glb"})
        EXPECT_NE(patterns.find(p), std::string::npos) << p << " in " << patterns;
}

}  // namespace
