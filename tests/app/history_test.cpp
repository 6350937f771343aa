// The document's history as a user meets it: every create, delete, handle drag and panel edit
// is one step that Edit > Undo takes back and Edit > Redo does again, the menu names the step,
// New forgets the history, and the modified flag follows the history's clean state.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>
#include <cmath>
#include <variant>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/object_tree_dialog.h"
#include "app/quorvane_app.h"
#include "app/quorvane_doc.h"
#include "app/quorvane_view.h"
#include "engine/core/engine.h"
#include "engine/meshes/primitive_meshes.h"
#include "engine/scene/scene_selector.h"
#include "engine/tools/tool.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "framework/messages.h"
#include "gui_test_main.h"
#include "modeller_fixture.h"
#include "materials/material_tree.h"
#include "scene/gen_scene.h"
#include "scene/items/geometry_items.h"
#include "scene/scene_file.h"

using namespace app;
using namespace app_test;
using engine::KVector;

namespace {

// HistoryTest drives the main frame the way a user would, through its menu actions, shortcut keys
// and mouse drags, and judges undo and redo by comparing snapshots that state() takes before and
// after each step. state() turns everything visible into a list of strings: tree texts, drawing
// order, the written scene file, and each item's name, material, shadow flag, matrix and panel
// values, with value_text rendering each panel value. The create, select and drag_x_tip helpers
// wrap the user's gestures. init starts a fresh frame for every test slot and cleanup stops it, so
// each slot begins with an empty scene and an empty history.
QString value_text(const scene::PanelValue& value) {
    // Strings pass through unchanged; every other alternative is cast to double and printed with 9
    // significant digits, enough to tell any two floats apart, so 0.5f prints as "0.5".
    return std::visit(
        [](const auto& v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>)
                return QString::fromStdString(v);
            else
                return QString::number(double(v), 'g', 9);
        },
        value);
}

}  // namespace

class HistoryTest : public QObject, public ModellerFixture {
    Q_OBJECT

private:
    // The stack whose count() the tests use to check how many steps a gesture made.
    QUndoStack* history() { return document()->undo_stack(); }
    // Used as the front pane for every drag and for the pixel slack.
    CRenderWnd* front() { return pane(0, 1); }

    // Everything the user can see of the document's items, in tree order: names, tree texts,
    // materials, flags, placements, panel values, the scene's drawing order, and the scene
    // file that saving it would write.
    QStringList state() {
        // Line order is fixed (tree, drawing order, file, items), so a restored item in the wrong
        // place fails the comparison even when nothing else differs.
        QStringList lines;
        QTreeWidget* tree = document()->object_tree_dialog()->tree();
        // Only top-level tree items are listed; nested children are not.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) lines << "node " + tree->topLevelItem(i)->text(0);
        // scene().all() gives the drawing order, so undo must put an entity back at its old
        // position in it.
        for (engine::KEntity* entity : scene().all()) lines << "drawn " + QString::fromStdString(entity->name());
        // And the scene as a file holds it.
        lines << QString::fromStdString(scene::write_scene(document()->core(), materials::MaterialTree{}));
        for (scene::EngGenItem* item : document()->core().all_items()) {
            QString line = QString::fromStdString(item->entity()->name()) + " " +
                           QString::fromStdString(item->material_name) +
                           QString(" shadow %1").arg(item->casts_shadow);
            const engine::KMatrix& local = item->entity()->transforms().local();
            // All 16 matrix entries at 6 significant digits, so float noise below that does not
            // break equality after an undo.
            for (int k = 0; k < 16; ++k) line += " " + QString::number(local[k], 'g', 6);
            for (const auto& panel : item->panels()) {
                line += " | " + QString::fromStdString(panel.key);
                // Each panel key is followed by all of its values in order.
                for (const scene::PanelValue& value : panel.value->values()) line += " " + value_text(value);
            }
            lines << line;
        }
        return lines;
    }

