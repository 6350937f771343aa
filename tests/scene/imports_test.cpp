/*
 * Tests the three import paths of a document. IFS files give one mesh item, or a message naming
 * the fault. 3DS files have their cameras turned into target camera items and fail silently.
 * General mesh files may hold several meshes. Inputs are written into a temporary directory and
 * imported into the fixture's document and windows. counts() gathers items, cameras, scene
 * entities and tree nodes into one value, so a refused import is checked by comparing that value
 * before and after; ScopedMessageCapture shows which paths speak and which stay quiet.
 */
#include "scene/imports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "engine/render/render_target.h"
#include "engine/scene/material.h"
#include "engine/view/viewport.h"
#include "engine_fixture.h"
#include "framework/messages.h"
#include "ifs_builder.h"
#include "mesh_files.h"
#include "recording_device.h"
#include "scene/items/camera_item.h"
#include "scene/items/geometry_items.h"
#include "scene_fixture.h"
#include "temp_dir.h"
#include "three_ds_writer.h"

namespace scene {
namespace {

// What a refused import must leave as it was.
struct SceneCounts {
    std::size_t items, cameras, entities, nodes;
    // Defaulted equality compares all four counts, so EXPECT_EQ on two SceneCounts fails if any
    // one of them changed.
    bool operator==(const SceneCounts&) const = default;
};

class ImportTest : public DocumentFixture {
protected:
    SceneCounts counts() const {
        const EngGenScene& s = *document.current_scene();
        // Entities come from scene.all() and nodes from the object tree. An import that leaves an
        // entity or a tree node behind therefore changes the value even when it kept no item.
        return {s.items().size(), s.cameras().size(), s.all().size(), windows.tree.nodes.size()};
    }
    EngGenMesh& mesh_item(std::size_t i) const {
        // at(i) throws std::out_of_range when there are fewer items; the cast expects item i to be
        // a mesh.
        return *dynamic_cast<EngGenMesh*>(document.current_scene()->items().at(i).get());
    }

    test_files::TempDir dir;
};

// Every imported geometry item must carry the material, photon and object panels, but not the
// torus's own panel.
void expect_geometry_panels(const EngGenItem& item) {
    for (const char* panel : {"CObjMaterialDlg", "CObjPhotonDlg", "CObjectOptions"})
        EXPECT_NE(item.panel(panel), nullptr) << panel;
    EXPECT_EQ(item.panel("CTorusOptions"), nullptr);
}

TEST_F(ImportTest, IfsFileBecomesOneRegisteredMeshItem) {
    const std::string path = dir.file("tri.ifs");
    // One triangle over three vertices, so the only normal available is the face's.
    test_ifs::IfsBuilder()
        .header()
        .vertices({{0, 0, 0}, {2, 0, 0}, {0, 1, 3}})
        .triangles({{0, 1, 2}})
        .write(path);
    const SceneCounts before = counts();
    framework::ScopedMessageCapture messages;

    EngGenMesh* item = import_ifs(document, path);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(messages.messages().empty());
    engine::KMesh& mesh = item->mesh();
    EXPECT_EQ(mesh.name(), "Mesh_1");
    EXPECT_EQ(item->smooth, 1);
    EXPECT_EQ(item->kind(), kItemGeometry);
    EXPECT_EQ(mesh.vertex_count(), 3);
    EXPECT_EQ(mesh.indices(), (std::vector<std::uint32_t>{0, 1, 2}));
    // (2, 0, 0) × (0, 1, 3) = (0, −6, 2), made unit length.
    const float ny = float(-6 / std::sqrt(40.0)), nz = float(2 / std::sqrt(40.0));
    // With three floats per vertex, index 1 is the first vertex's y and index 8 the third vertex's
    // z, so both ends of the triangle carry the face normal.
    EXPECT_NEAR(mesh.normals()[1], ny, 1e-6);
    EXPECT_NEAR(mesh.normals()[8], nz, 1e-6);
    EXPECT_EQ(mesh.material()->name, "Sphere_Material1");
    EXPECT_EQ(mesh.material()->ambient, (engine::KColour{1, 1, 0, 1}));
    // The local maximum is taken per axis over the vertices: x 2 from the second vertex, y 1 and z
    // 3 from the third.
    EXPECT_TRUE(engine::near_vector(mesh.transforms().local_max(), {2, 1, 3}));
    expect_geometry_panels(*item);

    const SceneCounts after = counts();
    EXPECT_EQ(after.items, before.items + 1);
    EXPECT_EQ(after.entities, before.entities + 1);
    EXPECT_EQ(windows.tree.texts().back(), "Mesh_1");
    EXPECT_EQ(document.current_scene()->find_entry("Mesh_1")->item, item);
    // A successful import marks the document modified and ends with a redraw hint.
    EXPECT_TRUE(windows.modified);
    ASSERT_FALSE(windows.view_updates.empty());
    EXPECT_EQ(windows.view_updates.back(), kHintRedraw);
}

TEST_F(ImportTest, DamagedIfsFilesAddNothingAndSayWhy) {
    const std::vector<std::array<float, 3>> three{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // whole is a valid file; it is used both for the truncated cases and for the final good
    // import.
    const std::vector<std::uint8_t> whole = test_ifs::ifs_file(three, {{0, 1, 2}});
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string fault;
    };
    // Three files that parse far enough to reach a named fault: a vertex index equal to the vertex
    // count, a count word whose top bit is set so that it reads as negative, and a header string
    // length of -1.
    std::vector<Case> cases{
        {"index.ifs", test_ifs::ifs_file(three, {{0, 1, 3}}),
         "triangle 0 uses vertex 3, but the file has 3 vertices"},
        {"count.ifs", test_ifs::IfsBuilder().header().word(0x80000000u).bytes,
         "the vertex count is negative"},
        {"string.ifs", test_ifs::IfsBuilder().integer(-1).bytes,
         "the header has a negative length (-1)"},
    };
    // Every prefix of the whole file, from zero bytes up to one byte short. The fault is empty
    // because find("") always matches, so only the message's opening is checked.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        cases.push_back({"cut" + std::to_string(cut) + ".ifs",
                         {whole.begin(), whole.begin() + std::ptrdiff_t(cut)},
                         ""});
    // Its bytes are never written, so this path does not exist, unlike cut0.ifs, which is an empty
    // file.
    cases.push_back({"missing.ifs", {}, "the file cannot be opened"});

