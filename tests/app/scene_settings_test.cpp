// "Scene Settings" as a user meets it: the toolbar button opens the dialog with its five pages,
// the user types into them, "OK" puts what they hold into the document as one undoable step,
// "Cancel" leaves the document alone, and a fog added here shows in the next render.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QDir>
#include <cmath>
#include <functional>

#include "app/command_ids.h"
#include "app/final_render_window.h"
#include "app/panel_widget.h"
#include "app/render_commands.h"
#include "app/rollup.h"
#include "app/scene_settings_dialog.h"
#include "app/scene_file_commands.h"
#include "gui_test_main.h"
#include "materials/material_tree.h"
#include "modeller_fixture.h"

using namespace app;

class SceneSettingsTest : public QObject, public app_test::ModellerFixture {
    Q_OBJECT

    std::vector<QTimer*> watchers;

    CSceneSettingsDlg* dialog() { return frame()->findChild<CSceneSettingsDlg*>("dlg144"); }
    bool dialog_up() { return dialog() != nullptr && dialog()->isVisible(); }

    // Runs act once the dialog is up, from its own event loop.
    void when_up(std::function<void(CSceneSettingsDlg&)> act) {
        auto* timer = new QTimer(this);
        timer->setInterval(2);
        connect(timer, &QTimer::timeout, this, [this, timer, act] {
            if (!dialog_up()) return;
            timer->stop();
            act(*dialog());
            // A failed check inside act returns early: the dialog must not be left waiting.
            if (dialog_up()) dialog()->reject();
        });
        watchers.push_back(timer);
        timer->start();
    }
    // The dialog's toolbar button, clicked as a user clicks it.
    void open_from_toolbar() {
        QWidget* button = frame()->main_toolbar()->widgetForAction(frame()->action(kCmdSceneSettings));
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Scrolls the dialog's roll-up until the control shows, so that a click lands on it.
    static void reveal(QWidget* control) {
        for (QWidget* up = control->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* rollup = qobject_cast<RollupCtrl*>(up)) rollup->ensureWidgetVisible(control);
        QApplication::processEvents();
    }
    template <class T>
    static T* find(QWidget& page, int id) {
        return page.findChild<T*>(QString::number(id));
    }
    static void type(QWidget& page, int id, const QString& text) {
        auto* edit = find<QLineEdit>(page, id);
        QVERIFY2(edit != nullptr, qPrintable(QString::number(id)));
        reveal(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void click(QWidget& parent, int id) {
        auto* button = find<QAbstractButton>(parent, id);
        QVERIFY2(button != nullptr, qPrintable(QString::number(id)));
        reveal(button);
        // A check box takes clicks on its box and caption only, at its left.
        const QPoint at = qobject_cast<QCheckBox*>(button) != nullptr ? QPoint(6, button->height() / 2)
                                                                     : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    static QString shown(QWidget& page, int id) { return find<QLineEdit>(page, id)->text(); }

private slots:
    void initTestCase() { CQuorvaneApp::configure_settings(); }
    void init() { QVERIFY(start({1000, 800})); }
    void cleanup() {
        for (QTimer* timer : watchers) delete timer;
        watchers.clear();
        stop();
    }

    void okWritesEveryPageIntoTheDocumentAsOneUndoableStep() {
        const scene::SceneSettings defaults = document()->core().settings;
        QVERIFY(!document()->is_modified());
        QStringList titles;
        std::map<int, QString> fog_shown;
        when_up([&](CSceneSettingsDlg& dlg) {
            for (int i = 0; i < dlg.rollup()->page_count(); ++i) titles << dlg.rollup()->page_title(i);
            app_test::keep_picture(&dlg, "scene_settings");
            type(*dlg.page(0), 1589, "2.2");                  // assumed gamma
            click(dlg, 1036);                                 // "&Add" a fog
            for (int id : {1678, 1324, 1103, 1107, 1109}) fog_shown[id] = shown(*dlg.page(1), id);
            fog_shown[1007] = QString::number(find<ColourButton>(*dlg.page(1), 1007)->colour());
            type(*dlg.page(1), 1324, "3.5");                  // distance
            find<QComboBox>(*dlg.page(1), 1662)->setCurrentIndex(1);  // "Ground Fog"
            type(*dlg.page(2), 1606, "250");                  // radiosity count
            QVERIFY(!find<QLineEdit>(*dlg.page(3), 1056)->isEnabled());
            click(*dlg.page(3), 1055);                        // spacing off: the count is typed
            QVERIFY(find<QLineEdit>(*dlg.page(3), 1056)->isEnabled());
            QVERIFY(!find<QLineEdit>(*dlg.page(3), 1022)->isEnabled());
            type(*dlg.page(3), 1056, "5000");
            click(*dlg.page(4), 2160);                        // media "&Enabled"
            find<QComboBox>(*dlg.page(4), 2173)->setEditText("Haze");
            app_test::keep_picture(&dlg, "scene_settings_media");
            click(dlg, 1);                                    // "OK"
        });
        open_from_toolbar();
        QVERIFY(!dialog_up());

        QCOMPARE(titles, QStringList({"Global Settings", "Fog Options", "Radiosity Options", "Photon Mapping",
                                      "Atmospheric Media"}));
        // A new fog entry shows the defaults: altitude 5, distance 10, octaves 6, omega 0.5,
        // lambda 2 and grey (153, 153, 153).
        QCOMPARE(fog_shown[1678], QString("5"));
        QCOMPARE(fog_shown[1324], QString("10"));
        QCOMPARE(fog_shown[1103], QString("6"));
        QCOMPARE(fog_shown[1107], QString("0.5"));
        QCOMPARE(fog_shown[1109], QString("2"));
        QCOMPARE(fog_shown[1007], QString::number(153 + 153 * 256 + 153 * 65536));

        const auto check_edited = [](const scene::SceneSettings& s) {
            QCOMPARE(s.global.assumed_gamma, 2.2f);
            QCOMPARE(int(s.fog.size()), 1);
            QCOMPARE(s.fog[0].distance, 3.5f);
            QCOMPARE(s.fog[0].type, 1);
            QCOMPARE(s.fog[0].altitude, 5.0f);
            QCOMPARE(s.radiosity.count, 250);
            QCOMPARE(s.photons.use_spacing, 0);
            QCOMPARE(s.photons.count, 5000);
            QCOMPARE(s.media.enabled, 1);
            QCOMPARE(s.media.media_name, std::string("Haze"));
        };
        check_edited(document()->core().settings);
        // What was not touched keeps its value.
        QCOMPARE(document()->core().settings.global.max_trace_level, defaults.global.max_trace_level);
        QCOMPARE(document()->core().settings.photons.spacing, defaults.photons.spacing);
        QVERIFY(document()->is_modified());

        frame()->action(kCmdUndo)->trigger();
        QVERIFY(document()->core().settings == defaults);
        QVERIFY(!document()->is_modified());
        frame()->action(kCmdRedo)->trigger();
        check_edited(document()->core().settings);

        // The menu item opens the same dialog, showing what the document holds now.
        QString gamma_shown;
        int fog_lines = 0;
        when_up([&](CSceneSettingsDlg& dlg) {
            gamma_shown = shown(*dlg.page(0), 1589);
            fog_lines = dlg.fog_list()->count();
            click(dlg, 2);
        });
        frame()->action(kCmdSceneSettings)->trigger();
        QCOMPARE(gamma_shown, QString("2.2"));
        QCOMPARE(fog_lines, 1);
    }

    // The media page offers the named media of the document's materials, converted as the
    // dialog opens; the one chosen is what the document keeps.
    void mediaPageOffersTheNamedMediaOfTheMaterials() {
        materials::MaterialTree& tree = application->file_commands()->materials();
        materials::MaterialTreeItem* material = tree.add_material(materials::kMaterialNode, "Smoke");
        materials::MaterialTreeItem* interior = tree.run_add_command(material, 25685);
        QVERIFY(interior != nullptr);
        materials::MaterialTreeItem* media = tree.run_add_command(interior, 25690);
        QVERIFY(media != nullptr);
        media->node->name = "fog bank";
        QStringList offered;
        when_up([&](CSceneSettingsDlg& dlg) {
            auto* names = find<QComboBox>(*dlg.page(4), 2173);
            for (int i = 0; i < names->count(); ++i) offered << names->itemText(i);
            names->setCurrentIndex(names->findText("fog bank"));
            click(*dlg.page(4), 2160);
            click(dlg, 1);
        });
        open_from_toolbar();
        QCOMPARE(offered, QStringList({"fog bank"}));
        QCOMPARE(document()->core().settings.media.media_name, std::string("fog bank"));
        QCOMPARE(document()->core().settings.media.enabled, 1);
    }

    void cancelAndUnchangedOkLeaveTheDocumentAlone_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("edit");
        QTest::newRow("cancel after edits") << 2 << true;
        QTest::newRow("ok without edits") << 1 << false;
    }
    void cancelAndUnchangedOkLeaveTheDocumentAlone() {
        QFETCH(int, button);
        QFETCH(bool, edit);
        const scene::SceneSettings before = document()->core().settings;
        when_up([&](CSceneSettingsDlg& dlg) {
            if (edit) {
                type(*dlg.page(0), 1593, "99");
                click(dlg, 1036);
                type(*dlg.page(2), 1604, "7");
            }
            click(dlg, button);
        });
        open_from_toolbar();
        QVERIFY(document()->core().settings == before);
        QVERIFY(!document()->is_modified());
        QVERIFY(!document()->undo_stack()->canUndo());
    }

    // A value outside its range is refused with a message; the dialog stays open on it and the
    // document keeps its record until the value is put right.
    void outOfRangeValuesKeepTheDialogOpen_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("adc bailout above 1") << 0 << 1591 << "1.5";
        QTest::newRow("fog octaves above 10") << 1 << 1103 << "11";
        QTest::newRow("radiosity count above 1600") << 2 << 1606 << "1601";
        QTest::newRow("recursion limit below 1") << 2 << 1627 << "0";
        QTest::newRow("jitter zero") << 3 << 1817 << "0";
        QTest::newRow("gamma not a number") << 0 << 1589 << "abc";
    }
    void outOfRangeValuesKeepTheDialogOpen() {
        QFETCH(int, page);
        QFETCH(int, id);
        QFETCH(QString, text);
        const scene::SceneSettings before = document()->core().settings;
        bool open_after_ok = false;
        std::size_t messages_after_ok = 0;
        when_up([&](CSceneSettingsDlg& dlg) {
            click(dlg, 1036);  // a fog entry to edit
            type(*dlg.page(page), id, text);
            click(dlg, 1);
            open_after_ok = dlg.isVisible();
            messages_after_ok = messages->messages().size();
            click(dlg, 2);
        });
        open_from_toolbar();
        QVERIFY(open_after_ok);
        QCOMPARE(messages_after_ok, std::size_t(1));
        QVERIFY(document()->core().settings == before);
        QVERIFY(!document()->is_modified());
    }

    void fogListStoresTheEditedEntryAndDeletingLeavesNoneSelected() {
        bool refused_delete = false;
        int selection_after_delete = 0;
        bool fog_page_enabled_after_delete = true;
        when_up([&](CSceneSettingsDlg& dlg) {
            click(dlg, 1036);
            type(*dlg.page(1), 1678, "1.25");  // first entry's altitude
            click(dlg, 1036);                  // second entry, with the defaults
            type(*dlg.page(1), 1678, "7");
            click(dlg, 1036);                  // third, to be deleted
            type(*dlg.page(1), 1324, "99");
            click(dlg, 1657);
            selection_after_delete = dlg.fog_selection();
            fog_page_enabled_after_delete = dlg.page(1)->isEnabled();
            refused_delete = !find<QPushButton>(dlg, 1657)->isEnabled();
            // Choosing the first line again writes nothing back from the deleted entry.
            QListWidget* list = dlg.fog_list();
            reveal(list);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            click(dlg, 1);
        });
        open_from_toolbar();
        QCOMPARE(selection_after_delete, -1);
        QVERIFY(!fog_page_enabled_after_delete);
        QVERIFY(refused_delete);
        const std::vector<scene::FogEntry>& fog = document()->core().settings.fog;
        QCOMPARE(int(fog.size()), 2);
        QCOMPARE(fog[0].altitude, 1.25f);
        QCOMPARE(fog[1].altitude, 7.0f);
        QCOMPARE(fog[0].distance, 10.0f);
        QCOMPARE(fog[1].distance, 10.0f);
    }

    // A constant fog added in the dialog reaches the render: the sky, black without it, takes
    // the fog's grey 153/255, since a ray that hits nothing travels far beyond the fog's
    // distance, raised to the power assumed gamma / display gamma = 1.9 / 2.2 as every pixel is.
    void aFogAddedInTheDialogFogsTheRender() {
        const app_test::ScratchWorkingDirectory directory;
        RenderController* render = application->render_controller();
        render->settings().width = 40;
        render->settings().height = 30;
        frame()->set_active_view(frame()->view(1, 1));
        const auto sky = [&] {
            frame()->action(kCmdQuickRender)->trigger();
            return render->final_render_window()->picture().copy().pixel(20, 0);
        };
        const QRgb clear = sky();

        when_up([&](CSceneSettingsDlg& dlg) {
            click(dlg, 1036);
            click(dlg, 1);
        });
        open_from_toolbar();
        const QRgb fogged = sky();

        QVERIFY(messages->messages().empty());
        QCOMPARE(clear, qRgb(0, 0, 0));
        const int grey = int(std::lround(255.0 * std::pow(153.0 / 255.0, 1.9 / 2.2)));  // 164
        QVERIFY2(app_test::near_colour(fogged, grey, grey, grey, 1),
                 qPrintable(QString("%1 %2 %3").arg(qRed(fogged)).arg(qGreen(fogged)).arg(qBlue(fogged))));
    }
};

QUORVANE_GUI_TEST_MAIN(SceneSettingsTest)
#include "scene_settings_test.moc"
