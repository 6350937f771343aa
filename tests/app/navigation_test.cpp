// The panes as a user moves them: the wheel zooms towards the pointer, the middle button pans,
// Alt+left orbits the perspective pane, F and Home frame; none of it touches the scene or the
// history. Clicks pick the nearest object, Shift and Ctrl change that, a band selects, and the
// tree, the Object page and the status bar follow.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>
#include <QWheelEvent>
#include <cmath>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/object_page.h"
#include "app/object_tree_dialog.h"
#include "app/quorvane_app.h"
#include "app/quorvane_doc.h"
#include "app/quorvane_view.h"
#include "engine/core/engine.h"
#include "engine/scene/scene_selector.h"
#include "engine/tools/tool.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "framework/messages.h"
#include "gui_test_main.h"
#include "modeller_fixture.h"
#include "scene/gen_scene.h"

using namespace app;
using namespace app_test;
using engine::KVector;

// Each private slot is one test; Qt Test calls init() before and cleanup() after every one, so
// each test meets a newly started modeller at 1200 by 900 with an empty scene and an empty
// history.
class NavigationTest : public QObject, public ModellerFixture {
    Q_OBJECT

private:
    // The panes are picked by grid place: top is (0, 0), front is (0, 1) and perspective is (1,
    // 1); these tests never use the pane at (1, 0).
    CRenderWnd* top() { return pane(0, 0); }
    CRenderWnd* front() { return pane(0, 1); }
    CRenderWnd* perspective() { return pane(1, 1); }

    // Creates an item through its Create command, as the menu would, and returns the scene's last
    // item. Every test takes that to be the new one.
    scene::EngGenItem* create(int command, const KVector& at = {0, 0, 0}) {
        frame()->action(command)->trigger();
        scene::EngGenItem* item = scene().items().back().get();
        // A translation is pushed only for a point other than the origin, so an item made at the
        // origin keeps the transform stack the command gave it.
        if (at.x != 0 || at.y != 0 || at.z != 0)
            item->entity()->transforms().push(engine::KMatrix::translation(at));
        return item;
    }
    // The scene's state: every entity's name and local matrix.
    QStringList scene_state() {
        // One line per entity, holding its name and then each value of its local matrix. Two calls
        // compare equal only if no entity was added, renamed or moved in between.
        QStringList lines;
        for (engine::KEntity* entity : scene().all()) {
            QString line = QString::fromStdString(entity->name());
            for (float v : entity->transforms().local().m) line += " " + QString::number(v);
            lines << line;
        }
        return lines;
    }

private slots:
    // Runs once, before the first test's init().
    void initTestCase() { CQuorvaneApp::configure_settings(); }

    void init() {
        // A fixed window size gives the panes fixed pixel sizes, so the pixel tolerances in the
        // tests hold from run to run.
        QVERIFY(start({1200, 900}));
        // Makes each of the four panes draw once, mapping i = 0..3 to (0, 0), (0, 1), (1, 0), (1,
        // 1), so each has drawn a frame before projected() reads its viewport and render target.
        for (int i = 0; i < 4; ++i) pane(i / 2, i % 2)->grabFramebuffer();
    }

    void cleanup() { stop(); }