    const SceneCounts before = counts();
    // Cleared so that any update sent by a refused import is caught.
    windows.view_updates.clear();
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.name != "missing.ifs") test_ifs::IfsBuilder{c.bytes}.write(path);
        framework::ScopedMessageCapture messages;
        EXPECT_EQ(import_ifs(document, path), nullptr) << c.name;
        ASSERT_EQ(messages.messages().size(), 1u) << c.name;
        const std::string& message = messages.messages()[0];
        // rfind at position 0 matches only at the start, so this checks that the message begins
        // with the quoted path.
        EXPECT_EQ(message.rfind("Cannot import \"" + path + "\": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        EXPECT_EQ(counts(), before) << c.name;
    }
    EXPECT_FALSE(windows.modified);
    EXPECT_TRUE(windows.view_updates.empty());
    // Refused files took no name: the first mesh that comes in is still Mesh_1.
    const std::string good = dir.file("good.ifs");
    test_ifs::IfsBuilder{whole}.write(good);
    ASSERT_NE(import_ifs(document, good), nullptr);
    EXPECT_EQ(mesh_item(0).mesh().name(), "Mesh_1");
}

using test_files::CameraSpec;
using test_files::write_3ds;

// Reads camera i of the current scene; the cast expects that entry to be an EngGenCamera.
EngGenCamera& camera_item(const SceneDocument& document, std::size_t i) {
    return *dynamic_cast<EngGenCamera*>(document.current_scene()->cameras().at(i).get());
}

