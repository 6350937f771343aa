// The "File > Import" commands as a user meets them: the file chooser asks for the right kind
// of file, the mesh or the cameras come into the scene and the object tree, a bad file says
// what is wrong and adds nothing, imported meshes show in the panes (from the device's stored
// vertex buffers), and a pane switched to an imported camera sees through its lens.

#include <lib3ds/camera.h>
#include <lib3ds/file.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>
#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/object_tree_dialog.h"
#include "app/quorvane_app.h"
#include "app/quorvane_doc.h"
#include "app/quorvane_view.h"
#include "engine/core/engine.h"
#include "engine/render/gl_render_device.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "chooser_recorder.h"
#include "framework/file_chooser.h"
#include "framework/messages.h"
#include "gui_test_main.h"
#include "ifs_builder.h"
#include "mesh_files.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"
#include "scene/items/geometry_items.h"
#include "temp_dir.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"
#include "tracer/shapes/mesh.h"

using namespace app;

namespace {

using app_test::ChooserRecorder;

// Collects column 0 of the top-level rows only, in tree order, so nested children never appear in
// the list the tests compare.
QStringList tree_texts(CObjectTreeDlg* dialog) {
    QStringList texts;
    QTreeWidget* tree = dialog->tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// Pixels of the frame that differ from its corner (the clear colour), counted on a grid.
int covered_pixels(const QImage& image) {
    // The clear colour is read from pixel (2,2), so a mesh reaching that corner would be counted
    // as background.
    const QRgb background = image.pixel(2, 2);
    int covered = 0;
    // Every other pixel in both directions is sampled, so the count is about a quarter of the
    // covered area; a test's threshold of 50 means roughly 200 covered pixels.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) covered += image.pixel(x, y) != background;
    return covered;
}

// Renders a KMesh through the tracer, seen by a pane's camera: the mesh's world triangles
// (flat) in plain white, ambient only, on black. Answers which pixels the mesh covers.
struct SilhouetteHost : tracer::RenderHost {
    // Both pointers are borrowed from the caller of tracer_silhouette and must outlive its render.
    engine::KMesh* mesh = nullptr;
    engine::KCamera* camera = nullptr;
    int width = 0, height = 0;
    // One byte per pixel, row-major with width as the stride, set to 1 where plot_pixel saw a
    // bright pixel.
    std::vector<std::uint8_t> covered;
    // Set by on_abort; when it is true, tracer_silhouette returns an empty vector instead of the
    // mask.
    bool aborted = false;
};

tracer::Vector3 to_tracer(const engine::KVector& v) {
    return {v.x, v.y, v.z};
}

void build_silhouette_scene(tracer::RenderHost* host) {
    auto& h = *static_cast<SilhouetteHost*>(host);
    const engine::KCamera& view = *h.camera;
    // The pane's look-at frame with the extent of its vertical field of view and aspect.
    const engine::KVector f = engine::normalise(view.direction());
    const engine::KVector s = engine::normalise(engine::cross(f, view.up()));
    const engine::KVector u = engine::cross(s, f);
    // The field of view is in degrees, and fov·π/360 is half of it in radians. For 90° this gives
    // 2·tan(45°) = 2, the full image height at unit distance along f.
    const double height = 2.0 * std::tan(view.field_of_view() * std::numbers::pi / 360.0);
    tracer::Camera* camera = tracer::create_camera();
    camera->location = to_tracer(view.position());
    camera->direction = to_tracer(f);
    // The up and right vectors carry the image extent, so for 90° and aspect 1.5 they have lengths
    // 2 and 3.
    camera->up = to_tracer(u) * height;
    camera->right = to_tracer(s) * (height * view.aspect());
    tracer::g_scene.camera = camera;
    tracer::g_scene.background = {0, 0, 0, 0, 0};

    tracer::begin_mesh_tables();
    tracer::Mesh* mesh = tracer::create_mesh();
    tracer::MeshData* data = tracer::create_mesh_data();
    const std::vector<std::uint32_t>& indices = h.mesh->indices();
    // Space is reserved for every index triple, but triangle_count only counts the triangles that
    // are kept, so skipped ones leave unused slots at the end.
    data->triangles = static_cast<tracer::MeshTriangle*>(tracer::tracer_alloc(
        indices.size() / 3 * sizeof(tracer::MeshTriangle), "triangle triangle mesh data"));
    int vertex_capacity = 0, normal_capacity = 0;
    const engine::KMatrix& world = h.mesh->world_matrix();
    const std::vector<float>& v = h.mesh->vertices();
    // The t + 2 bound ignores a trailing partial triple when the index count is not a multiple of
    // 3.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        tracer::Vector3 p[3];
        for (int c = 0; c < 3; ++c) {
            // Vertices are a flat x,y,z float array, so index n starts at float 3n. Index 5, for
            // example, reads floats 15, 16 and 17.
            const std::size_t i = 3 * std::size_t(indices[t + std::size_t(c)]);
            // Points are moved into world space here, so the tracer's mesh needs no transform of
            // its own.
            p[c] = to_tracer(engine::transform_point(world, {v[i], v[i + 1], v[i + 2]}));
        }
        if (tracer::triangle_is_degenerate(p[0], p[1], p[2])) continue;
        tracer::MeshTriangle triangle;
        for (int c = 0; c < 3; ++c)
            triangle.vertices[c] =
                tracer::add_mesh_vertex(data->vertex_count, vertex_capacity, data->vertices, p[c]);
        tracer::Vector3 normal;
        // A triangle rejected here is dropped, but the vertices already added above stay in the
        // vertex table.
        if (!tracer::compute_triangle(triangle, false, p[0], p[1], p[2], normal)) continue;
        triangle.normal =
            tracer::add_mesh_normal(data->normal_count, normal_capacity, data->normals, normal);
        data->triangles[data->triangle_count++] = triangle;
    }
    // end_mesh_tables closes the begin_mesh_tables bracket opened before the mesh was created;
    // both calls enclose all vertex and normal insertion.
    tracer::end_mesh_tables();
    mesh->data = data;
    tracer::compute_mesh_box(mesh);
    tracer::build_mesh_tree(mesh);

    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = {1, 1, 1, 0, 0};
    texture->finish = tracer::create_finish();
    // With diffuse 0 and ambient 1 the lights play no part, so every hit pixel takes the plain
    // white pigment and the pixels read as a clean mask against the black background.
    texture->finish->diffuse = 0.0f;
    for (float& channel : texture->finish->ambient) channel = 1.0f;
    mesh->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(mesh->texture, texture);
    tracer::post_process_object(mesh);
    tracer::link_object_to_scene(mesh);
}

std::vector<std::uint8_t> tracer_silhouette(engine::KMesh& mesh, engine::KCamera& camera, int width,
                                            int height) {
    SilhouetteHost host;
    host.mesh = &mesh;
    host.camera = &camera;
    host.width = width;
    host.height = height;
    // Starts all zero, so a pixel the tracer never plots counts as uncovered.
    host.covered.assign(std::size_t(width * height), 0);
    // setup_options is a captureless lambda, so it reaches this call's host through this static
    // pointer. The pointer is set just before the render and is left pointing at a dead host once
    // the function returns.
    static SilhouetteHost* current = nullptr;
    current = &host;
    host.setup_options = [](tracer::RenderHost*) {
        tracer::g_scene.width = current->width;
        tracer::g_scene.height = current->height;
        tracer::g_options.output_to_file = false;
    };
    host.build_scene = build_silhouette_scene;
    host.on_abort = [](tracer::RenderHost* h) { static_cast<SilhouetteHost*>(h)->aborted = true; };
    host.status_text = [](tracer::RenderHost*, const char*) {};
    host.progress_text = [](tracer::RenderHost*, const char*, int, int) {};
    host.plot_pixel = [](tracer::RenderHost* h, int x, int y, int r, int g, int b, int) {
        auto& s = *static_cast<SilhouetteHost*>(h);
        // White gives r+g+b = 765 and the background gives 0; the 384 threshold counts a pixel
        // only when it is more than about half white on a 0–255 scale.
        s.covered[std::size_t(y * s.width + x)] = (r + g + b) > 384;
    };
    host.run_render();
    // An aborted render gives an empty vector, which fails the caller's size check instead of
    // passing with a partial mask.
    return host.aborted ? std::vector<std::uint8_t>{} : host.covered;
}

}  // namespace