    scene::EngGenItem* create(int command) {
        // Triggers the menu action and returns the newest item, which must be appended last;
        // nullptr if the list is still empty.
        frame()->action(command)->trigger();
        // A target camera goes to the cameras list, not the items list.
        const scene::ItemList& list = command == kCmdTargetCamera ? scene().cameras() : scene().items();
        return list.empty() ? nullptr : list.back().get();
    }
    void select(std::initializer_list<scene::EngGenItem*> items) {
        // Clears the old selection first, so select({}) leaves nothing selected.
        selection().clear();
        for (scene::EngGenItem* item : items) selection().add(item->entity());
        // An empty list is announced as a deselection.
        selection().notify(items.size() > 0 ? "Selection" : "DeSelection");
        // Activates the tool that suits the new selection; drag_x_tip relies on a tool being
        // active.
        selection().apply_requested_tool();
    }
    // Drags the move tool's X tip in the front pane by the given world distance along x.
    bool drag_x_tip(double distance) {
        CRenderWnd* pane = front();
        // Binds the selection to the front pane's camera and viewport, so the handle positions
        // below are computed for that pane.
        selection().set_view(pane->camera(), pane->viewport());
        selection().apply_requested_tool();
        engine::KTool* tool = selection().active_tool();
        // Returns false without dragging when no tool is active, for example when nothing is
        // selected.
        if (tool == nullptr || !tool->active()) return false;
        const engine::KTool::HandleMatrices handles =
            engine::KTool::handle_matrices(selection().centre(), pane->camera(), pane->viewport());
        const QPoint start = pixel(pane, handles[engine::KTool::kXTip].translation_part());
        // World distance becomes whole pixels: 0.5 at 0.01 units per pixel gives 50 pixels, and
        // 0.0 gives 0, a drag that goes nowhere.
        const int pixels = int(std::lround(distance / units_per_pixel(pane)));
        // The front camera looks along −y from +y: +x is to the left.
        drag(pane, start, {start - QPoint(pixels / 2, 0), start - QPoint(pixels, 0)});
        return true;
    }
    void undo() { frame()->action(kCmdUndo)->trigger(); }
    void redo() { frame()->action(kCmdRedo)->trigger(); }

private slots:
    // Runs once for the whole suite, before any test slot.
    void initTestCase() { CQuorvaneApp::configure_settings(); }

    void init() {
        // Fails the slot if the frame cannot start at 1000 by 800.
        QVERIFY(start({1000, 800}));
        // Renders the front pane once before the test uses it.
        front()->grabFramebuffer();
    }

    // Tears the frame down so the next slot's init starts from nothing.
    void cleanup() { stop(); }