    void wheelZoomsTheFrontPaneRoundThePointerAndLeavesTheSceneAlone() {
        create(kCmdSphere, {0.5f, 0, 0.25f});
        // Clearing the modified flag after the sphere is made lets the last checks show that
        // zooming sets it neither way; the single undo step left is the sphere's creation.
        document()->set_modified(false);
        const QStringList before = scene_state();
        CRenderWnd* pane = front();
        const double h = half_height(pane);
        // The pointer sits well off the pane's centre, at a quarter of the width and a third of
        // the height, so a zoom about the centre would move the point under it and fail the check.
        const QPoint at(pane->width() / 4, pane->height() / 3);
        // The world point under the pointer, worked out from the camera: from +y the picture's
        // right is −x and its up is +z.
        const engine::KCamera& camera = *pane->camera();
        const double upp = units_per_pixel(pane);
        // Worked example: at x = width/4 the pointer is width/4 pixels left of centre; left is +x
        // from +y, so the world x is the camera's x plus width/4 times upp. Upwards on screen is
        // +z, so rows above the centre add to z.
        const KVector under{float(camera.position().x - (at.x() - pane->width() / 2.0) * upp), 0,
                            float(camera.position().z + (pane->height() / 2.0 - at.y()) * upp)};
        wheel(pane, at, 2);
        // Two notches must leave the half height at 25/36 of what it was, that is 5/6 per notch,
        // squared.
        QVERIFY(std::fabs(half_height(pane) - h * 25.0 / 36.0) < 1e-4 * h);
        const QPointF now = projected(pane, under);
        // Within 0.6 pixel, the world point found before the zoom still projects onto the pointer,
        // which is what zooming round the pointer means.
        QVERIFY2(std::fabs(now.x() - at.x()) < 0.6 && std::fabs(now.y() - at.y()) < 0.6,
                 qPrintable(QString("%1 %2").arg(now.x()).arg(now.y())));
        // Two notches the other way must bring the half height back to h, so the zoom in and the
        // zoom out undo each other.
        wheel(pane, at, -2);
        QVERIFY(std::fabs(half_height(pane) - h) < 1e-4 * h);
        QCOMPARE(scene_state(), before);
        QVERIFY(!document()->is_modified());
        // One step in the history, the sphere's creation: zooming added none.
        QCOMPARE(document()->undo_stack()->count(), 1);
    }

    void middleDragPansAndAltDragOrbitsThePerspectivePane() {
        create(kCmdSphere);
        document()->set_modified(false);
        // The scene state is taken after the sphere exists, so the final compare covers only the
        // panning and orbiting that follow.
        const QStringList before = scene_state();
        // Top pane: the world origin follows the pointer.
        CRenderWnd* flat = top();
        // The origin's pixel is rounded to whole pixels here; the drag starts on it, so the origin
        // should end 40 right and 25 up of where it was.
        const QPoint origin = pixel(flat, {0, 0, 0});
        drag(flat, Qt::MiddleButton, {}, origin, origin + QPoint(40, -25));
        const QPointF moved = projected(flat, {0, 0, 0});
        QVERIFY2(std::fabs(moved.x() - (origin.x() + 40)) < 0.6 &&
                     std::fabs(moved.y() - (origin.y() - 25)) < 0.6,
                 qPrintable(QString("%1 %2").arg(moved.x()).arg(moved.y())));
        // Alt + left pans too (one-button mice).
        drag(flat, Qt::LeftButton, Qt::AltModifier, origin + QPoint(40, -25), origin);
        // The Alt+left drag runs back along the same path; the tolerance of 1.2 allows for the
        // rounding of origin to whole pixels.
        QVERIFY((projected(flat, {0, 0, 0}) - QPointF(origin)).manhattanLength() < 1.2);
        // Panning with Alt+left must not leave anything selected, although the left button is the
        // one that picks.
        QVERIFY(selection().selected().empty());

        // Perspective: round the scene's centre (the sphere at the origin), keeping the distance.
        CRenderWnd* view = perspective();
        const engine::KCamera& camera = *view->camera();
        // The distance from the eye to the origin, which is the scene's centre here, must stay the
        // same while the camera orbits.
        const float distance = engine::length(camera.position());
        const QPoint centre(view->width() / 2, view->height() / 2);
        drag(view, Qt::MiddleButton, {}, centre, centre + QPoint(60, 0));
        QVERIFY(std::fabs(engine::length(camera.position()) - distance) < 1e-3f * distance);
        // position + direction near zero means the direction vector ends at the origin, so the
        // camera still looks straight at the orbit's centre.
        QVERIFY(engine::length(camera.position() + camera.direction()) < 1e-3f);
        // 60 pixels at half a degree each: the eye turned 30° about z.
        const KVector start{2, 2, 2};
        // An orbit about z keeps the eye's length in the xy plane at √8 for both vectors, so the
        // product of the lengths is 8 and the dot product over 8 is the cosine of the turn.
        const double turned = std::acos((start.x * camera.position().x + start.y * camera.position().y) /
                                        (8.0 * (1.0)) / 1.0) * 180 / M_PI;
        QVERIFY2(std::fabs(std::fabs(turned) - 30) < 0.5, qPrintable(QString::number(turned)));
        // A drag of 40 pixels upwards tilts the orbit; the eye must rise above its starting height
        // of 2 and keep its distance.
        drag(view, Qt::LeftButton, Qt::AltModifier, centre, centre + QPoint(0, -40));
        QVERIFY(camera.position().z > 2.0f);
        QVERIFY(std::fabs(engine::length(camera.position()) - distance) < 1e-3f * distance);
        // Zooming the top pane with the wheel is one more gesture that must leave the scene and
        // the history alone.
        wheel(top(), pixel(top(), {0, 0, 0}), 2);
        keep_picture(frame(), "after-navigation");
        QCOMPARE(scene_state(), before);
        QVERIFY(!document()->is_modified());
        QCOMPARE(document()->undo_stack()->count(), 1);
    }

