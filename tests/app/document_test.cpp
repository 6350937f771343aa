// The document as a user meets it: create commands fill the object tree and the scene,
// selecting one object shows its option panels in the "Options" bar, Delete removes what is
// selected, and the panels write into their objects.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/object_tree_dialog.h"
#include "app/quorvane_app.h"
#include "app/quorvane_doc.h"
#include "app/quorvane_view.h"
#include "app/rollup.h"
#include "engine/core/engine.h"
#include "engine/meshes/primitive_meshes.h"
#include "engine/scene/scene_selector.h"
#include "engine/view/camera.h"
#include "framework/messages.h"
#include "gui_test_main.h"
#include "modeller_fixture.h"
#include "scene/gen_scene.h"
#include "scene/items/geometry_items.h"

using namespace app;
using namespace app_test;

namespace {

class RedrawCounter : public engine::KRedrawListener {
public:
    void redraw() override { ++count; }
    int count = 0;
};

QStringList tree_texts(CObjectTreeDlg* dialog) {
    QStringList texts;
    QTreeWidget* tree = dialog->tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QStringList page_titles(RollupCtrl* rollup) {
    QStringList titles;
    for (int i = 0; i < rollup->page_count(); ++i) titles << rollup->page_title(i);
    return titles;
}

float farthest_x(engine::KMeshTorus& torus) {
    const std::vector<float>& v = torus.vertex_buffer()->vertices;
    float result = 0.0f;
    for (std::size_t i = 0; i < v.size(); i += 3) result = std::max(result, std::abs(v[i]));
    return result;
}

// Types into the edit the user is typing in, and leaves it with Tab.
void type_and_leave(QLineEdit* edit, const QString& text) {
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Records every message and, as the message box does, shows a modal window over the active one
// until it has been seen.
class ModalMessageRecorder {
public:
    ModalMessageRecorder()
        : previous_(framework::set_message_handler([this](const std::string& text) {
              texts.push_back(text);
              QDialog box(QApplication::activeWindow());
              box.setModal(true);
              QTimer::singleShot(20, &box, &QDialog::accept);
              box.exec();
          })) {}
    ~ModalMessageRecorder() { framework::set_message_handler(std::move(previous_)); }

    std::vector<std::string> texts;

private:
    framework::MessageHandler previous_;
};

}  // namespace

class DocumentTest : public QObject, public ModellerFixture {
    Q_OBJECT

private:
    RollupCtrl* rollup() { return frame()->rollup(); }

    scene::EngGenItem* create(int command) {
        const std::size_t before = scene().items().size() + scene().cameras().size();
        frame()->action(command)->trigger();
        const scene::ItemList& items = scene().items();
        const scene::ItemList& cameras = scene().cameras();
        if (items.size() + cameras.size() != before + 1) return nullptr;
        if (command == kCmdTargetCamera) return cameras.back().get();
        return items.back().get();
    }
    // What a click on the object in a pane does.
    void click_select(std::initializer_list<scene::EngGenItem*> items) {
        selection().clear();
        for (scene::EngGenItem* item : items) selection().add(item->entity());
        selection().notify(items.size() > 0 ? "Selection" : "DeSelection");
    }

    // Every test starts as on a first start.
    static void forget_layout() {
        QSettings settings;
        settings.remove("Window");
    }

private slots:
    void initTestCase() { CQuorvaneApp::configure_settings(); }

    void init() {
        forget_layout();
        QVERIFY(start());
    }

    void cleanup() { stop(); }

    void startsWithAnEmptySceneAndTheViewCameras() {
        QVERIFY(scene().items().empty());
        QVERIFY(scene().cameras().empty());
        QVERIFY(scene().all().empty());
        QCOMPARE(engine::KEngine::current()->cameras().size(), std::size_t(5));
        QVERIFY(tree_texts(document()->object_tree_dialog()).isEmpty());
        QCOMPARE(frame()->windowTitle(), QString("Untitled - Quorvane"));
        QVERIFY(!document()->is_modified());
    }

    void createCommandsAddANamedNodeEntityAndItem_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("base");
        QTest::newRow("sphere") << int(kCmdSphere) << "MeshSphere";
        QTest::newRow("box") << int(kCmdBox) << "Meshbox";
        QTest::newRow("torus") << int(kCmdTorus) << "MeshTorus";
        QTest::newRow("cylinder") << int(kCmdCylinder) << "CylinderMesh";
        QTest::newRow("cone") << int(kCmdCone) << "ConeMesh";
        QTest::newRow("point light") << int(kCmdPointLight) << "LightMesh";
        QTest::newRow("spot light") << int(kCmdSpotLight) << "SpotLight";
        QTest::newRow("target camera") << int(kCmdTargetCamera) << "Camera";
    }

    void createCommandsAddANamedNodeEntityAndItem() {
        QFETCH(int, command);
        QFETCH(QString, base);
        QVERIFY(frame()->action(command)->isEnabled());
        scene::EngGenItem* first = create(command);
        scene::EngGenItem* second = create(command);
        QVERIFY(first != nullptr && second != nullptr);
        const QString first_name = QString::fromStdString(first->entity()->name());
        const QString second_name = QString::fromStdString(second->entity()->name());
        QCOMPARE(first_name, base + "_1");
        QCOMPARE(second_name, base + "_2");
        QCOMPARE(tree_texts(document()->object_tree_dialog()),
                 (QStringList{first_name, second_name}));
        QCOMPARE(scene().find(first->entity()->name()), first->entity());
        QCOMPARE(scene().find_entry(second->entity()->name())->item, second);
        QVERIFY(document()->is_modified());
    }

    void oneSelectedObjectFillsTheOptionsBarInMapOrder_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("torus") << int(kCmdTorus)
                               << QStringList{"CTorusOptions", "CObjPhotonDlg", "CObjectOptions",
                                              "CObjMaterialDlg"}
                               << QStringList{"dlg156", "dlg139", "dlg160", "dlg137"};
        QTest::newRow("spot light") << int(kCmdSpotLight)
                                    << QStringList{"CLightPhotons", "CAreaLightOptions",
                                                   "CLightOptions", "CSpotLightParams"}
                                    << QStringList{"dlg159", "dlg174", "dlg161", "dlg176"};
        QTest::newRow("camera") << int(kCmdTargetCamera) << QStringList{"CCameraOptions"}
                                << QStringList{"dlg157"};
    }

