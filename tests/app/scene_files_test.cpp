// Scene documents in the modeller: Save As through the chooser, Open through the chooser and
// the recent list, the question before a modified scene is given up, the title, and a damaged
// file that leaves the open scene alone.

#include <QAction>
#include <QImage>
#include <QProcess>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/object_page.h"
#include "app/quorvane_app.h"
#include "app/quorvane_doc.h"
#include "app/final_render_window.h"
#include "app/render_commands.h"
#include "app/quorvane_view.h"
#include "materials/colour_panel.h"
#include "materials/material_library.h"
#include "materials/material_tree.h"
#include "scene/items/light_items.h"
#include "app/scene_file_commands.h"
#include "engine/scene/scene_selector.h"
#include "engine/scene/transform_stack.h"
#include "chooser_recorder.h"
#include "framework/file_chooser.h"
#include "framework/messages.h"
#include "gui_test_main.h"
#include "scene/gen_scene.h"
#include "temp_dir.h"

using namespace app;

namespace {

using app_test::ChooserRecorder;

struct QuestionRecorder {
    framework::Answer answer = framework::Answer::cancel;
    std::vector<std::string> questions;
    framework::QuestionHandler previous;
    QuestionRecorder() {
        previous = framework::set_question_handler([this](const std::string& text) {
            questions.push_back(text);
            return answer;
        });
    }
    ~QuestionRecorder() { framework::set_question_handler(previous); }
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pixels whose red, green or blue differ (all of them when the sizes differ); a PNG's colour
// space note does not count.
int differing_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++count;
    return count;
}

// Pixels of the objects' default yellow (the active pane's yellow border is thinner than this
// counts for).
int yellow_pixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 120 && qGreen(p) > 120 && qBlue(p) < qRed(p) / 2) ++count;
        }
    return count;
}

// The modeller as a user starts it, with its window saved to a picture once it has settled.
QImage modeller_window(const QString& scene, const QString& picture, const QString& settings) {
    QProcess modeller;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVANE_NO_SPLASH", "1");
    environment.insert("QUORVANE_SCREENSHOT", picture);
    environment.insert("XDG_CONFIG_HOME", settings);
    modeller.setProcessEnvironment(environment);
    modeller.start(QUORVANE_APP_PATH, scene.isEmpty() ? QStringList() : QStringList{scene});
    if (!modeller.waitForFinished(60000)) modeller.kill();
    return QImage(picture);
}

}  // namespace

class SceneFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<framework::ScopedMessageCapture> messages;
    std::unique_ptr<ChooserRecorder> chooser;
    std::unique_ptr<QuestionRecorder> questions;
    std::unique_ptr<test_files::TempDir> dir;
    std::unique_ptr<CQuorvaneApp> application;

    CMainFrame* frame() { return application->main_frame(); }
    CQuorvaneDoc* document() { return application->document(); }
    scene::EngGenScene& scene() { return *document()->core().current_scene(); }
    void run(int command) { frame()->action(command)->trigger(); }