    // One notch of the wheel in the perspective pane dollies a sixth of the way to what the
    // camera looks at, under the pointer; Shift+middle drags the picture along.
    void wheelDolliesAndShiftMiddlePansThePerspectivePane() {
        create(kCmdSphere);
        document()->set_modified(false);
        const QStringList before = scene_state();
        CRenderWnd* view = perspective();
        const engine::KCamera& camera = *view->camera();
        const QPoint centre = pixel(view, {0, 0, 0});
        // The origin shows within 2 pixels of the pane's centre, so before any gesture the camera
        // looks at the origin and the pointer stands over it.
        QVERIFY((QPointF(centre) - QPointF(view->width() / 2.0, view->height() / 2.0)).manhattanLength() < 2);
        const KVector eye = camera.position();
        wheel(view, centre, 1);
        // From (2, 2, 2) straight towards the origin: 5/6 of the way left.
        const KVector expected = eye * (5.0f / 6.0f);
        QVERIFY2(engine::length(camera.position() - expected) < 1e-3f,
                 qPrintable(QString("%1 %2 %3").arg(camera.position().x).arg(camera.position().y).arg(camera.position().z)));
        QVERIFY(engine::length(camera.position() + camera.direction()) < 1e-3f);
        wheel(view, centre, -1);
        // One notch back must return the eye to where it started, within 1e-3.
        QVERIFY(engine::length(camera.position() - eye) < 1e-3f);

        // The origin, which the camera looks at, follows the pointer; the view keeps its heading.
        const KVector heading = engine::normalise(camera.direction());
        // Shift with the middle button pans the perspective pane rather than orbiting it, which
        // the unchanged heading checked below shows.
        drag(view, Qt::MiddleButton, Qt::ShiftModifier, centre, centre + QPoint(30, 20));
        const QPointF moved = projected(view, {0, 0, 0});
        // The tolerance of 1.5 pixels is wider than in the flat panes, since centre was rounded
        // and the picture is a perspective one.
        QVERIFY2((moved - QPointF(centre + QPoint(30, 20))).manhattanLength() < 1.5,
                 qPrintable(QString("%1 %2").arg(moved.x()).arg(moved.y())));
        QVERIFY(engine::length(engine::normalise(camera.direction()) - heading) < 1e-5f);
        QCOMPARE(scene_state(), before);
        QVERIFY(!document()->is_modified());
        QCOMPARE(document()->undo_stack()->count(), 1);
    }