    void oneSelectedObjectFillsTheOptionsBarInMapOrder() {
        QFETCH(int, command);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, dialogs);
        scene::EngGenItem* item = create(command);
        create(kCmdSphere);
        click_select({item});
        QCOMPARE(page_titles(rollup()), pages);
        for (int i = 0; i < rollup()->page_count(); ++i) {
            QCOMPARE(rollup()->page_content(i)->objectName(), dialogs[i]);
            QVERIFY(rollup()->is_expanded(i));
            QTRY_VERIFY(rollup()->page_content(i)->isVisible());
        }
    }

    void panelsShowTheirControlsByIdWithTheirValues() {
        create(kCmdTorus);
        click_select({scene().items().back().get()});
        QCOMPARE(control<QLineEdit>("dlg156", "1026")->text(), QString("0.5"));
        QCOMPARE(control<QLineEdit>("dlg156", "1025")->text(), QString("0.3"));
        QVERIFY(!control<QLineEdit>("dlg137", "1002")->isEnabled());
        QCOMPARE(control<QPushButton>("dlg137", "1048")->text(), QString("Select Material"));
        QCOMPARE(control<QCheckBox>("dlg139", "1005")->text(), QString("Recieve Caustics"));
        QVERIFY(!control<QCheckBox>("dlg160", "1034")->isChecked());
    }

    void twoOrNoSelectedObjectsEmptyTheOptionsBar() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        scene::EngGenItem* box = create(kCmdBox);
        click_select({sphere});
        QCOMPARE(rollup()->page_count(), 3);
        click_select({sphere, box});
        QCOMPARE(rollup()->page_count(), 0);
        click_select({box});
        QCOMPARE(rollup()->page_count(), 3);
        click_select({});
        QCOMPARE(rollup()->page_count(), 0);
        // The panels' windows outlive their pages.
        click_select({sphere});
        QVERIFY(control<QLineEdit>("dlg137", "1002") != nullptr);
    }

    void deleteRemovesExactlyTheSelectedItems() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        scene::EngGenItem* box = create(kCmdBox);
        scene::EngGenItem* camera = create(kCmdTargetCamera);
        click_select({sphere});
        QCOMPARE(rollup()->page_count(), 3);
        selection().add(camera->entity());
        RedrawCounter redraws;
        engine::KEngine::current()->add_redraw_listener(&redraws);

        frame()->action(kCmdDelete)->trigger();

        QCOMPARE(scene().items().size(), std::size_t(1));
        QCOMPARE(scene().items()[0].get(), box);
        QVERIFY(scene().cameras().empty());
        QCOMPARE(scene().all().size(), std::size_t(1));
        QCOMPARE(tree_texts(document()->object_tree_dialog()), QStringList{"Meshbox_1"});
        QCOMPARE(rollup()->page_count(), 0);
        QVERIFY(selection().selected().empty());
        QVERIFY(redraws.count >= 1);
        engine::KEngine::current()->remove_redraw_listener(&redraws);
    }

    void torusRadiusPanelRebuildsTheMesh() {
        auto* torus = static_cast<scene::EngGenTorus*>(create(kCmdTorus));
        click_select({torus});
        QLineEdit* big = control<QLineEdit>("dlg156", "1026");
        QVERIFY(big != nullptr);
        RedrawCounter redraws;
        engine::KEngine::current()->add_redraw_listener(&redraws);
        big->selectAll();
        QTest::keyClicks(big, "2");
        QTest::keyClick(big, Qt::Key_Return);
        QCOMPARE(torus->torus().major_radius(), 2.0f);
        QVERIFY(std::abs(farthest_x(torus->torus()) - 2.3f) < 1e-4f);
        QCOMPARE(redraws.count, 1);
        engine::KEngine::current()->remove_redraw_listener(&redraws);
    }

    void anEditLeftTypedInReachesTheObjectWhenTheSelectionChanges() {
        auto* torus = static_cast<scene::EngGenTorus*>(create(kCmdTorus));
        click_select({torus});
        QLineEdit* small = control<QLineEdit>("dlg156", "1025");
        small->selectAll();
        QTest::keyClicks(small, "0.2");
        click_select({});
        QCOMPARE(torus->torus().minor_radius(), 0.2f);
        QVERIFY(messages->messages().empty());
    }

    void aBadNumberShowsTheStandardMessageAndFocusesItsControl() {
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        auto* torus = static_cast<scene::EngGenTorus*>(create(kCmdTorus));
        click_select({torus});
        QLineEdit* big = control<QLineEdit>("dlg156", "1026");
        QLineEdit* small = control<QLineEdit>("dlg156", "1025");
        big->setFocus();
        big->selectAll();
        QTest::keyClicks(big, "wide");
        small->setFocus();  // leaving the edit reports it
        QTRY_COMPARE(messages->messages(), std::vector<std::string>{"Please enter a number."});
        QCOMPARE(QApplication::focusWidget(), big);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("1026"));
        QCOMPARE(torus->torus().major_radius(), 0.5f);
    }

    // The sequence a user hit: "abc" and Tab in Small Radius (refused), then "0.1" and Tab,
    // then another bad value. Every message comes through the recorder, which opens and
    // closes a modal window as the message box does; on a display without a window manager
    // that leaves no window active, as the box leaves it.
    void everyEditAfterARefusedValueIsReadAgain() {
        ModalMessageRecorder recorder;
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        auto* torus = static_cast<scene::EngGenTorus*>(create(kCmdTorus));
        click_select({torus});
        QLineEdit* small = control<QLineEdit>("dlg156", "1025");
        QTRY_VERIFY(small->isVisible());
        QTest::mouseClick(small, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), small);
        small->selectAll();

        type_and_leave(small, "abc");
        QTRY_COMPARE(recorder.texts, std::vector<std::string>{"Please enter a number."});
        // The refused edit has the focus back, its text selected so that typing replaces it.
        QTRY_COMPARE(QApplication::focusWidget(), small);
        QCOMPARE(small->selectedText(), QString("abc"));
        QCOMPARE(torus->torus().minor_radius(), 0.3f);

        type_and_leave(small, "0.1");
        QCOMPARE(small->text(), QString("0.1"));
        QTRY_COMPARE(torus->torus().minor_radius(), 0.1f);
        QCOMPARE(recorder.texts.size(), std::size_t(1));

        // A second bad value is refused aloud too, and the torus keeps 0.1.
        QTest::mouseClick(small, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), small);
        small->selectAll();
        type_and_leave(small, "wide");
        QTRY_COMPARE(recorder.texts.size(), std::size_t(2));
        QCOMPARE(recorder.texts[1], std::string("Please enter a number."));
        QTRY_COMPARE(QApplication::focusWidget(), small);
        QCOMPARE(torus->torus().minor_radius(), 0.1f);
        type_and_leave(small, "0.25");
        QTRY_COMPARE(torus->torus().minor_radius(), 0.25f);
        QCOMPARE(recorder.texts.size(), std::size_t(2));
        // Each value was read once: no message comes late.
        QTest::qWait(50);
        QCOMPARE(recorder.texts.size(), std::size_t(2));
    }

    void anEditIsReadWhenAnotherWindowTakesTheFocus() {
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        auto* torus = static_cast<scene::EngGenTorus*>(create(kCmdTorus));
        click_select({torus});
        QLineEdit* small = control<QLineEdit>("dlg156", "1025");
        QTRY_VERIFY(small->isVisible());
        QTest::mouseClick(small, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), small);
        small->selectAll();
        QTest::keyClicks(small, "0.2");
        // The object tree lives in a dock of the main window now; another top-level window
        // stands in for it.
        QWidget other;
        other.setWindowTitle("Another window");
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(torus->torus().minor_radius(), 0.2f);
        QVERIFY(messages->messages().empty());
    }

    engine::KEntityList selected() { return selection().selected(); }

    // From the toolbar to the pixels, with the mouse and the keyboard only: the Torus button
    // makes a torus, a click on it in the perspective pane shows its panels in the Options bar,
    // a new Big Radius typed there rebuilds it, and the panes draw the bigger torus and its
    // brackets.
    void aTorusMadeFromTheToolbarIsPickedEditedAndRedrawn() {
        // The Left pane must be wide enough to show the bigger torus whole (±1.24 across).
        frame()->resize(1400, 860);
        QTRY_VERIFY(pane(1, 0)->width() > 1.2 * pane(1, 0)->height());
        CRenderWnd* perspective = pane(1, 1);
        CRenderWnd* left = pane(1, 0);
        // On the tube's centre line at φ = −45° once the big radius is 1 (well outside the
        // default tube, which spans radii 0.2 to 0.8, and clear of the grid lines).
        const engine::KVector tube{0.7071f, 0.7071f, 0};
        const QImage before = perspective->grabFramebuffer();
        const QPoint at_tube = projected(perspective, tube).toPoint();
        QVERIFY2(near_colour(before.pixel(at_tube), 128, 128, 128),
                 qPrintable(describe(before, at_tube)));

        QWidget* button = frame()->main_toolbar()->widgetForAction(frame()->action(kCmdTorus));
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(scene().items().size(), std::size_t(1));
        auto* torus = static_cast<scene::EngGenTorus*>(scene().items().back().get());

        perspective->grabFramebuffer();
        QTest::mouseClick(perspective, Qt::LeftButton, {},
                          projected(perspective, {0, 0, 0}).toPoint());
        QCOMPARE(selected(), engine::KEntityList{torus->entity()});
        QCOMPARE(page_titles(rollup()), (QStringList{"CTorusOptions", "CObjPhotonDlg",
                                                     "CObjectOptions", "CObjMaterialDlg"}));
        QLineEdit* big = control<QLineEdit>("dlg156", "1026");
        QTRY_VERIFY(big->isVisible());
        QCOMPARE(big->text(), QString("0.5"));

        QTest::mouseClick(big, Qt::LeftButton);
        QTest::keyClick(big, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(big, "1");
        QTest::keyClick(big, Qt::Key_Return);
        QCOMPARE(torus->torus().major_radius(), 1.0f);

        const QImage after = perspective->grabFramebuffer();
        const QRgb lit = after.pixel(at_tube);
        // The lit yellow of the torus: red and green well above blue.
        QVERIFY2(qRed(lit) > qBlue(lit) + 40 && qGreen(lit) > qBlue(lit) + 40,
                 qPrintable(describe(after, at_tube)));
        // The brackets frame the bigger torus: radius 1.3 reaches y = ±1.3·sin 72°, the tube
        // z = ±0.3·sin 72°; the bracket at that corner runs down 0.3 of the height. The Left
        // pane shows y across and z up.
        const QImage side = left->grabFramebuffer();
        const float y_edge = 1.3f * 0.9510565f, z_top = 0.3f * 0.9510565f;
        for (const engine::KVector& p :
             {engine::KVector{0, y_edge, z_top - 0.1f}, engine::KVector{0, -y_edge, -z_top + 0.1f},
              engine::KVector{0, y_edge - 0.3f, z_top}}) {
            const QPoint on_bracket = projected(left, p).toPoint();
            QVERIFY2(colour_near(side, on_bracket, 255, 255, 255, 1),
                     qPrintable(describe(side, on_bracket)));
        }
    }

    // The pixel of the last selecting click is not held against a click in another pane, nor
    // after Delete or New.
    void aClickAtTheSamePixelPicksAgainAfterDeleteNewOrInAnotherPane() {
        CRenderWnd* top = pane(0, 0);
        top->grabFramebuffer();
        const QPoint centre = projected(top, {0, 0, 0}).toPoint();

        scene::EngGenItem* first = create(kCmdSphere);
        QTest::mouseClick(top, Qt::LeftButton, {}, centre);
        QCOMPARE(selected(), engine::KEntityList{first->entity()});
        frame()->action(kCmdDelete)->trigger();
        scene::EngGenItem* second = create(kCmdSphere);
        QTest::mouseClick(top, Qt::LeftButton, {}, centre);
        QCOMPARE(selected(), engine::KEntityList{second->entity()});

        frame()->action(kCmdFileNew)->trigger();
        top->grabFramebuffer();
        scene::EngGenItem* third = create(kCmdSphere);
        QTest::mouseClick(top, Qt::LeftButton, {}, centre);
        QCOMPARE(selected(), engine::KEntityList{third->entity()});

        // Two spheres at x = ∓0.7: Top shows x to the right, Front (looking along −y) to the
        // left, so one pixel left of centre lands on the first in Top and on the second in Front.
        frame()->action(kCmdFileNew)->trigger();
        CRenderWnd* front = pane(0, 1);
        top->grabFramebuffer();
        front->grabFramebuffer();
        scene::EngGenItem* west = create(kCmdSphere);
        scene::EngGenItem* east = create(kCmdSphere);
        west->entity()->transforms().push(engine::KMatrix::translation(-0.7f, 0, 0));
        east->entity()->transforms().push(engine::KMatrix::translation(0.7f, 0, 0));
        const QPoint left_of_centre = projected(top, {-0.7f, 0, 0}).toPoint();
        QVERIFY(std::abs(projected(front, {0.7f, 0, 0}).toPoint().x() - left_of_centre.x()) < 10);
        QTest::mouseClick(top, Qt::LeftButton, {}, left_of_centre);
        QCOMPARE(selected(), engine::KEntityList{west->entity()});
        QTest::mouseClick(front, Qt::LeftButton, {}, left_of_centre);
        QCOMPARE(selected(), engine::KEntityList{east->entity()});
    }

    void checkBoxesWriteIntoTheObject() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        click_select({sphere});
        QTest::mouseClick(control<QCheckBox>("dlg160", "1034"), Qt::LeftButton);
        QCOMPARE(sphere->casts_shadow, 0);
        QTest::mouseClick(control<QCheckBox>("dlg139", "1004"), Qt::LeftButton);
        QCOMPARE(sphere->generate_caustics, 1);
    }

    void materialPickerWithoutMaterialsSaysSoAndClearsTheName() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        sphere->material_name = "Gold";
        click_select({sphere});
        QTest::mouseClick(control<QPushButton>("dlg137", "1048"), Qt::LeftButton);
        QCOMPARE(messages->messages(),
                 std::vector<std::string>{"The Specified Item Not Exist in Material Library"});
        QCOMPARE(sphere->material_name, std::string());
        QCOMPARE(control<QLineEdit>("dlg137", "1002")->text(), QString());
    }

    void deleteFromAFrameThatIsNotTheMainWindowSaysSo() {
        CMainFrame other(false);
        other.rollup()->add_page("Kept", new QWidget);
        {
            CQuorvaneDoc stray(&other);
            stray.on_new_document();
            stray.core().create_item(scene::ItemType::sphere);
            other.action(kCmdDelete)->trigger();
            QCOMPARE(messages->messages(), std::vector<std::string>{"This Must not Happen!!!>>"});
            QCOMPARE(page_titles(other.rollup()), QStringList{"Kept"});
        }
        // The stray document took the current engine with it; a New gives the application one.
        frame()->action(kCmdFileNew)->trigger();
        QVERIFY(engine::KEngine::current() != nullptr);
    }

    void fileNewEmptiesTheScene() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        create(kCmdSpotLight);
        click_select({sphere});
        QSignalSpy updates(document(), &CQuorvaneDoc::views_updated);
        QSignalSpy initial(document(), &CQuorvaneDoc::initial_update);
        frame()->action(kCmdFileNew)->trigger();
        QVERIFY(scene().items().empty());
        QVERIFY(scene().all().empty());
        QVERIFY(tree_texts(document()->object_tree_dialog()).isEmpty());
        QCOMPARE(rollup()->page_count(), 0);
        QCOMPARE(updates.count(), 1);
        QCOMPARE(updates.at(0).at(0).toInt(), 2);
        QCOMPARE(initial.count(), 1);
        QVERIFY(!document()->is_modified());
        QCOMPARE(create(kCmdSphere)->entity()->name(), std::string("MeshSphere_1"));
    }

    void objectTreeCommandShowsTheTreeWindow() {
        // The tree stands open in its dock from the start; Close puts it away and the command
        // brings it back.
        CObjectTreeDlg* dialog = document()->object_tree_dialog();
        QDockWidget* dock = document()->object_tree_dock();
        QVERIFY(dock != nullptr);
        QCOMPARE(dialog->parentWidget(), dock);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(frame()->dockWidgetArea(dock), Qt::RightDockWidgetArea);
        QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        frame()->action(kCmdObjectTree)->trigger();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("Objects Tree"));
        QCOMPARE(dock->windowTitle(), QString("Objects Tree"));
        QCOMPARE(dialog->objectName(), QString("dlg135"));
        QVERIFY(dialog->findChild<QTreeWidget*>("1001") != nullptr);
        create(kCmdCone);
        QCOMPARE(tree_texts(dialog), QStringList{"ConeMesh_1"});
        QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }

    // On a first start the tree is wide enough to read its title and whole default names.
    void theTreeDockReadsItsNamesOnAFirstStart() {
        QDockWidget* dock = document()->object_tree_dock();
        QTreeWidget* tree = document()->object_tree_dialog()->tree();
        QTRY_VERIFY(tree->isVisible());
        for (int i = 0; i < 10; ++i) create(kCmdSphere);
        QTreeWidgetItem* tenth = tree->topLevelItem(9);
        QCOMPARE(tenth->text(0), QString("MeshSphere_10"));
        const QRect cell = tree->visualItemRect(tenth);
        const int text_end = cell.left() + tree->fontMetrics().horizontalAdvance(tenth->text(0));
        QVERIFY2(text_end < tree->viewport()->width(),
                 qPrintable(QString("%1 %2").arg(text_end).arg(tree->viewport()->width())));
        QVERIFY(dock->width() > dock->fontMetrics().horizontalAdvance("Objects Tree") + 40);
        // The panes keep most of the window.
        QVERIFY(frame()->view(0, 0)->width() > frame()->width() / 4);
    }

    // The window's size and its bars' sizes and visibility come back on the next start as they
    // were when the window closed.
    void theWindowsLayoutIsKeptForTheNextStart() {
        QDockWidget* dock = document()->object_tree_dock();
        QTRY_VERIFY(dock->isVisible());
        frame()->resize(1100, 760);
        frame()->resizeDocks({dock}, {260}, Qt::Horizontal);
        QTRY_COMPARE(dock->width(), 260);
        QVERIFY(frame()->close());

        application = std::make_unique<CQuorvaneApp>(false);
        frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
        dock = document()->object_tree_dock();
        QTRY_COMPARE(frame()->size(), QSize(1100, 760));
        QTRY_VERIFY2(std::abs(dock->width() - 260) <= 2, qPrintable(QString::number(dock->width())));

        // Put away: it stays away on the next start, until View > Object Tree.
        QTest::mouseClick(document()->object_tree_dialog()->findChild<QPushButton*>("1"), Qt::LeftButton);
        QVERIFY(!dock->isVisible());
        QVERIFY(frame()->close());
        application = std::make_unique<CQuorvaneApp>(false);
        frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
        QVERIFY(!document()->object_tree_dock()->isVisible());
        frame()->action(kCmdObjectTree)->trigger();
        QVERIFY(document()->object_tree_dock()->isVisible());
        forget_layout();
    }

    void everyCommandHasItsHandler() {
        for (int id : {kCmdMaterialEditor, kCmdSphere, kCmdDelete, kCmdObjectTree, kCmdFileNew, kCmdTargetCamera, kCmdTranslation,
                       kCmdRotation, kCmdScale, kCmdImport3ds, kCmdImportIfs, kCmdImportMesh, kCmdRender,
                       kCmdQuickRender, kCmdFileOpen, kCmdFileSave, kCmdFileSaveAs, kCmdSceneSettings})
            QVERIFY2(frame()->action(id)->isEnabled(), qPrintable(QString::number(id)));
    }
};

QUORVANE_GUI_TEST_MAIN(DocumentTest)

#include "document_test.moc"