private slots:
    void initTestCase() { CQuorvaneApp::configure_settings(); }

    void init() {
        messages = std::make_unique<framework::ScopedMessageCapture>();
        chooser = std::make_unique<ChooserRecorder>();
        questions = std::make_unique<QuestionRecorder>();
        dir = std::make_unique<test_files::TempDir>();
        application = std::make_unique<CQuorvaneApp>(false);
        frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
    }

    void cleanup() {
        application.reset();
        dir.reset();
        questions.reset();
        chooser.reset();
        messages.reset();
    }

    void saveAsThenOpenGivesTheSceneBackWithItsNameInTheTitle() {
        run(kCmdSphere);
        run(kCmdTorus);
        scene().items()[1]->entity()->transforms().push(engine::KMatrix::translation(2, 0, 1));
        QCOMPARE(frame()->windowTitle(), QString("Untitled* - Quorvane"));

        const std::string path = dir->file("first.qvs");
        chooser->answer = path;
        run(kCmdFileSaveAs);
        QCOMPARE(chooser->requests.size(), std::size_t(1));
        QCOMPARE(chooser->requests[0].filter, std::string("Quorvane Scenes (*.qvs)|*.qvs"));
        QCOMPARE(chooser->requests[0].default_extension, std::string("qvs"));
        QCOMPARE(frame()->windowTitle(), QString("first.qvs - Quorvane"));
        const std::string saved = read_text(path);
        QVERIFY(saved.find("\"MeshTorus_1\"") != std::string::npos);

        // New on an unmodified scene asks nothing.
        run(kCmdFileNew);
        QVERIFY(questions->questions.empty());
        QVERIFY(scene().items().empty());
        QCOMPARE(frame()->windowTitle(), QString("Untitled - Quorvane"));

        run(kCmdFileOpen);
        QCOMPARE(chooser->requests.back().mode, framework::FileChooserMode::open);
        QCOMPARE(scene().items().size(), std::size_t(2));
        QCOMPARE(scene().items()[1]->entity()->name(), std::string("MeshTorus_1"));
        QCOMPARE(scene().items()[1]->entity()->transforms().at(1).m[12], 2.0f);
        QCOMPARE(frame()->windowTitle(), QString("first.qvs - Quorvane"));
        QVERIFY(!document()->is_modified());
        QCOMPARE(application->recent_files().value(0), QString::fromStdString(path));
        QVERIFY(messages->messages().empty());

        // Save writes to the same file without asking for a name, and the bytes agree.
        const std::size_t chooser_calls = chooser->requests.size();
        run(kCmdFileSave);
        QCOMPARE(chooser->requests.size(), chooser_calls);
        QCOMPARE(read_text(path), saved);
    }

    void aModifiedSceneAsksBeforeItIsGivenUp() {
        run(kCmdSphere);
        const std::string path = dir->file("asked.qvs");

        questions->answer = framework::Answer::cancel;
        run(kCmdFileNew);
        QCOMPARE(questions->questions, std::vector<std::string>{"Save changes to Untitled?"});
        QCOMPARE(scene().items().size(), std::size_t(1));
        QVERIFY(!frame()->close());  // Exit asks too, and Cancel keeps the window
        QVERIFY(frame()->isVisible());

        // Yes saves through Save As first, then starts the new scene.
        questions->answer = framework::Answer::yes;
        chooser->answer = path;
        run(kCmdFileNew);
        QVERIFY(scene().items().empty());
        QVERIFY(read_text(path).find("MeshSphere_1") != std::string::npos);

        // No gives the change up.
        run(kCmdBox);
        questions->answer = framework::Answer::no;
        run(kCmdFileNew);
        QVERIFY(scene().items().empty());
        QCOMPARE(questions->questions.size(), std::size_t(4));
    }

    // The history belongs to the scene it was made in: Open forgets it as New does, and the
    // opened scene's objects are followed by the Object page as a new scene's are.
    void openForgetsTheHistoryAndTheOpenedSceneIsEditedAsANewOne() {
        run(kCmdSphere);
        const std::string path = dir->file("kept.qvs");
        chooser->answer = path;
        run(kCmdFileSaveAs);
        run(kCmdBox);
        run(kCmdDelete);
        QVERIFY(frame()->action(kCmdUndo)->isEnabled());

        questions->answer = framework::Answer::no;
        run(kCmdFileOpen);
        QCOMPARE(scene().items().size(), std::size_t(1));
        QCOMPARE(document()->undo_stack()->count(), 0);
        QVERIFY(!frame()->action(kCmdUndo)->isEnabled());
        QCOMPARE(frame()->action(kCmdUndo)->text(), QString("&Undo"));
        QVERIFY(!document()->is_modified());
        run(kCmdUndo);
        QCOMPARE(scene().items().size(), std::size_t(1));

        // A placement typed for the opened sphere is a step of the new history, and the page
        // follows it back on Undo.
        scene::EngGenItem* sphere = scene().items()[0].get();
        engine::KSceneSelector& selection = *document()->core().selection();
        selection.add(sphere->entity());
        selection.notify("Selection");
        ObjectPage* page = document()->object_page();
        QTRY_VERIFY(page->isVisible());
        QLineEdit* x = page->box(0, 0);
        x->setFocus();
        x->selectAll();
        QTest::keyClicks(x, "1.5");
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(sphere->entity()->world_matrix().translation_part().x, 1.5f);
        QVERIFY(document()->is_modified());
        run(kCmdUndo);
        QCOMPARE(sphere->entity()->world_matrix().translation_part().x, 0.0f);
        QCOMPARE(x->text(), QString("0"));
        QVERIFY(!document()->is_modified());
    }

    // Undoing a creation made after a save brings the scene back to what was saved, so it is
    // no longer modified; undoing further (past the save) modifies it again.
    void undoAcrossASaveFollowsTheSavedState() {
        run(kCmdSphere);
        const std::string path = dir->file("steps.qvs");
        chooser->answer = path;
        run(kCmdFileSaveAs);
        const std::string saved = read_text(path);
        QVERIFY(!document()->is_modified());
        QCOMPARE(frame()->windowTitle(), QString("steps.qvs - Quorvane"));

        run(kCmdUndo);
        QVERIFY(scene().items().empty());
        QVERIFY(document()->is_modified());
        QCOMPARE(frame()->windowTitle(), QString("steps.qvs* - Quorvane"));
        run(kCmdRedo);
        QVERIFY(!document()->is_modified());
        QCOMPARE(frame()->windowTitle(), QString("steps.qvs - Quorvane"));

        run(kCmdBox);
        QVERIFY(document()->is_modified());
        run(kCmdUndo);
        QVERIFY(!document()->is_modified());
        // What the history came back to is what the file holds.
        const std::string again = dir->file("again.qvs");
        chooser->answer = again;
        run(kCmdFileSaveAs);
        QCOMPARE(read_text(again), saved);
    }

    void aDamagedFileIsRefusedAndTheSceneStays() {
        run(kCmdSphere);
        run(kCmdCone);
        const std::string path = dir->file("broken.qvs");
        std::ofstream(path) << "{\"format\": \"Quorvane Scene\", \"version\": 1, \"items\": [";
        questions->answer = framework::Answer::no;
        chooser->answer = path;
        run(kCmdFileOpen);
        QCOMPARE(messages->messages().size(), std::size_t(1));
        QVERIFY(messages->messages()[0].find(path) != std::string::npos);
        QCOMPARE(scene().items().size(), std::size_t(2));
        QVERIFY(document()->is_modified());
        QCOMPARE(frame()->windowTitle(), QString("Untitled* - Quorvane"));
    }

    // The modeller's render of a saved scene and the command-line render of the file are the
    // same picture: materials from the scene's tree, the scene's render settings.
    void theCommandLineRendersASavedSceneAsTheModellerDoes() {
        run(kCmdSphere);
        scene().items().back()->material_name = "Blue";
        run(kCmdPointLight);
        auto* light = dynamic_cast<scene::EngGenPointLight*>(scene().items().back().get());
        QVERIFY(light != nullptr);
        light->entity()->transforms().push(engine::KMatrix::translation(4, 4, 4));
        // A material "Blue": a standard texture (command 25680) with a pigment (25301) of one
        // solid colour (25310).
        materials::MaterialTree& tree = application->file_commands()->materials();
        materials::MaterialTreeItem* material = tree.add_material(materials::kMaterialNode, "Blue");
        materials::MaterialTreeItem* texture = tree.run_add_command(material, 25680);
        QVERIFY(texture != nullptr);
        materials::MaterialTreeItem* pigment = tree.run_add_command(texture, 25301);
        QVERIFY(pigment != nullptr);
        materials::MaterialTreeItem* solid = tree.run_add_command(pigment, 25310);
        QVERIFY(solid != nullptr && solid->node->panel<materials::CSelectColor>() != nullptr);
        solid->node->panel<materials::CSelectColor>()->colour = scene::pack_rgb(40, 90, 250);
        scene::RenderSettings& render = document()->core().render_settings;
        render.width = 96;
        render.height = 72;
        render.antialiasing = 1;
        render.antialias_threshold = 0.2f;
        render.antialias_depth = 3;

        const std::string path = dir->file("blue.qvs");
        chooser->answer = path;
        run(kCmdFileSaveAs);
        QVERIFY(messages->messages().empty());

        frame()->set_active_view(frame()->view(1, 1));  // the perspective pane
        run(kCmdQuickRender);
        RenderController* controller = application->render_controller();
        QVERIFY(!controller->rendering());
        const QImage modeller = controller->final_render_window()->picture().copy();
        QCOMPARE(modeller.size(), QSize(96, 72));
        // The sphere in the middle wears the material: blue over red and green.
        const QRgb centre = modeller.pixel(48, 36);
        QVERIFY2(qBlue(centre) > 2 * qRed(centre) && qBlue(centre) > qGreen(centre),
                 qPrintable(QString::number(centre, 16)));

        const QString picture = QString::fromStdString(dir->file("blue.png"));
        QProcess command;
        command.start(QUORVANE_RENDER_PATH, {QString::fromStdString(path), "-o", picture, "--quiet"});
        QVERIFY(command.waitForFinished(120000));
        QCOMPARE(command.exitCode(), 0);
        QCOMPARE(command.readAllStandardError(), QByteArray());
        const QImage written(picture);
        QCOMPARE(differing_pixels(written, modeller), 0);
        // The modeller's own file, named after the saved scene and beside it, holds the same picture.
        QCOMPARE(controller->last_output_path(), QString::fromStdString(dir->file("blue.bmp")));
        QCOMPARE(differing_pixels(QImage(controller->last_output_path()), modeller), 0);
    }

    // A scene named on the modeller's command line (as the desktop's file manager passes it) is
    // open when the window comes up, and every pane shows the whole of it.
    void theModellerOpensASceneNamedOnItsCommandLine() {
        const QString scene = QString(QUORVANE_SOURCE_DIR) + "/examples/first-scene.qvs";
        const QString settings = QString::fromStdString(dir->file("settings"));
        const QImage empty = modeller_window({}, QString::fromStdString(dir->file("empty.png")), settings);
        const QImage opened = modeller_window(scene, QString::fromStdString(dir->file("opened.png")), settings);
        QVERIFY(!empty.isNull());
        QVERIFY(!opened.isNull());
        // Three balls in each of four panes.
        QVERIFY2(yellow_pixels(opened) > yellow_pixels(empty) + 1000,
                 qPrintable(QString("%1 against %2").arg(yellow_pixels(opened)).arg(yellow_pixels(empty))));
    }

    // Export writes the scene's materials as a library; import into another scene adds them
    // (the scene is modified); a damaged library is refused and the materials stay.
    void materialsGoToALibraryAndComeBack() {
        materials::MaterialTree& tree = application->file_commands()->materials();
        tree.add_material(materials::kMaterialNode, "Blue");
        tree.add_material(materials::kSkySphereNode, "Dusk");
        const std::vector<std::uint8_t> library = materials::write_library(tree);
        const std::string path = dir->file("shared.mtl");
        chooser->answer = path;
        run(kCmdExportMaterials);
        QCOMPARE(chooser->requests.back().mode, framework::FileChooserMode::save);
        QCOMPARE(chooser->requests.back().default_extension, std::string("mtl"));
        const std::string written = read_text(path);
        QCOMPARE(std::vector<std::uint8_t>(written.begin(), written.end()), library);

        questions->answer = framework::Answer::no;
        run(kCmdFileNew);
        QVERIFY(tree.empty());
        tree.add_material(materials::kMaterialNode, "Kept");
        run(kCmdImportMaterials);
        QCOMPARE(chooser->requests.back().mode, framework::FileChooserMode::open);
        QCOMPARE(chooser->requests.back().filter, std::string("Material Library Files (*.mtl)|*.mtl|All Files (*.*)|*.*"));
        QCOMPARE(tree.roots().size(), std::size_t(3));
        QCOMPARE(tree.roots()[0]->node->name, std::string("Kept"));
        QCOMPARE(tree.roots()[1]->node->name, std::string("Blue"));
        QCOMPARE(tree.roots()[2]->node->name, std::string("Dusk"));
        QVERIFY(document()->is_modified());
        QVERIFY(messages->messages().empty());
        // The import is a step of the history.
        QCOMPARE(frame()->action(kCmdUndo)->text(), QString("&Undo Import Materials"));
        const std::vector<std::uint8_t> imported = materials::write_library(tree);
        run(kCmdUndo);
        QCOMPARE(tree.roots().size(), std::size_t(1));
        QCOMPARE(tree.roots()[0]->node->name, std::string("Kept"));
        run(kCmdRedo);
        QCOMPARE(materials::write_library(tree), imported);

        const std::string damaged = dir->file("damaged.mtl");
        std::ofstream(damaged, std::ios::binary) << written.substr(0, written.size() / 2);
        const std::vector<std::uint8_t> before = materials::write_library(tree);
        chooser->answer = damaged;
        run(kCmdImportMaterials);
        QCOMPARE(messages->messages().size(), std::size_t(1));
        QVERIFY(messages->messages()[0].find(damaged) != std::string::npos);
        QCOMPARE(materials::write_library(tree), before);
    }
};

QUORVANE_GUI_TEST_MAIN(SceneFilesTest)
#include "scene_files_test.moc"