TEST_F(ImportTest, ThreeDsCamerasBecomeTargetCameraItemsInFileOrder) {
    const std::string path = dir.file("cams.3ds");
    const std::vector<CameraSpec> specs{
        {"Alpha", {1, 2, 3}, {4, 6, 8}, 50.0f, 0.5f, 800.0f},
        {"Beta", {-10, 0, 5}, {0, 0, 0}, 30.0f, 2.0f, 0.0f},  // far 0 is taken as it is
    };
    write_3ds(path, specs);
    const std::size_t cameras_before = document.current_scene()->cameras().size();
    framework::ScopedMessageCapture messages;

    // The return value is the number of cameras added.
    EXPECT_EQ(import_3ds(document, path), 2);
    EXPECT_TRUE(messages.messages().empty());
    const auto& cameras = document.current_scene()->cameras();
    ASSERT_EQ(cameras.size(), cameras_before + 2);
    for (std::size_t i = 0; i < 2; ++i) {
        EngGenCamera& item = camera_item(document, cameras_before + i);
        const CameraSpec& spec = specs[i];
        ASSERT_TRUE(item.has_target());
        // Names count from Camera_1 in file order.
        EXPECT_EQ(item.entity()->name(), "Camera_" + std::to_string(i + 1));
        EXPECT_EQ(item.camera().name(), item.entity()->name());
        EXPECT_NE(item.panel("CCameraOptions"), nullptr);
        const engine::KCamera& camera = item.camera();
        EXPECT_FLOAT_EQ(camera.field_of_view(), spec.fov);
        // The aspect is 1 until a viewport sets it, as the next test shows.
        EXPECT_FLOAT_EQ(camera.aspect(), 1.0f);
        EXPECT_FLOAT_EQ(camera.near_distance(), spec.near_range);
        EXPECT_FLOAT_EQ(camera.far_distance(), spec.far_range);
        EXPECT_EQ(camera.projection_kind(), engine::kPerspective);
        EXPECT_TRUE(engine::near_vector(camera.position(),
                                        {spec.position[0], spec.position[1], spec.position[2]}));
        // The direction is target minus position and is not normalised: for Alpha, (4-1, 6-2, 8-3)
        // = (3, 4, 5).
        EXPECT_TRUE(engine::near_vector(camera.direction(), {spec.target[0] - spec.position[0],
                                                             spec.target[1] - spec.position[1],
                                                             spec.target[2] - spec.position[2]}));
    }
    // The tree lists the new cameras after whatever was there.
    const auto texts = windows.tree.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Camera_1");
    EXPECT_EQ(texts.back(), "Camera_2");
}

TEST_F(ImportTest, ViewportThroughAnImportedCameraKeepsItsLensWithTheViewportsAspect) {
    const std::string path = dir.file("lens.3ds");
    write_3ds(path, {{"Lens", {0, -10, 2}, {0, 0, 2}, 40.0f, 0.25f, 300.0f}});
    ASSERT_EQ(import_3ds(document, path), 1);
    engine::KCamera& camera =
        camera_item(document, document.current_scene()->cameras().size() - 1).camera();

    engine::RecordingDevice device;
    // A 400 by 200 target with one viewport over all of it, so painting should set the aspect to
    // 400/200 = 2 while the field of view stays at 40.
    engine::KRenderTarget target(nullptr, 400, 200);
    engine::KViewport viewport(&target, {0, 0, 1, 1}, true);
    viewport.camera = &camera;
    viewport.scene = document.current_scene();
    target.add_viewport(&viewport);
    ASSERT_TRUE(target.paint(device));

    EXPECT_FLOAT_EQ(camera.aspect(), 2.0f);
    EXPECT_FLOAT_EQ(camera.field_of_view(), 40.0f);
    // The perspective matrix of a 40 degree lens, aspect 2, clipping at 0.25 and 300.
    const double f = 1.0 / std::tan(40.0 * std::numbers::pi / 360.0), n = 0.25, far = 300.0;
    const engine::KMatrix p = camera.projection_matrix();
    // Laid out as the OpenGL perspective matrix: m[0] = f/2 ≈ 1.374, m[10] = 300.25/-299.75 ≈
    // -1.0017, m[14] = 150/-299.75 ≈ -0.5004, and m[11] = -1 moves -z into w.
    EXPECT_NEAR(p.m[0], f / 2.0, 1e-5);
    EXPECT_NEAR(p.m[5], f, 1e-5);
    EXPECT_NEAR(p.m[10], (far + n) / (n - far), 1e-5);
    EXPECT_NEAR(p.m[14], 2 * far * n / (n - far), 1e-5);
    EXPECT_NEAR(p.m[11], -1.0, 1e-6);
}

TEST_F(ImportTest, ThreeDsFilesWithoutCamerasOrUnreadableAddNothingSilently) {
    const std::string none = dir.file("none.3ds");
    write_3ds(none, {});
    const std::string empty = dir.file("empty.3ds");
    // The braces make this a temporary that creates a zero-length file and closes it at once; with
    // parentheses the line would declare a variable named empty.
    std::ofstream{empty};
    const std::string text = dir.file("text.3ds");
    std::ofstream(text) << "not a 3D Studio file";
    const SceneCounts before = counts();
    windows.modified = false;
    framework::ScopedMessageCapture messages;
    // A valid file without cameras, a zero-length file, a text file and a path that does not exist
    // each give 0 and change nothing; unlike refused IFS files, none of them gives a message.
    for (const std::string& path : {none, empty, text, dir.file("missing.3ds")}) {
        EXPECT_EQ(import_3ds(document, path), 0) << path;
        EXPECT_EQ(counts(), before) << path;
    }
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(windows.modified);
}