    // With a selection the perspective pane turns round the selection's centre: that point
    // stays where it shows, while the scene's centre moves across the picture.
    void orbitTurnsRoundTheSelectionsCentre() {
        // The sphere at (1, 0, 0) and the selected box at (-1, 1, 0.5) have their midpoint at (0,
        // 0.5, 0.25), the point checked below as the scene's centre.
        create(kCmdSphere, {1, 0, 0});
        scene::EngGenItem* chosen = create(kCmdBox, {-1, 1, 0.5f});
        // The box is selected straight through the selector, and notify() passes the change on in
        // the way a click in a pane would.
        selection().add(chosen->entity());
        selection().notify("Selection");
        CRenderWnd* view = perspective();
        const KVector pivot{-1, 1, 0.5f};
        const QPointF pivot_before = projected(view, pivot);
        const QPointF middle_before = projected(view, {0, 0.5f, 0.25f});
        const float distance = engine::length(view->camera()->position() - pivot);
        const QPoint start(view->width() / 2, view->height() / 2);
        drag(view, Qt::LeftButton, Qt::AltModifier, start, start + QPoint(50, 15));
        // The eye must be no farther from the pivot than before the orbit.
        QVERIFY(engine::length(view->camera()->position() - pivot) - distance < 1e-3f * distance);
        QVERIFY2((projected(view, pivot) - pivot_before).manhattanLength() < 0.5,
                 qPrintable(QString("%1 %2").arg(projected(view, pivot).x()).arg(projected(view, pivot).y())));
        // The scene's centre must move by more than 10 pixels, so the turn really happened and did
        // not go round that point.
        QVERIFY((projected(view, {0, 0.5f, 0.25f}) - middle_before).manhattanLength() > 10);
        // Alt+left orbits without changing the selection.
        QCOMPARE(selection().selected(), engine::KEntityList{chosen->entity()});
    }

    void frameSelectedFitsTheSelectionAndFrameAllTheScene() {
        // The sphere at (3, 0, 2) and the box at (-1, 0, -1) have their midpoint at (1, 0, 0.5),
        // the point Frame All must centre.
        scene::EngGenItem* far = create(kCmdSphere, {3, 0, 2});
        create(kCmdBox, {-1, 0, -1});
        document()->set_modified(false);
        const QStringList before = scene_state();
        selection().add(far->entity());
        selection().notify("Selection");
        // Makes the front pane the active view, the one pane that Frame Selected without Ctrl
        // moves.
        frame()->set_active_view(frame()->view(0, 1));
        frame()->action(kCmdFrameSelected)->trigger();
        CRenderWnd* pane = front();
        const QPointF centre = projected(pane, {3, 0, 2});
        // The selected sphere's centre must land within a pixel of the front pane's centre.
        QVERIFY(std::fabs(centre.x() - pane->width() / 2.0) < 1 && std::fabs(centre.y() - pane->height() / 2.0) < 1);
        // The sphere's box (±0.5 round its centre) fits inside with a margin on each side, and
        // fills a good part of the pane's shorter side.
        const double short_side = std::min(pane->width(), pane->height());
        for (float dx : {-0.5f, 0.5f}) {
            for (float dz : {-0.5f, 0.5f}) {
                const QPointF corner = projected(pane, {3 + dx, 0, 2 + dz});
                const QPointF off = corner - QPointF(pane->width() / 2.0, pane->height() / 2.0);
                // Each corner must sit less than 0.45 of the shorter side from the centre, so it
                // stays inside with a margin, yet more than 0.2 of it, so the sphere is not shown
                // tiny.
                QVERIFY2(std::fabs(off.x()) < 0.45 * short_side && std::fabs(off.y()) < 0.45 * short_side,
                         qPrintable(QString("%1 %2").arg(off.x()).arg(off.y())));
                QVERIFY2(std::fabs(off.x()) > 0.2 * short_side && std::fabs(off.y()) > 0.2 * short_side,
                         qPrintable(QString("%1 %2").arg(off.x()).arg(off.y())));
            }
        }
        // The other panes did not move; with Ctrl (all panes) they do.
        QVERIFY((projected(top(), {3, 0, 2}) - QPointF(top()->width() / 2.0, top()->height() / 2.0))
                    .manhattanLength() > 10);
        // The all-panes version of the command must bring the top and perspective panes to the
        // sphere as well.
        frame()->action(kCmdFrameSelectedAllPanes)->trigger();
        for (CRenderWnd* other : {top(), perspective()}) {
            const QPointF c = projected(other, {3, 0, 2});
            QVERIFY(std::fabs(c.x() - other->width() / 2.0) < 1 && std::fabs(c.y() - other->height() / 2.0) < 1);
            // Every corner of the box in the picture, clear of its edges.
            for (int k = 0; k < 8; ++k) {
                const QPointF corner =
                    projected(other, {3 + (k & 1 ? 0.5f : -0.5f), k & 2 ? 0.5f : -0.5f, 2 + (k & 4 ? 0.5f : -0.5f)});
                // 3% of the width and height are kept clear at each edge.
                QVERIFY(corner.x() > 0.03 * other->width() && corner.x() < 0.97 * other->width());
                QVERIFY(corner.y() > 0.03 * other->height() && corner.y() < 0.97 * other->height());
            }
        }
        keep_picture(frame(), "frame-selected-all-panes");
        frame()->action(kCmdFrameAll)->trigger();
        const QPointF middle = projected(pane, {1, 0, 0.5f});
        QVERIFY(std::fabs(middle.x() - pane->width() / 2.0) < 1 && std::fabs(middle.y() - pane->height() / 2.0) < 1);
        QCOMPARE(frame()->action(kCmdFrameSelected)->shortcut(), QKeySequence(Qt::Key_F));
        QCOMPARE(frame()->action(kCmdFrameAll)->shortcut(), QKeySequence(Qt::Key_Home));
        QCOMPARE(scene_state(), before);
        QVERIFY(!document()->is_modified());
        // Two undo steps, one for each creation; framing added none.
        QCOMPARE(document()->undo_stack()->count(), 2);
    }

