// The main window as a user meets it: menus, toolbar, options bar, panes and splitter.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFontMetricsF>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplashScreen>
#include <QSplitter>
#include <QSurfaceFormat>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "app/quorvane_app.h"
#include "app/quorvane_view.h"
#include "app/rollup.h"
#include "framework/messages.h"
#include "gui_test_main.h"

using namespace app;

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CQuorvaneApp::configure_settings(); }

    void menusFollowTheCommandTable() {
        // The false argument is passed to every frame in this suite except the splash test, which
        // passes true and then finds a splash screen among the top-level widgets.
        CMainFrame frame(false);
        QStringList titles;
        for (QAction* menu : frame.menuBar()->actions()) titles << menu->text();
        // The four standard menus come before Create, Rendering and Tools, which have no
        // accelerator marks.
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&View", "&Help", "Create", "Rendering", "Tools"}));
        QCOMPARE(frame.action(kCmdFileNew)->shortcut(), QKeySequence(QKeySequence::New));
        // Action object names are the command numbers as decimal text.
        QCOMPARE(frame.action(kCmdFileNew)->objectName(), QString("57600"));
        QCOMPARE(frame.action(kCmdAbout)->text(), QString("&About Quorvane..."));
    }

    void toolbarButtonsAreInOrderWithTips() {
        CMainFrame frame(false);
        QStringList ids;
        for (QAction* a : frame.main_toolbar()->actions()) {
            if (a->isSeparator()) {
                ids << "|";
                continue;
            }
            ids << a->objectName();
            QVERIFY2(!a->toolTip().isEmpty(), qPrintable(a->objectName()));
            QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        }
        // Each toolbar action is listed by its object name, with "|" for separators, so one string
        // checks both order and grouping.
        QCOMPARE(ids.join(' '), QString("130 153 150 152 151 | 158 175 | 144 145 146 | 181 133 | 142 131 134"));
    }

    void commandsWithoutHandlerAreDisabled() {
        CMainFrame frame(false);
        // Undo starts disabled because it has no handler, and registering one both enables it and
        // routes triggers to it.
        QVERIFY(!frame.action(kCmdUndo)->isEnabled());
        QVERIFY(frame.action(kCmdAlignView)->isEnabled());
        QVERIFY(frame.action(kCmdExit)->isEnabled());
        int calls = 0;
        frame.set_command_handler(kCmdUndo, [&] { ++calls; });
        QVERIFY(frame.action(kCmdUndo)->isEnabled());
        frame.action(kCmdUndo)->trigger();
        QCOMPARE(calls, 1);
    }

    void panesAreTheFourNamedViews() {
        CMainFrame frame(false);
        QCOMPARE(frame.view(0, 0)->camera_name(), QString("Top"));
        QCOMPARE(frame.view(0, 1)->camera_name(), QString("Front"));
        QCOMPARE(frame.view(1, 0)->camera_name(), QString("Left"));
        // The perspective pane's name is compared exactly as the view spells it.
        QCOMPARE(frame.view(1, 1)->camera_name(), QString("Prespective"));
        QCOMPARE(frame.view(1, 1)->display_mode(), int(CQuorvaneView::kShaded));
        QCOMPARE(frame.view(0, 0)->display_mode(), int(CQuorvaneView::kWireFrame));
        // The top-left pane must contain a child widget named "1000".
        QVERIFY(frame.view(0, 0)->findChild<QWidget*>("1000") != nullptr);
    }

    void clickingAPaneMakesItActive() {
        CMainFrame frame(false);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CQuorvaneView* pane = frame.view(1, 0);
        QTest::mouseClick(pane->render_window(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(frame.active_view(), pane);
        QVERIFY(pane->is_active());
        QVERIFY(!frame.view(0, 0)->is_active());
        // The active pane's border is drawn yellow.
        const QImage image = pane->grab().toImage();
        // The pixel at column 0, halfway down the pane, is taken as part of its border.
        QCOMPARE(image.pixelColor(0, image.height() / 2), QColor(255, 255, 0));
    }

    void alignViewSplitsTheClientAreaInHalves() {
        CMainFrame frame(false);
        frame.resize(1000, 800);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto* rows = frame.findChild<QSplitter*>("splitter");
        // The rows are made uneven first, so the check shows that Align View evens them out.
        rows->setSizes({100, 500});
        frame.action(kCmdAlignView)->trigger();
        const QList<int> sizes = rows->sizes();
        // A 12-pixel tolerance absorbs the splitter handle and rounding of an odd height.
        QVERIFY(std::abs(sizes[0] - sizes[1]) <= 12);
        // Only the direct child splitters are taken, one per row, each holding two panes.
        const auto columns = rows->findChildren<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(columns.size(), 2);
        QVERIFY(std::abs(columns[0]->sizes()[0] - columns[0]->sizes()[1]) <= 12);
    }

    void optionsBarExpandsAndCollapsesItsPages() {
        CMainFrame frame(false);
        QDockWidget* bar = frame.options_bar();
        QCOMPARE(bar->windowTitle(), QString("Options"));
        QCOMPARE(bar->objectName(), QString("2454"));
        RollupCtrl* rollup = frame.rollup();
        QCOMPARE(rollup->objectName(), QString("1100"));
        rollup->add_page("First", new QWidget);
        rollup->add_page("Second", new QWidget, false);
        // Expand All and Collapse All act on every page, whatever state each page was added in.
        frame.action(kCmdExpandAll)->trigger();
        QVERIFY(rollup->is_expanded(0) && rollup->is_expanded(1));
        frame.action(kCmdCollapseAll)->trigger();
        QVERIFY(!rollup->is_expanded(0) && !rollup->is_expanded(1));
        QCOMPARE(frame.action(kCmdExpandAll)->toolTip(), QString("Expand All Option Dialogs"));
        rollup->remove_all_pages();
        QCOMPARE(rollup->page_count(), 0);
    }

    void splashShowsItsWholeSubtitle() {
        CMainFrame frame(true);
        QSplashScreen* splash = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QSplashScreen*>(widget)) splash = found;
        }
        QVERIFY(splash != nullptr);
        const QImage image = splash->pixmap().toImage();
        // The subtitle, in the splash's 11-point font, starts 30 pixels in; its last letter
        // must show, however wide the font sets it, as long as it fits the splash.
        const QString subtitle = "Scene modeller and photon-mapping ray tracer";
        QFont font = QApplication::font();
        font.setPointSize(11);
        const QFontMetricsF metrics(font, splash);
        const double text_end = 30 + metrics.horizontalAdvance(subtitle);
        // The text must end at least 30 pixels before the right edge, or the ink test below could
        // pass on clipped text.
        QVERIFY2(text_end < image.width() - 30, qPrintable(QString::number(text_end)));
        // The rightmost near-white pixel of the subtitle's band.
        int rightmost = -1;
        // Rows 118 to 165 are scanned as the subtitle's band, and a pixel counts as ink when all
        // three channels exceed 200.
        for (int y = 118; y < 166; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                    rightmost = std::max(rightmost, x);
            }
        }
        // The ink must reach within one average character width of where the text should end,
        // which allows for side bearing of the last letter.
        QVERIFY2(rightmost >= text_end - metrics.averageCharWidth(),
                 qPrintable(QString("ink ends at %1, text at %2").arg(rightmost).arg(text_end)));
        splash->close();
    }

    // The real message box, closed with its OK button as a user would: it shows the text and
    // leaves the main window active again.
    void aMessageBoxShowsItsTextAndHandsTheActivationBack() {
        CMainFrame frame(false);
        frame.show();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        install_message_boxes();
        QString shown;
        // The single-shot runs inside the modal loop that show_message enters. It waits for the
        // box, records its text and clicks OK, which lets show_message return.
        QTimer::singleShot(0, [&shown] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            shown = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        framework::show_message("Please enter a number.");
        // Clears the message handler once the single box has been shown.
        framework::set_message_handler({});
        QCOMPARE(shown, QString("Please enter a number."));
        QTRY_VERIFY(frame.isActiveWindow());
    }

    void recentFilesKeepTheLastFour() {
        CQuorvaneApp application(false);
        // c.qvs comes twice. The list runs e, d, c, b after e (a drops out at four), then the
        // second c moves to the front to give c, e, d, b with no duplicate.
        for (const char* name : {"a.qvs", "b.qvs", "c.qvs", "d.qvs", "e.qvs", "c.qvs"})
            application.add_recent_file(name);
        QCOMPARE(application.recent_files(), (QStringList{"c.qvs", "e.qvs", "d.qvs", "b.qvs"}));
    }
};

QUORVANE_GUI_TEST_MAIN(MainFrameTest)

#include "main_frame_test.moc"