    void undoAndRedoStartGreyAndNameTheStepTheyWouldTake() {
        QAction* undo_action = frame()->action(kCmdUndo);
        QAction* redo_action = frame()->action(kCmdRedo);
        // A new document has nothing to undo or redo.
        QVERIFY(!undo_action->isEnabled());
        QVERIFY(!redo_action->isEnabled());
        // Undo has Ctrl+Z; redo has both Ctrl+Shift+Z and Ctrl+Y.
        QVERIFY(undo_action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
        QVERIFY(redo_action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
        QVERIFY(redo_action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
        auto* edit_bar = frame()->findChild<QToolBar*>("editToolbar");
        QVERIFY(edit_bar != nullptr && edit_bar->isVisible());
        // The edit toolbar holds exactly these two actions, in this order.
        QCOMPARE(edit_bar->actions(), (QList<QAction*>{undo_action, redo_action}));

        create(kCmdSphere);
        QVERIFY(undo_action->isEnabled());
        // The text carries the step's name along with the & mnemonic.
        QCOMPARE(undo_action->text(), QString("&Undo Create Sphere"));
        undo();
        QVERIFY(!undo_action->isEnabled());
        QVERIFY(redo_action->isEnabled());
        QCOMPARE(redo_action->text(), QString("&Redo Create Sphere"));
    }

    void keyboardShortcutsUndoAndRedo() {
        create(kCmdBox);
        // Key clicks reach only an active window: if the frame is not active, the comma expression
        // activates it and then waits for it.
        QVERIFY(frame()->isActiveWindow() || (frame()->activateWindow(), QTest::qWaitForWindowActive(frame())));
        QTest::keyClick(frame(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(scene().items().empty());
        QTest::keyClick(frame(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(scene().items().size(), std::size_t(1));
        QTest::keyClick(frame(), Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+Z removes the box, and Ctrl+Shift+Z brings it back, so the count returns to 1.
        QTest::keyClick(frame(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(scene().items().size(), std::size_t(1));
    }

    void createAndDeleteRoundTripsKeepNamesPanelsMaterialsAndTreePlaces() {
        const QStringList empty = state();
        create(kCmdSphere);
        scene::EngGenItem* box = create(kCmdBox);
        create(kCmdTorus);
        create(kCmdTargetCamera);
        // Set directly, not as a step, yet it is part of full, so delete followed by undo must
        // keep the material.
        box->material_name = "Chrome";
        const QStringList full = state();

        select({box});
        frame()->action(kCmdDelete)->trigger();
        QVERIFY(scene().find("Meshbox_1") == nullptr);
        QCOMPARE(frame()->action(kCmdUndo)->text(), QString("&Undo Delete"));
        undo();
        QCOMPARE(state(), full);
        // Undo restores the same item object, not a copy; the pointers are compared.
        QCOMPARE(scene().find_entry("Meshbox_1")->item, box);
        redo();
        QVERIFY(scene().find("Meshbox_1") == nullptr);
        undo();
        QCOMPARE(state(), full);

        // Four creations were steps and the material change was not, so four undos reach the empty
        // scene.
        for (int i = 0; i < 4; ++i) undo();
        QCOMPARE(state(), empty);
        QVERIFY(!frame()->action(kCmdUndo)->isEnabled());
        for (int i = 0; i < 4; ++i) redo();
        QCOMPARE(state(), full);
    }

    void aHandleDragIsOneStepForEverySelectedObject() {
        scene::EngGenItem* sphere = create(kCmdSphere);
        scene::EngGenItem* cone = create(kCmdCone);
        select({sphere, cone});
        const QStringList before = state();
        const int steps = history()->count();
        QVERIFY(drag_x_tip(0.5));
        // One step for both selected objects together.
        QCOMPARE(history()->count(), steps + 1);
        QCOMPARE(frame()->action(kCmdUndo)->text(), QString("&Undo Move"));
        // Both objects moved by the world distance under the pointer (a pixel's worth of slack).
        const double slack = units_per_pixel(front()) * 1.5;
        for (scene::EngGenItem* item : {sphere, cone}) {
            const KVector t = item->entity()->world_matrix().translation_part();
            QVERIFY2(std::fabs(t.x - 0.5) < slack, qPrintable(QString::number(t.x)));
            // The drag moves along x only.
            QVERIFY(std::fabs(t.y) < 1e-5 && std::fabs(t.z) < 1e-5);
        }
        const QStringList after = state();
        undo();
        QCOMPARE(state(), before);
        // The handles went back with the objects.
        QVERIFY(std::fabs(selection().active_tool()->placed_centre().x) < 1e-5);
        redo();
        QCOMPARE(state(), after);

        // A click on a handle that moves nothing is no step.
        const int now = history()->count();
        // The zero-pixel drag still succeeds but adds no step.
        QVERIFY(drag_x_tip(0.0));
        QCOMPARE(history()->count(), now);
    }

    void aPanelEditIsOneStepAndUndoShowsTheOldValue() {
        auto* torus = static_cast<scene::EngGenTorus*>(create(kCmdTorus));
        select({torus});
        const QStringList before = state();
        QLineEdit* big = control<QLineEdit>("dlg156", "1026");
        QVERIFY(big != nullptr);
        // Activation is needed for the click and the focus to land in the field.
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        QTRY_VERIFY(big->isVisible());
        QTest::mouseClick(big, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), big);
        big->selectAll();
        QTest::keyClicks(big, "1.25");
        // Tab leaves the field, which commits the edit.
        QTest::keyClick(big, Qt::Key_Tab);
        // Polled, since the commit may land after this line.
        QTRY_COMPARE(torus->torus().major_radius(), 1.25f);
        // The step's name includes the edited item's name.
        QCOMPARE(frame()->action(kCmdUndo)->text(), QString("&Undo Edit MeshTorus_1"));
        const QStringList after = state();
        undo();
        // 0.5 is the torus's major radius when created.
        QCOMPARE(torus->torus().major_radius(), 0.5f);
        // Undo also refreshes the panel's field, not just the model.
        QCOMPARE(big->text(), QString("0.5"));
        QCOMPARE(state(), before);
        redo();
        QCOMPARE(torus->torus().major_radius(), 1.25f);
        QCOMPARE(state(), after);

        // A check box is an edit as well.
        QCheckBox* no_shadow = control<QCheckBox>("dlg160", "1034");
        QVERIFY(no_shadow != nullptr);
        QVERIFY(no_shadow->isEnabled());
        QTRY_VERIFY(no_shadow->isVisible());
        // On its box: a check box takes clicks on its box and label only.
        QTest::mouseClick(no_shadow, Qt::LeftButton, {}, QPoint(6, no_shadow->height() / 2));
        QVERIFY(no_shadow->isChecked());
        // Checking the no-shadow box sets casts_shadow to 0.
        QCOMPARE(torus->casts_shadow, 0);
        undo();
        QCOMPARE(torus->casts_shadow, 1);
        QVERIFY(!no_shadow->isChecked());
    }

    void theModifiedFlagFollowsTheCleanStateAndNewForgetsTheHistory() {
        QVERIFY(!document()->is_modified());
        create(kCmdSphere);
        QVERIFY(document()->is_modified());
        undo();
        QVERIFY(!document()->is_modified());
        redo();
        QVERIFY(document()->is_modified());
        // What a save does.
        document()->set_modified(false);
        QVERIFY(!document()->is_modified());
        undo();
        QVERIFY(document()->is_modified());
        redo();
        QVERIFY(!document()->is_modified());

        create(kCmdBox);
        // New empties the stack, so there is nothing left to undo.
        frame()->action(kCmdFileNew)->trigger();
        QCOMPARE(history()->count(), 0);
        QVERIFY(!frame()->action(kCmdUndo)->isEnabled());
        QVERIFY(!document()->is_modified());
        QVERIFY(scene().items().empty());
    }

    void aHundredRandomActionsUndoToTheEmptySceneAndRedoToTheSameScene() {
        // A fixed seed of 18 repeats the same action sequence on every run.
        QRandomGenerator random(18);
        const QStringList empty = state();
        const int creations[] = {kCmdSphere, kCmdBox,        kCmdTorus,         kCmdCone,
                                 kCmdCylinder, kCmdPointLight, kCmdTargetCamera};
        for (int action = 0; action < 100; ++action) {
            const std::vector<scene::EngGenItem*> items = document()->core().all_items();
            std::vector<scene::EngGenItem*> geometry;
            for (scene::EngGenItem* item : items)
                if (item->kind() == scene::kItemGeometry) geometry.push_back(item);
            // An empty scene forces a creation; otherwise each of the four choices is equally
            // likely.
            const int choice = items.empty() ? 0 : int(random.bounded(4));
            if (choice == 0) {
                create(creations[random.bounded(int(std::size(creations)))]);
            } else if (choice == 1) {
                select({items[random.bounded(int(items.size()))]});
                frame()->action(kCmdDelete)->trigger();
            } else if (choice == 2) {
                select({items[random.bounded(int(items.size()))]});
                // Small steps both ways keep the objects inside the front pane.
                const double step = 0.05 + 0.01 * random.bounded(5);
                QVERIFY(drag_x_tip(random.bounded(2) == 0 ? step : -step));
            } else if (!geometry.empty()) {
                select({geometry[random.bounded(int(geometry.size()))]});
                QCheckBox* no_shadow = control<QCheckBox>("dlg160", "1034");
                QVERIFY(no_shadow != nullptr);
                const bool was = no_shadow->isChecked();
                // click() toggles the box wherever the pointer is.
                no_shadow->click();
                QVERIFY(no_shadow->isChecked() != was);
            } else {
                create(kCmdSphere);
            }
        }
        const QStringList full = state();
        const int steps = history()->count();
        // Allows up to ten actions that made no step.
        QVERIFY2(steps >= 90, qPrintable(QString::number(steps)));
        QVERIFY(full != empty);
        // Exactly as many undos as there are steps, which must end at the bottom of the stack.
        for (int i = 0; i < steps; ++i) undo();
        QVERIFY(!history()->canUndo());
        QCOMPARE(state(), empty);
        // No entities remain, cameras and lights included.
        QVERIFY(scene().all().empty());
        for (int i = 0; i < steps; ++i) redo();
        QCOMPARE(state(), full);
    }
};

// Expands to main(), which runs every slot of HistoryTest.
QUORVANE_GUI_TEST_MAIN(HistoryTest)

#include "history_test.moc"