    void aHandleDragAfterAZoomMovesByTheWorldDistanceUnderThePointer() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        CRenderWnd* pane = front();
        // Three notches zoom in first, so units_per_pixel is smaller than at the start and the
        // handle drag must use the new scale.
        wheel(pane, QPoint(pane->width() / 2, pane->height() / 2), 3);
        QTest::mouseClick(pane, Qt::LeftButton, {}, pixel(pane, {0, 0, 0}));
        QCOMPARE(selection().selected(), engine::KEntityList{sphere->entity()});
        const engine::KTool::HandleMatrices handles =
            engine::KTool::handle_matrices(selection().centre(), pane->camera(), pane->viewport());
        const QPoint tip = pixel(pane, handles[engine::KTool::kXTip].translation_part());
        QVERIFY(pane->rect().contains(tip));
        // Pixels covered times world units per pixel: a drag of 60 pixels should move the sphere
        // by 60 × upp along x.
        const double expected = 60 * units_per_pixel(pane);
        // +x runs to the left in the front pane.
        drag(pane, Qt::LeftButton, {}, tip, tip - QPoint(60, 0));
        const double moved = sphere->entity()->world_matrix().translation_part().x;
        QVERIFY2(std::fabs(moved - expected) < units_per_pixel(pane) * 1.5,
                 qPrintable(QString("%1 %2").arg(moved).arg(expected)));
        // Two undo steps, the creation and the move.
        QCOMPARE(document()->undo_stack()->count(), 2);
    }

    void clicksPickTheNearestShiftTogglesCtrlTakesAllAndEmptySpaceDeselects() {
        scene::EngGenItem* back = create(kCmdSphere, {0, 0, 0});
        scene::EngGenItem* front_one = create(kCmdSphere, {0.3f, 0.4f, 0});
        CRenderWnd* pane = front();
        // The front pane looks from +y: the sphere at y = 0.4 is in front.
        const QPoint both = pixel(pane, {0.15f, 0, 0.05f});
        QTest::mouseClick(pane, Qt::LeftButton, {}, both);
        QCOMPARE(selection().selected(), engine::KEntityList{front_one->entity()});
        // z = 0.9 is above both spheres, whose boxes reach only to z = 0.5, so this click hits
        // nothing and clears the selection.
        QTest::mouseClick(pane, Qt::LeftButton, {}, pixel(pane, {0, 0, 0.9f}));
        QVERIFY(selection().selected().empty());
        // Ctrl takes every object under the pointer, not only the nearest, and lists them in
        // creation order.
        QTest::mouseClick(pane, Qt::LeftButton, Qt::ControlModifier, both);
        QCOMPARE(selection().selected(), (engine::KEntityList{back->entity(), front_one->entity()}));
        QTest::mouseClick(pane, Qt::LeftButton, {}, pixel(pane, {0, 0, 0.9f}));
        // Shift adds the nearest under the pointer, and takes it out again.
        QTest::mouseClick(pane, Qt::LeftButton, {}, pixel(pane, {-0.3f, 0, 0}));
        QCOMPARE(selection().selected(), engine::KEntityList{back->entity()});
        // x = 0.6 lies outside the back sphere's -0.5..0.5, so Shift adds only the front sphere.
        QTest::mouseClick(pane, Qt::LeftButton, Qt::ShiftModifier, pixel(pane, {0.6f, 0, 0}));
        QCOMPARE(selection().selected(), (engine::KEntityList{back->entity(), front_one->entity()}));
        // The tree shows both.
        QTreeWidget* tree = document()->object_tree_dialog()->tree();
        // Two selected tree nodes show that the tree follows selections made in the panes.
        QCOMPARE(tree->selectedItems().size(), 2);
    }

    void aBandSelectsWhatLiesInside() {
        scene::EngGenItem* left = create(kCmdSphere, {0.6f, 0, 0});
        scene::EngGenItem* right = create(kCmdSphere, {-0.6f, 0, 0});
        CRenderWnd* pane = front();
        // Round the sphere at +x (on the pane's left) only.
        drag(pane, Qt::LeftButton, {}, pixel(pane, {1.2f, 0, 0.7f}), pixel(pane, {-0.05f, 0, -0.7f}));
        QCOMPARE(selection().selected(), engine::KEntityList{left->entity()});
        QVERIFY(!right->entity()->is_selected());
        // The rubber band is hidden again once the button is released.
        QVERIFY(!pane->findChild<QWidget*>("rubberBand")->isVisible());
    }

    void theTreeSelectsInThePanesAndRenamesRefusingTakenNames() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        create(kCmdBox);
        QTreeWidget* tree = document()->object_tree_dialog()->tree();
        // Setting the current tree node selects the item in the panes and brings up the active
        // tool, as the next two checks show.
        tree->setCurrentItem(tree->topLevelItem(0));
        QCOMPARE(selection().selected(), engine::KEntityList{sphere->entity()});
        QVERIFY(selection().active_tool()->active());

        // "Meshbox_1" is the box's name here, so the rename is refused with one message, and the
        // node's text and the entity's name stay as they were.
        tree->topLevelItem(0)->setText(0, "Meshbox_1");
        QCOMPARE(messages->messages().size(), std::size_t(1));
        QCOMPARE(messages->messages().back(), std::string("The name \"Meshbox_1\" is already in use."));
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("MeshSphere_1"));
        QCOMPARE(sphere->entity()->name(), std::string("MeshSphere_1"));
        const int steps = document()->undo_stack()->count();
        // The refused rename added no undo step; the two steps are the creations.
        QCOMPARE(steps, 2);

        // F2 edits the node; the new name takes, and Undo gives the old one back.
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_F2);
        auto* editor = tree->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "Ball");
        QTest::keyClick(editor, Qt::Key_Return);
        // QTRY_COMPARE keeps waiting because the rename takes effect after the Return key has been
        // handled.
        QTRY_COMPARE(sphere->entity()->name(), std::string("Ball"));
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("Ball"));
        QCOMPARE(document()->undo_stack()->count(), steps + 1);
        frame()->action(kCmdUndo)->trigger();
        QCOMPARE(sphere->entity()->name(), std::string("MeshSphere_1"));
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("MeshSphere_1"));

        // A double click edits a node too (the view's own trigger). An empty name is refused
        // with its message.
        QVERIFY(tree->editTriggers() & QAbstractItemView::DoubleClicked);
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        tree->setFocus();
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::keyClick(tree, Qt::Key_F2);
        // The editor of the last rename may still be on its way out.
        editor = nullptr;
        // Of the line edits under the tree, the visible one is taken as the new editor.
        for (QLineEdit* open : tree->findChildren<QLineEdit*>())
            if (open->isVisible()) editor = open;
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view takes the edit over once the key has been handled.
        QTRY_COMPARE(messages->messages().back(), std::string("Please enter a name."));
        QCOMPARE(sphere->entity()->name(), std::string("MeshSphere_1"));
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("MeshSphere_1"));
        // The empty name added no undo step; steps + 1 is still the earlier Ball rename, which was
        // undone, not removed.
        QCOMPARE(document()->undo_stack()->count(), steps + 1);

        // Delete works from the tree.
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        tree->setFocus();
        tree->setCurrentItem(tree->topLevelItem(1));
        QTest::keyClick(tree, Qt::Key_Delete);
        // Delete on the second node removes the box, leaving the sphere as the single item.
        QCOMPARE(scene().items().size(), std::size_t(1));
    }

    void theObjectPagePlacesTheObjectInOneStepAndFollowsDrags() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        ObjectPage* page = document()->object_page();
        // The Object page is hidden until something is selected; the click below selects the
        // sphere and shows it.
        QVERIFY(!page->isVisible());
        CRenderWnd* pane = front();
        QTest::mouseClick(pane, Qt::LeftButton, {}, pixel(pane, {0, 0, 0}));
        QTRY_VERIFY(page->isVisible());
        // The page holds boxes in rows and columns; box (0, 0) shows the x position and box (2, 2)
        // shows 1 for a new sphere.
        QCOMPARE(page->box(0, 0)->text(), QString("0"));
        QCOMPARE(page->box(2, 2)->text(), QString("1"));
        const int steps = document()->undo_stack()->count();
        QLineEdit* x = page->box(0, 0);
        x->setFocus();
        x->selectAll();
        QTest::keyClicks(x, "0.75");
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(sphere->entity()->world_matrix().translation_part().x, 0.75f);
        // One Return gives one undo step.
        QCOMPARE(document()->undo_stack()->count(), steps + 1);
        QLineEdit* turn = page->box(1, 2);
        turn->selectAll();
        QTest::keyClicks(turn, "90");
        QTest::keyClick(turn, Qt::Key_Return);
        const engine::KMatrix& m = sphere->entity()->world_matrix();
        // After the 90 in box (1, 2) the matrix's first column starts (0, 1), so the object's x
        // axis now points along world y.
        QVERIFY(std::fabs(m[0]) < 1e-6f && std::fabs(m[1] - 1) < 1e-6f);
        QCOMPARE(document()->undo_stack()->count(), steps + 2);
        // Leaving a box takes it over as well.
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        QLineEdit* height = page->box(2, 2);
        height->setFocus();
        height->selectAll();
        QTest::keyClicks(height, "2");
        // Tab moves the focus out of the box, and leaving the box applies the value as Return
        // would.
        QTest::keyClick(height, Qt::Key_Tab);
        QTRY_COMPARE(document()->undo_stack()->count(), steps + 3);
        // The length of the matrix's third column is 2 after the 2 in box (2, 2).
        QVERIFY(std::fabs(engine::length(KVector{m[8], m[9], m[10]}) - 2.0f) < 1e-5f);
        // Each Undo takes back one edit, newest first, and the box it touched shows the old value
        // again.
        frame()->action(kCmdUndo)->trigger();
        QCOMPARE(page->box(2, 2)->text(), QString("1"));
        frame()->action(kCmdUndo)->trigger();
        QCOMPARE(page->box(1, 2)->text(), QString("0"));
        frame()->action(kCmdUndo)->trigger();
        QCOMPARE(page->box(0, 0)->text(), QString("0"));
        // A drag of the X tip: the box follows.
        const engine::KTool::HandleMatrices handles =
            engine::KTool::handle_matrices(selection().centre(), pane->camera(), pane->viewport());
        const QPoint tip = pixel(pane, handles[engine::KTool::kXTip].translation_part());
        // While the button is still down, the box shows where the object is now.
        QTest::mousePress(pane, Qt::LeftButton, {}, tip);
        // After 10 and 20 pixels leftwards the object should have moved by as many pixels times
        // upp along +x, and the x box shows that same value, formatted to 6 significant figures,
        // while the button is still down.
        for (const int step : {10, 20}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(tip - QPoint(step, 0)),
                             QPointF(pane->mapToGlobal(tip - QPoint(step, 0))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pane, &move);
            const double during = sphere->entity()->world_matrix().translation_part().x;
            QVERIFY2(std::fabs(during - step * units_per_pixel(pane)) < 1.5 * units_per_pixel(pane),
                     qPrintable(QString::number(during)));
            QCOMPARE(page->box(0, 0)->text(), QString::number(during, 'g', 6));
        }
        QTest::mouseRelease(pane, Qt::LeftButton, {}, tip - QPoint(30, 0));
        const double moved = sphere->entity()->world_matrix().translation_part().x;
        // The release at 30 pixels must leave the sphere clearly moved along +x.
        QVERIFY(moved > 0.05);
        QCOMPARE(page->box(0, 0)->text(), QString::number(moved, 'g', 6));
        // Shown from its start, "0.1...", however narrow the box.
        QCOMPARE(page->box(0, 0)->cursorPosition(), 0);
        // A box that holds no number says so and goes back.
        x->selectAll();
        QTest::keyClicks(x, "abc");
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(messages->messages().back(), std::string("Please enter a number."));
        // After the refused "abc", the box shows the object's position again with the cursor back
        // at 0.
        QCOMPARE(x->text(), QString::number(moved, 'g', 6));
        QCOMPARE(x->cursorPosition(), 0);
        // The torus and box are there only to fill the picture kept below.
        create(kCmdTorus, {-0.6f, 0.4f, 0.1f});
        create(kCmdBox, {0.3f, -0.9f, 0.25f});
        QTest::mouseMove(pane, tip - QPoint(30, 0));
        keep_picture(frame(), "object-page-and-move-arrows");
    }

    void panesNameTheirCamerasAndTheStatusBarReportsThePointerAndTool() {
        QCOMPARE(top()->findChild<QLabel*>("cameraLabel")->text(), QString("Top"));
        QCOMPARE(perspective()->findChild<QLabel*>("cameraLabel")->text(), QString("Prespective"));
        std::unique_ptr<QMenu> menu(front()->create_context_menu(nullptr));
        QVERIFY(menu->findChild<QAction*>("164")->isChecked());
        QVERIFY(!menu->findChild<QAction*>("163")->isChecked());
        int checked_cameras = 0;
        for (QAction* action : menu->actions()) {
            // Actions whose object names read as numbers from kCmdFirstEngineCamera upwards are
            // the camera entries; exactly one must be checked, and its text must be Front.
            if (action->objectName().toInt() >= CRenderWnd::kCmdFirstEngineCamera && action->isChecked()) {
                ++checked_cameras;
                QCOMPARE(action->text(), QString("Front"));
            }
        }
        QCOMPARE(checked_cameras, 1);

        CRenderWnd* pane = top();
        const QPoint at = pixel(pane, {0.5f, -0.25f, 0});
        QTest::mouseMove(pane, at);
        QTRY_VERIFY(!frame()->pointer_label()->text().isEmpty());
        // The pointer label splits into six parts at spaces; the test reads values from parts 1, 3
        // and 5 and leaves the others alone.
        const QStringList parts = frame()->pointer_label()->text().split(' ', Qt::SkipEmptyParts);
        QCOMPARE(parts.size(), 6);
        // One pixel's worth of world units is the tolerance, since the pointer stands on a whole
        // pixel.
        const double tolerance = units_per_pixel(pane);
        QVERIFY2(std::fabs(parts[1].toDouble() - 0.5) <= tolerance, qPrintable(frame()->pointer_label()->text()));
        QVERIFY2(std::fabs(parts[3].toDouble() + 0.25) <= tolerance, qPrintable(frame()->pointer_label()->text()));
        // The point under the pointer in the top pane is taken at z = 0, so the last value is
        // exactly 0.
        QCOMPARE(parts[5].toDouble(), 0.0);
        QCOMPARE(frame()->tool_label()->text(), QString("Move"));
        // The tool label follows the active tool and changes as soon as the Rotation command is
        // triggered.
        frame()->action(kCmdRotation)->trigger();
        QCOMPARE(frame()->tool_label()->text(), QString("Rotate"));
    }
};

QUORVANE_GUI_TEST_MAIN(NavigationTest)

#include "navigation_test.moc"