class ImportTest : public QObject {
    Q_OBJECT

private:
    // The application owns the main frame, the document and the panes that the helpers below reach
    // through it; it is rebuilt for each test in init.
    std::unique_ptr<CQuorvaneApp> application;
    std::unique_ptr<framework::ScopedMessageCapture> messages;
    std::unique_ptr<ChooserRecorder> chooser;
    std::unique_ptr<test_files::TempDir> dir;

    CMainFrame* frame() { return application->main_frame(); }
    CQuorvaneDoc* document() { return application->document(); }
    scene::EngGenScene& scene() { return *document()->core().current_scene(); }
    // Rows and columns follow the frame's 2×2 layout; (1,1) is the perspective pane and (0,1) is
    // the front pane.
    CRenderWnd* pane(int row, int column) { return frame()->view(row, column)->render_window(); }

    void run_import(int command, const std::string& path) {
        // The recorder answers the next file chooser with this path, so triggering the command
        // imports it without a dialog.
        chooser->answer = path;
        frame()->action(command)->trigger();
    }

private slots:
    void initTestCase() { CQuorvaneApp::configure_settings(); }

    // The message capture, question handler and chooser recorder are installed before the
    // application is built, so whatever the application reports or asks from its first moment goes
    // to them.
    void init() {
        messages = std::make_unique<framework::ScopedMessageCapture>();
        // New after a change asks whether to save the scene: these suites do not.
        framework::set_question_handler([](const std::string&) { return framework::Answer::no; });
        chooser = std::make_unique<ChooserRecorder>();
        dir = std::make_unique<test_files::TempDir>();
        // A window that has been exposed is needed for the panes to render, which the
        // grabFramebuffer checks rely on.
        application = std::make_unique<CQuorvaneApp>(false);
        frame()->resize(1000, 800);
        frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
    }