TEST_F(ImportTest, MeshFileOfEachFormatBecomesAPlacedMeshItem) {
    const test_files::SimpleMesh box = test_files::box_mesh();
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        int vertices;
    };
    // Every format gives 36 indices, 12 triangles. STL is expected to give 24 vertices where the
    // others give 8.
    const std::vector<Case> cases{
        {"box.obj", [&](const std::string& p) { test_files::write_obj(p, box); }, 8},
        {"box.ply", [&](const std::string& p) { test_files::write_ply(p, box); }, 8},
        {"box.stl", [&](const std::string& p) { test_files::write_stl(p, box, true); }, 24},
        {"box.gltf",
         [&](const std::string& p) {
             // Written with an offset of 10 along x, which is the shift applied to the expected
             // world bounds below.
             test_files::write_gltf(p, box, {10, 0, 0}, 1.0f);
         },
         8},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = dir.file(cases[i].name);
        cases[i].write(path);
        framework::ScopedMessageCapture messages;
        ASSERT_EQ(import_mesh_file(document, path), 1) << cases[i].name;
        EXPECT_TRUE(messages.messages().empty()) << cases[i].name;
        // Each case adds exactly one item, so case i's mesh is item i and the name counter reaches
        // Mesh_(i+1).
        EngGenMesh& item = mesh_item(i);
        EXPECT_EQ(item.mesh().name(), "Mesh_" + std::to_string(i + 1));
        EXPECT_EQ(item.mesh().vertex_count(), cases[i].vertices) << cases[i].name;
        EXPECT_EQ(item.mesh().index_count(), 36) << cases[i].name;
        expect_geometry_panels(item);
        engine::KTransformStack& stack = item.mesh().transforms();
        const float shift = std::string(cases[i].name) == "box.gltf" ? 10.0f : 0.0f;
        EXPECT_TRUE(engine::near_vector(stack.world_min(), {-1 + shift, 0, 2})) << cases[i].name;
        EXPECT_TRUE(engine::near_vector(stack.world_max(), {3 + shift, 1, 5})) << cases[i].name;
    }
}

TEST_F(ImportTest, MeshFileWithSeveralMeshesAddsThemAllAndRefusedOnesAddNone) {
    const std::string two = dir.file("two.obj");
    // Two objects, a and b, with one triangle each, so one file gives two items.
    std::ofstream(two)
        << "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no b\nv 0 0 1\nv 1 0 1\nv 0 1 1\nf 4 5 6\n";
    EXPECT_EQ(import_mesh_file(document, two), 2);
    EXPECT_EQ(document.current_scene()->items().size(), 2u);

    const SceneCounts before = counts();
    windows.modified = false;
    // A face that names vertex 99 of three, and an STL written with 5000 as its extra argument;
    // each must add nothing and give exactly one message.
    for (const char* name : {"bad.obj", "bad.stl"}) {
        const std::string path = dir.file(name);
        if (std::string(name) == "bad.obj")
            std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n";
        else
            test_files::write_stl(path, test_files::box_mesh(), true, 5000);
        framework::ScopedMessageCapture messages;
        EXPECT_EQ(import_mesh_file(document, path), 0) << name;
        ASSERT_EQ(messages.messages().size(), 1u) << name;
        EXPECT_EQ(messages.messages()[0].rfind("Cannot import \"" + path + "\": ", 0), 0u)
            << messages.messages()[0];
        EXPECT_EQ(counts(), before) << name;
    }
    EXPECT_FALSE(windows.modified);
}

TEST_F(ImportTest, CancelledMeshImportAddsNothingAndSaysNothing) {
    const std::string path = dir.file("box.obj");
    test_files::write_obj(path, test_files::box_mesh());
    const SceneCounts before = counts();
    framework::ScopedMessageCapture messages;
    // The progress callback returns false at its first call, which cancels the import: nothing is
    // added and, unlike a refused file, nothing is said.
    EXPECT_EQ(import_mesh_file(document, path, [](float) { return false; }), 0);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(counts(), before);
}

}  // namespace
}  // namespace scene