    void cleanup() {
        // The application is destroyed first, while the handler, directory, recorder and capture
        // it may still use are alive; they go in roughly the reverse order of creation.
        application.reset();
        framework::set_question_handler({});
        dir.reset();
        chooser.reset();
        messages.reset();
    }

    void importMenuListsTheThreeCommands() {
        QMenu* import = nullptr;
        // Searches every menu under the menu bar by title; if several share it, the last one found
        // is used.
        for (QMenu* menu : frame()->menuBar()->findChildren<QMenu*>())
            if (menu->title() == "Import") import = menu;
        QVERIFY(import != nullptr);
        QStringList texts;
        for (QAction* action : import->actions()) {
            texts << action->text();
            QVERIFY(action->isEnabled());
        }
        QCOMPARE(texts, (QStringList{"3DS File...", "IFS File...", "Mesh File..."}));
        // The action's object name is its command number as decimal text, the same scheme the main
        // frame test checks for File > New.
        QCOMPARE(frame()->action(kCmdImportMesh)->objectName(), QString("183"));
    }

    void ifsFileComesInAsAMeshItemAndShowsInThePanes() {
        const std::string path = dir->file("tetra.ifs");
        // A tetrahedron: 4 vertices and 4 faces, so 4 × 3 = 12 indices are expected below.
        test_ifs::IfsBuilder()
            .header()
            .vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}})
            .triangles({{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}})
            .write(path);
        run_import(kCmdImportIfs, path);

        QCOMPARE(chooser->requests.size(), std::size_t(1));
        const framework::FileChooserRequest& request = chooser->requests[0];
        QCOMPARE(request.mode, framework::FileChooserMode::open);
        // The filter uses the "description|pattern" form, and its pattern is upper case while the
        // initial name is lower case.
        QCOMPARE(request.filter, std::string("IFS Files (*.IFS)|*.IFS"));
        QCOMPARE(request.default_extension, std::string("IFS"));
        QCOMPARE(request.initial_name, std::string("*.ifs"));
        QVERIFY(messages->messages().empty());
        QCOMPARE(scene().items().size(), std::size_t(1));
        auto* item = dynamic_cast<scene::EngGenMesh*>(scene().items()[0].get());
        QVERIFY(item != nullptr);
        QCOMPARE(item->mesh().index_count(), 12);
        QCOMPARE(tree_texts(document()->object_tree_dialog()), QStringList{"Mesh_1"});
        QVERIFY(document()->is_modified());
        // A null override cursor means any busy cursor set during the import has been restored.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // The perspective pane draws the mesh, from the vertex buffers the device keeps for it.
        CRenderWnd* perspective = pane(1, 1);
        const QImage image = perspective->grabFramebuffer();
        QVERIFY(covered_pixels(image) > 50);
        auto* device = dynamic_cast<engine::KGLRenderDevice*>(engine::KEngine::current()->device());
        QVERIFY(device != nullptr);
        // A single imported mesh gives exactly one stored vertex buffer for this pane's target.
        QCOMPARE(device->stored_buffer_count(*perspective->target()), std::size_t(1));
    }

    void cancelledChooserAddsNothing() {
        for (int command : {int(kCmdImportIfs), int(kCmdImport3ds), int(kCmdImportMesh)}) {
            // Without an answer the recorder cancels, so each of the three commands opens one
            // chooser and then stops.
            chooser->answer.reset();
            frame()->action(command)->trigger();
        }
        QCOMPARE(chooser->requests.size(), std::size_t(3));
        QVERIFY(scene().items().empty());
        QVERIFY(scene().cameras().empty());
        QVERIFY(messages->messages().empty());
    }

    void damagedIfsFileSaysWhatIsWrongAndAddsNothing() {
        const std::string path = dir->file("bad.ifs");
        // Three vertices (indices 0–2) while the triangle names vertex 3, which the importer must
        // reject before adding anything.
        test_ifs::IfsBuilder{test_ifs::ifs_file({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}})}
            .write(path);
        run_import(kCmdImportIfs, path);
        QCOMPARE(messages->messages().size(), std::size_t(1));
        QCOMPARE(messages->messages()[0],
                 "Cannot import \"" + path +
                     "\": triangle 0 uses vertex 3, but the file has 3 vertices.");
        QVERIFY(scene().items().empty());
        QVERIFY(scene().all().empty());
        QVERIFY(tree_texts(document()->object_tree_dialog()).isEmpty());
        // The document stays unmodified, so a failed import leaves no change to save.
        QVERIFY(!document()->is_modified());
    }

    void paneSwitchedToAnImportedCameraSeesThroughItsLens() {
        const std::string path = dir->file("cams.3ds");
        Lib3dsFile* file = lib3ds_file_new();
        const char* names[2] = {"Near", "Wide"};
        for (int i = 0; i < 2; ++i) {
            Lib3dsCamera* camera = lib3ds_camera_new(names[i]);
            camera->position[0] = 0;
            // Camera i sits at y = −8 − i, so the two cameras differ in position as well as in
            // field of view.
            camera->position[1] = -8.0f - float(i);
            camera->position[2] = 1;
            camera->target[2] = 0.5f;
            // The 35° and 70° fields of view let the later checks tell which camera the pane is
            // looking through.
            camera->fov = i == 0 ? 35.0f : 70.0f;
            camera->near_range = 0.5f;
            camera->far_range = 200.0f;
            lib3ds_file_insert_camera(file, camera);
        }
        QVERIFY(lib3ds_file_save(file, path.c_str()));
        lib3ds_file_free(file);

        run_import(kCmdImport3ds, path);
        QCOMPARE(chooser->requests.back().filter, std::string("AutoDesk 3D Studio Files|*.3ds"));
        QCOMPARE(scene().cameras().size(), std::size_t(2));
        QCOMPARE(tree_texts(document()->object_tree_dialog()),
                 (QStringList{"Camera_1", "Camera_2"}));
        QVERIFY(messages->messages().empty());

        CRenderWnd* front = pane(0, 1);
        // A frame is drawn both before the context menu is built and after the switch, so the pane
        // has rendered with each camera.
        front->grabFramebuffer();
        std::unique_ptr<QMenu> menu(front->create_context_menu(nullptr));
        QAction* second =
            menu->findChild<QAction*>(QString::number(CRenderWnd::kCmdFirstDocumentCamera + 1));
        QVERIFY(second != nullptr);
        QCOMPARE(second->text(), QString("Camera_2"));
        second->trigger();
        front->grabFramebuffer();
        engine::KCamera* camera = front->camera();
        auto* item = dynamic_cast<scene::EngGenCamera*>(scene().cameras()[1].get());
        QCOMPARE(camera, &item->camera());
        QCOMPARE(camera->field_of_view(), 70.0f);
        QCOMPARE(camera->near_distance(), 0.5f);
        QCOMPARE(camera->far_distance(), 200.0f);
        const engine::KPixelRect rect = front->viewport()->pixel_rect();
        // The camera's aspect must match the pane's pixel rectangle. Because it also differs from
        // 1 by more than 0.01, an aspect of 1 cannot pass for a pane that happens to be square.
        QVERIFY(std::abs(camera->aspect() - float(rect.width) / float(rect.height)) < 1e-5f);
        QVERIFY(std::abs(camera->aspect() - 1.0f) > 0.01f);
    }

    void meshFileComesInWithABusyCursorAndShows() {
        const std::string path = dir->file("ball.ply");
        test_files::write_ply(path, test_files::sphere_mesh(80, 120, 0.8f, {0, 0, 0}));
        run_import(kCmdImportMesh, path);
        const std::string& filter = chooser->requests.back().filter;
        // rfind with position 0 only matches at the start, so this is a prefix test on the filter.
        QVERIFY(filter.rfind("Mesh Files|", 0) == 0);
        QVERIFY(filter.find("*.obj") != std::string::npos);
        QVERIFY(messages->messages().empty());
        QCOMPARE(scene().items().size(), std::size_t(1));
        auto* item = dynamic_cast<scene::EngGenMesh*>(scene().items()[0].get());
        // For the 80×120 sphere this expects 9602 vertices.
        QCOMPARE(item->mesh().vertex_count(), 80 * 120 + 2);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // The progress widget may be absent altogether, or present but hidden once the import is
        // done.
        QVERIFY(frame()->findChild<QWidget*>("importProgress") == nullptr ||
                !frame()->findChild<QWidget*>("importProgress")->isVisible());
        QVERIFY(covered_pixels(pane(1, 1)->grabFramebuffer()) > 200);

        // A file Assimp refuses: its message, nothing added.
        const std::string bad = dir->file("bad.obj");
        // The face refers to vertices 2 and 3, which this one-vertex file does not have.
        std::ofstream(bad) << "v 0 0 0\nf 1 2 3\n";
        run_import(kCmdImportMesh, bad);
        QCOMPARE(messages->messages().size(), std::size_t(1));
        QVERIFY(messages->messages()[0].rfind("Cannot import \"" + bad + "\": ", 0) == 0);
        // The count stays 1 because the ball imported earlier is the only item.
        QCOMPARE(scene().items().size(), std::size_t(1));
    }

    void anImportIsOneStepOfTheHistory() {
        const std::string path = dir->file("ball.ply");
        test_files::write_ply(path, test_files::sphere_mesh(20, 30, 0.8f, {0, 0, 0}));
        frame()->action(kCmdSphere)->trigger();
        // The modified flag is cleared after the sphere is created, so the check below sees the
        // import alone set it.
        document()->set_modified(false);
        run_import(kCmdImportMesh, path);
        QCOMPARE(scene().items().size(), std::size_t(2));
        QVERIFY(document()->is_modified());
        QCOMPARE(frame()->action(kCmdUndo)->text(), QString("&Undo Import Mesh File"));
        // The imported item's name is read rather than assumed, and redo must bring back the same
        // name.
        const std::string name = scene().items()[1]->entity()->name();
        QCOMPARE(tree_texts(document()->object_tree_dialog()),
                 (QStringList{"MeshSphere_1", QString::fromStdString(name)}));
        frame()->action(kCmdUndo)->trigger();
        QCOMPARE(scene().items().size(), std::size_t(1));
        QVERIFY(scene().find(name) == nullptr);
        QCOMPARE(tree_texts(document()->object_tree_dialog()), QStringList{"MeshSphere_1"});
        // Undo brings the document back to unmodified, since the flag was cleared just before the
        // import.
        QVERIFY(!document()->is_modified());
        frame()->action(kCmdRedo)->trigger();
        QCOMPARE(scene().items().size(), std::size_t(2));
        QCOMPARE(scene().items()[1]->entity()->name(), name);
        QVERIFY(dynamic_cast<scene::EngGenMesh*>(scene().items()[1].get()) != nullptr);
        // A cancelled import is no step.
        const int steps = document()->undo_stack()->count();
        chooser->answer.reset();
        frame()->action(kCmdImportMesh)->trigger();
        QCOMPARE(document()->undo_stack()->count(), steps);
    }

    void importedMeshTracesWithThePanesSilhouette() {
        CRenderWnd* perspective = pane(1, 1);
        // This frame, taken before the import, is the reference: any pixel that changes afterwards
        // counts as drawn by the mesh.
        const QImage before = perspective->grabFramebuffer();
        const std::string path = dir->file("lump.obj");
        // A squashed, shifted ball: a silhouette with no symmetry to hide a flipped axis.
        test_files::SimpleMesh ball = test_files::sphere_mesh(40, 60, 0.7f, {0.3f, -0.2f, 0.1f});
        // Stretches x by 1.4 about 0.3, the ball's centre, so x = 1.0 becomes 0.3 + 0.7 × 1.4 =
        // 1.28.
        for (auto& p : ball.points) p[0] = 0.3f + (p[0] - 0.3f) * 1.4f;
        test_files::write_obj(path, ball);
        run_import(kCmdImportMesh, path);
        QCOMPARE(scene().items().size(), std::size_t(1));
        const QImage after = perspective->grabFramebuffer();
        QCOMPARE(after.size(), before.size());

        auto* item = dynamic_cast<scene::EngGenMesh*>(scene().items()[0].get());
        const int width = after.width(), height = after.height();
        const std::vector<std::uint8_t> traced =
            tracer_silhouette(item->mesh(), *perspective->camera(), width, height);
        QCOMPARE(traced.size(), std::size_t(width * height));
        int pane_count = 0, traced_count = 0, disagree = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // This assumes the pane draws nothing else that changes between the two grabs.
                const bool in_pane = after.pixel(x, y) != before.pixel(x, y);
                const bool in_trace = traced[std::size_t(y * width + x)] != 0;
                pane_count += in_pane;
                traced_count += in_trace;
                disagree += in_pane != in_trace;
            }
        }
        QVERIFY2(pane_count > 2000, qPrintable(QString::number(pane_count)));
        // Only edge pixels may differ between the two rasterisations.
        QVERIFY2(disagree < pane_count / 20,
                 qPrintable(QString("pane %1, tracer %2, disagreeing %3")
                                .arg(pane_count)
                                .arg(traced_count)
                                .arg(disagree)));
    }

    void newDocumentLetsGoOfTheStoredBuffers() {
        const std::string path = dir->file("tri.ifs");
        test_ifs::IfsBuilder{test_ifs::ifs_file({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}})}
            .write(path);
        run_import(kCmdImportIfs, path);
        CRenderWnd* perspective = pane(1, 1);
        // Grabbing a frame renders the mesh, so the device holds a stored buffer before the new
        // document is made.
        perspective->grabFramebuffer();
        frame()->action(kCmdFileNew)->trigger();
        QVERIFY(scene().items().empty());
        // The new scene draws without the old mesh; the new device holds nothing for it.
        const QImage image = perspective->grabFramebuffer();
        auto* device = dynamic_cast<engine::KGLRenderDevice*>(engine::KEngine::current()->device());
        QCOMPARE(device->stored_buffer_count(*perspective->target()), std::size_t(0));
        // The scene is empty now, so the device should hold nothing for the old mesh and the pane
        // should still give a frame.
        QVERIFY(!image.isNull());
    }
};

QUORVANE_GUI_TEST_MAIN(ImportTest)
#include "import_test.moc"
