// The "Texture Editor" as a user meets it: materials added through "Create Material", the
// context menus of the tree with their commands, delete and "Change Name", roll-up pages for the
// selected node, SAVE and LOAD of a library, a preview rendered by the tracer on its own thread
// (compared with where the test scene projects), Stop, the editor's colours reaching a Quick
// Render, and the one tracer shared by a preview and a scene render.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <functional>
#include <numbers>

#include "event_watch.h"
#include "app/command_ids.h"
#include "app/final_render_window.h"
#include "app/material_panel_widget.h"
#include "app/panel_widget.h"
#include "app/quorvane_app.h"
#include "app/render_commands.h"
#include "app/render_job.h"
#include "app/render_progress_dialog.h"
#include "app/rollup.h"
#include "app/scene_file_commands.h"
#include "app/texture_editor.h"
#include "chooser_recorder.h"
#include "engine/scene/entity.h"
#include "framework/messages.h"
#include "gui_test_main.h"
#include "materials/colour_panel.h"
#include "materials/material_library.h"
#include "materials/pattern_panels.h"
#include "materials/surface_panels.h"
#include "modeller_fixture.h"
#include "scene/gen_scene.h"
#include "scene/items/light_items.h"
#include "scene/panels/material_picker.h"

using namespace app;
using materials::MaterialTreeItem;

namespace {

// A bare three-component vector passed by value, just enough arithmetic to rebuild the preview
// camera and the test sphere in the test itself.
struct V {
    double x, y, z;
    V operator+(V o) const { return {x + o.x, y + o.y, z + o.z}; }
    V operator-(V o) const { return {x - o.x, y - o.y, z - o.z}; }
    V operator*(double s) const { return {x * s, y * s, z * s}; }
};
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed cross product, so the order of arguments sets the sign: cross(forward, (0, 1, 0))
// gives +x for this camera, while the reverse order would mirror the picture.
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Scales by one over the length; only ever given non-zero vectors here, since a zero vector would
// divide by zero.
V unit(V a) { return a * (1.0 / std::sqrt(dot(a, a))); }

// The preview camera worked out by hand: at (0, -2, 2) looking at (0, -0.1, 0), angle 50
// degrees, image plane 4/3 wide and 1 high, z up; the ray through the centre of pixel (x, y).
V preview_ray(int x, int y, int width, int height) {
    const V location{0, -2, 2};
    // unit((0, -0.1, 0) - (0, -2, 2)) = unit(0, 1.9, -2) ≈ (0, 0.689, -0.725): looking along +y
    // and down at about 46 degrees.
    const V forward = unit(V{0, -0.1, 0} - location);
    // cross(f, (0, 1, 0)) = (-f.z, 0, f.x) = (0.725, 0, 0), so right comes out as exactly (1, 0,
    // 0) and image x runs along world x.
    const V right = unit(cross(forward, V{0, 1, 0}));  // the record's sky is y
    // Both factors are unit and at right angles, so up needs no normalising: cross((1, 0, 0), f) ≈
    // (0, 0.725, 0.689).
    const V up = cross(right, forward);
    // Distance to an image plane 4/3 wide whose edges are 25 degrees off centre: (2/3) / tan 25° ≈
    // 0.667 / 0.466 ≈ 1.43.
    const double depth = 0.5 * (4.0 / 3.0) / std::tan(25.0 * std::numbers::pi / 180.0);
    // Pixel centre mapped to -0.5..0.5 across the width; x = 0 gives 0.5 / width - 0.5, just
    // inside the left edge.
    const double sx = (x + 0.5) / width - 0.5;
    // Row 0 is the top of the picture, so y is flipped: y = 0 gives about +0.5 and y = height - 1
    // about -0.5.
    const double sy = (height - 0.5 - y) / height - 0.5;
    // sx is a fraction of the width, so it is stretched by 4/3 to plane units; sy already is one,
    // the plane being 1 high.
    return unit(forward * depth + right * (sx * 4.0 / 3.0) + up * sy);
}

// The pixel a point shows at in the preview picture (the same camera, the other way).
QPoint preview_pixel(V p, int width, int height) {
    // The same basis as preview_ray; both helpers have to change together, or the pixel tests look
    // at the wrong place.
    const V location{0, -2, 2};
    const V forward = unit(V{0, -0.1, 0} - location);
    const V right = unit(cross(forward, V{0, 1, 0}));
    const V up = cross(right, forward);
    const double depth = 0.5 * (4.0 / 3.0) / std::tan(25.0 * std::numbers::pi / 180.0);
    // Inverse of preview_ray: the point's offset from the eye is split into the forward, right and
    // up components.
    const V v = p - location;
    const double ahead = dot(v, forward);
    // Divides by the forward distance to put the point on the plane at depth, then by 4/3 to get a
    // width fraction; for the origin, dot(v, right) = 0 gives sx = 0.
    const double sx = dot(v, right) / ahead * depth / (4.0 / 3.0);
    // For the origin, v = (0, 2, -2): ahead ≈ 2.828 and dot(v, up) ≈ 0.072, so sy ≈ 0.072 / 2.828
    // × 1.43 ≈ 0.037, just above the middle.
    const double sy = dot(v, up) / ahead * depth;
    // Floors the scaled fractions to a pixel; the origin lands at column width / 2 and row
    // floor(0.463 × height), one row or so above centre.
    return QPoint(int(std::floor((sx + 0.5) * width)), int(std::floor((0.5 - sy) * height)));
}

// Distance along the ray to the test sphere (radius 0.5 at the origin), or -1.
double sphere_hit(V origin, V direction) {
    // Half-b form of |o + t·d|² = r², valid because every direction passed in is a unit vector.
    const double b = dot(origin, direction);
    // 0.25 is the radius 0.5 squared.
    const double c = dot(origin, origin) - 0.25;
    const double disc = b * b - c;
    // The nearer root. From the eye along unit(0, 2, -2): b ≈ -2.828, c = 7.75, disc = 0.25, t ≈
    // 2.828 - 0.5 = 2.328, the eye's distance less the radius.
    return disc < 0 ? -1 : -b - std::sqrt(disc);
}

// Sum of the three channels, 0 to 765, used to compare the light and dark floor squares.
int brightness(QRgb rgb) { return qRed(rgb) + qGreen(rgb) + qBlue(rgb); }

}  // namespace

// Each test opens the editor through its command in init, then drives it the way a user would:
// modal dialogs and context menus are served by timers armed before the click that opens them,
// since that click only returns once they close.
class TextureEditorTest : public QObject, public app_test::ModellerFixture {
    Q_OBJECT

private:
    // Timers armed by when(); cleanup deletes them, so no watcher left waiting can fire into the
    // next test.
    std::vector<QTimer*> watchers;
    // Made in init before start() and released in cleanup after stop(); the save and load tests
    // build their file paths under it.
    std::unique_ptr<app_test::ScratchWorkingDirectory> directory;

    CTextureEditor* editor() { return application->texture_editor(); }
    materials::MaterialTree& tree() { return application->file_commands()->materials(); }
    QTreeWidget* tree_control() { return editor()->tree_control(); }
    // Controls are looked up by object names holding their decimal ids; a wrong id yields null.
    QPushButton* button(int id) { return editor()->findChild<QPushButton*>(QString::number(id)); }

    // Runs act once, as soon as ready() holds, from the event loop running then.
    void when(std::function<bool()> ready, std::function<void()> act) {
        app_test::watch_until(this, watchers, std::move(ready), std::move(act));
    }

    // "Add Material" with the name and the radio of the kind, confirmed with OK.
    void add_material(const QString& name, int radio = 1027) {
        // Armed before the click at the end, because the click opens the dialog modally and does
        // not return until the dialog closes; act then runs inside the dialog's own loop.
        when([] { return qobject_cast<CCreateMaterialDlg*>(QApplication::activeModalWidget()) != nullptr; },
             [name, radio] {
                 auto* dialog = qobject_cast<CCreateMaterialDlg*>(QApplication::activeModalWidget());
                 // The edit "1017" takes the name; among the radios, 1027, 1028 and 1029 give a
                 // plain material, a rainbow and a sky sphere, as the kinds table below checks.
                 dialog->findChild<QLineEdit*>("1017")->setText(name);
                 dialog->findChild<QRadioButton*>(QString::number(radio))->setChecked(true);
                 dialog->accept();
                 // A refused name leaves the dialog open: the user gives up.
                 if (dialog->isVisible()) dialog->reject();
             });
        // The click comes last, once the watcher is armed.
        QTest::mouseClick(button(CTextureEditor::kAddMaterial), Qt::LeftButton);
    }

    // Index order of the tree control; Qt returns null for an index out of range.
    QTreeWidgetItem* root(int index) { return tree_control()->topLevelItem(index); }

    // Right-clicks the item; while its menu is up, notes each entry and triggers the command.
    struct MenuEntry {
        QString text;
        bool enabled;
    };
    // A command_id that matches no action, such as 0, only records the menu's entries.
    std::vector<MenuEntry> context_command(QTreeWidgetItem* item, int command_id) {
        std::vector<MenuEntry> entries;
        // The menu counts as up only when the editor holds one and it is visible.
        when([this] { return editor()->context_menu() != nullptr && editor()->context_menu()->isVisible(); },
             [this, &entries, command_id] {
                 QMenu* menu = editor()->context_menu();
                 // Every action is recorded in menu order, disabled ones included, so tests can
                 // check both the texts and which entries are offered.
                 for (QAction* action : menu->actions()) entries.push_back({action->text(), action->isEnabled()});
                 // Entries are found by an object name equal to the command id; a disabled one is
                 // left untriggered, so the tree stays as it was.
                 if (QAction* chosen = menu->findChild<QAction*>(QString::number(command_id)))
                     if (chosen->isEnabled()) chosen->trigger();
                 // Closing the menu ends its loop, so the sendEvent below can return.
                 menu->close();
             });
        QWidget* viewport = tree_control()->viewport();
        // The centre of the item's row in viewport coordinates, so the menu belongs to that item.
        const QPoint at = tree_control()->visualItemRect(item).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        // Sent synchronously: the menu opens and closes inside this call, so entries, captured by
        // reference, is filled before it is returned.
        QApplication::sendEvent(viewport, &event);
        return entries;
    }

    QStringList page_titles() {
        QStringList titles;
        // Titles in roll-up order, the order the user sees.
        for (int i = 0; i < editor()->rollup()->page_count(); ++i) titles << editor()->rollup()->page_title(i);
        return titles;
    }

    // A texture material with a standard texture, a pigment and a solid colour, the colour
    // node selected with its page on show.
    QTreeWidgetItem* solid_colour_material(const QString& name) {
        add_material(name);
        // add_material appends, so the new material is the last root.
        QTreeWidgetItem* material = root(tree_control()->topLevelItemCount() - 1);
        // Each of the three commands adds the first child of a node that had none, so child(0) at
        // every level is the node just added.
        context_command(material, 25680);  // standard texture
        context_command(material->child(0), 25301);  // pigment
        context_command(material->child(0)->child(0), 25310);  // solid color
        QTreeWidgetItem* colour = material->child(0)->child(0)->child(0);
        // Selecting the colour node puts its colour page in the roll-up, which set_page_colour
        // needs.
        tree_control()->setCurrentItem(colour);
        return colour;
    }
    // Sets the colour button of the shown colour page, as the colour chooser would.
    void set_page_colour(std::uint32_t colour) {
        // "dlg130" is the page that holds the colour button "1007".
        auto* page = editor()->rollup()->findChild<MaterialPanelWidget*>("dlg130");
        QVERIFY(page != nullptr);
        auto* button = page->findChild<ColourButton*>("1007");
        QVERIFY(button != nullptr);
        // Sets the button without the chooser; the model only sees the colour once the editor
        // commits it.
        button->set_colour(colour);
    }
    void wait_for_preview_end() {
        // The preview runs on its own thread, so this waits up to 120000 ms, two minutes, for the
        // editor to report it finished.
        QVERIFY(QTest::qWaitFor([this] { return !editor()->previewing(); }, 120000));
    }

private slots:
    void initTestCase() { CQuorvaneApp::configure_settings(); }

    void init() {
        directory = std::make_unique<app_test::ScratchWorkingDirectory>();
        QVERIFY(start());
        // Every test starts with the editor opened by its own command and exposed on screen.
        frame()->action(kCmdMaterialEditor)->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(editor()));
    }

    void cleanup() {
        // Timers go first so none fires while the fixture tears down; the check after stop() fails
        // the test if a preview or render job is still running.
        for (QTimer* timer : watchers) delete timer;
        watchers.clear();
        stop();
        QVERIFY(!RenderJob::any_running());
        // Released last, after the application has stopped.
        directory.reset();
    }

    void materialEditorShowsTheEditorWithItsControls() {
        QCOMPARE(editor()->objectName(), QString("dlg242"));
        QCOMPARE(editor()->windowTitle(), QString("Texture Editor"));
        // The Stop button is disabled while idle yet is the default button, so Enter reaches it
        // once a preview runs; stopStopDuringAPreview relies on this.
        QVERIFY(!button(CTextureEditor::kStop)->isEnabled());
        QVERIFY(button(CTextureEditor::kStop)->isDefault());
        QVERIFY(button(CTextureEditor::kPreview)->isEnabled());
        QVERIFY(editor()->findChild<QCheckBox*>("1024")->isChecked());
        auto* shape = editor()->findChild<QComboBox*>("1017");
        QCOMPARE(shape->currentText(), QString("Sphere"));
        // "Enviromental" disables the shape, "Material" enables it again.
        QTest::mouseClick(editor()->findChild<QRadioButton*>("1016"), Qt::LeftButton);
        QVERIFY(!shape->isEnabled());
        QTest::mouseClick(editor()->findChild<QRadioButton*>("1006"), Qt::LeftButton);
        QVERIFY(shape->isEnabled());
    }

    void addMaterialMakesARootOfEachKindWithItsPanels() {
        struct Case {
            // name and radio go into the create dialog; text is what the tree shows, kind and
            // pages what the model and roll-up should then hold.
            QString name;
            int radio;
            QString text;
            int kind;
            QStringList pages;
        };
        const Case cases[] = {
            {"Gold", 1027, "Gold", materials::kMaterialNode, {}},
            {"Arc", 1028, "Rainbow", materials::kRainbowMaterialNode, {"CSelectColor"}},
            {"Dome", 1029, "Sky Sphere", materials::kSkySphereNode, {"CTransformation"}},
            // A second rainbow under another name shows the same text.
            {"Arc2", 1028, "Rainbow", materials::kRainbowMaterialNode, {"CSelectColor"}},
        };
        // Each add appends one root, so index is both the new root's position and the expected
        // count less one.
        int index = 0;
        for (const Case& c : cases) {
            add_material(c.name, c.radio);
            QCOMPARE(tree_control()->topLevelItemCount(), index + 1);
            QCOMPARE(root(index)->text(0), c.text);
            // The model's roots are in the same order as the tree control's.
            const MaterialTreeItem* item = tree().roots()[std::size_t(index)].get();
            QCOMPARE(item->node->kind, c.kind);
            QCOMPARE(QString::fromStdString(item->node->name), c.name);
            tree_control()->setCurrentItem(root(index));
            QCOMPARE(page_titles(), c.pages);
            ++index;
        }
        // The solid colour of a rainbow material shows as the colour page's button.
        tree_control()->setCurrentItem(root(1));
        QVERIFY(editor()->rollup()->findChild<ColourButton*>("1007") != nullptr);
        QVERIFY(messages->messages().empty());
        // Adding a material counts as a change to the document, which the '*' in the frame's title
        // shows.
        QVERIFY(document()->is_modified());
        QVERIFY(frame()->windowTitle().contains('*'));
    }

    void refusedNamesAddNothing() {
        add_material("Gold");
        // Refused although it is a rainbow, which would show as "Rainbow": the clash is with the
        // text "Gold" that root 0 shows.
        add_material("Gold", 1028);  // already a root text
        // An empty name gives the second message; the messages arrive in the order the two names
        // were refused.
        add_material("");
        QCOMPARE(messages->messages(),
                 (std::vector<std::string>{kMaterialNameExists, kEnterMaterialName}));
        QCOMPARE(tree_control()->topLevelItemCount(), 1);
        QCOMPARE(tree().roots().size(), std::size_t(1));
    }

    void contextMenusOfferTheirKindsCommandsAndAddChildren() {
        add_material("Gold");
        // 25680 adds a standard texture.
        const std::vector<MenuEntry> material_menu = context_command(root(0), 25680);
        QStringList texts;
        for (const MenuEntry& entry : material_menu) texts << entry.text;
        QCOMPARE(texts, (QStringList{"standard texture", "texture map", "material map", "layered texture",
                                     "block pattern texture", "interior", "misc"}));
        QTreeWidgetItem* standard = root(0)->child(0);
        QVERIFY(standard != nullptr);
        QCOMPARE(standard->text(0), QString("standard tex"));
        // Adding a child expands its parent, so the new node can be seen.
        QVERIFY(root(0)->isExpanded());

        // 25303 adds a finish; the standard texture's menu has five entries.
        const std::vector<MenuEntry> standard_menu = context_command(standard, 25303);  // &finish
        QCOMPARE(standard_menu.size(), std::size_t(5));
        QCOMPARE(standard_menu[0].text, QString("&pigment"));
        QCOMPARE(standard_menu[3].text, QString("&comment"));
        QVERIFY(standard_menu[0].enabled);
        // "&comment" is listed but disabled, so context_command does not trigger it.
        QVERIFY(!standard_menu[3].enabled);  // adds nothing
        QCOMPARE(standard->child(0)->text(0), QString("the finish"));

        // A finish offers no children: only "misc".
        const std::vector<MenuEntry> finish_menu = context_command(standard->child(0), 0);
        QCOMPARE(finish_menu.size(), std::size_t(1));
        QCOMPARE(finish_menu[0].text, QString("misc"));

        // Interior, then media under it, as the model has them.
        context_command(root(0), 25685);
        QTreeWidgetItem* interior = root(0)->child(1);
        QCOMPARE(interior->text(0), QString("Interior"));
        // 25690 adds a media under the interior.
        context_command(interior, 25690);
        QCOMPARE(interior->child(0)->text(0), QString("Media"));
        const MaterialTreeItem* model = tree().roots()[0].get();
        QCOMPARE(model->children.size(), std::size_t(2));
        // The model keeps the same nesting: root, then interior at children[1], then media.
        QCOMPARE(model->children[1]->children[0]->node->kind, int(materials::kMediaNode));
        // The media node's pages: its panel and three colours.
        tree_control()->setCurrentItem(interior->child(0));
        QStringList media_pages = page_titles();
        // Sorted because the test fixes which pages appear, not their order.
        media_pages.sort();
        QCOMPARE(media_pages, (QStringList{"Absorbtion Color", "CMediaDlg", "Emmision Color", "Scattering Color"}));
    }

    void deleteRemovesTheItemWithItsSubtree() {
        add_material("Gold");
        add_material("Silver");
        // Gold gets a standard texture with a pigment, a subtree to delete along with it.
        context_command(root(0), 25680);
        context_command(root(0)->child(0), 25301);
        tree_control()->setCurrentItem(root(0)->child(0)->child(0));
        // The pigment's three pages: a noise modifier, a transformation and a warp, as the next
        // test lists.
        QCOMPARE(page_titles().size(), 3);
        context_command(root(0), CTextureEditor::kDeleteCommand);
        QCOMPARE(tree_control()->topLevelItemCount(), 1);
        QCOMPARE(root(0)->text(0), QString("Silver"));
        QCOMPARE(tree().roots().size(), std::size_t(1));
        // Silver has no children, so a size of one shows nothing of Gold's subtree is left.
        QCOMPARE(tree().size(), std::size_t(1));
        // The deleted subtree held the selected node, so the roll-up is left empty.
        QCOMPARE(page_titles(), QStringList{});
    }

    void changeNameKeepsTheTextAndThePickerListsTheNewName() {
        add_material("Arc", 1028);
        add_material("Gold");
        when([] { return qobject_cast<CChangeNameDlg*>(QApplication::activeModalWidget()) != nullptr; },
             [] {
                 auto* dialog = qobject_cast<CChangeNameDlg*>(QApplication::activeModalWidget());
                 auto* edit = dialog->findChild<QLineEdit*>("1024");
                 // The dialog opens on the node's current name, not on the "Rainbow" the tree
                 // shows.
                 QCOMPARE(edit->text(), QString("Arc"));
                 edit->setText("Halo");
                 dialog->accept();
             });
        context_command(root(0), CTextureEditor::kChangeNameCommand);
        // The root keeps the text of its kind; only the node's name changes.
        QCOMPARE(root(0)->text(0), QString("Rainbow"));
        QCOMPARE(tree().roots()[0]->node->name, std::string("Halo"));

        std::vector<std::string> offered;
        // The chooser is replaced so no dialog opens; it records the names offered and picks the
        // first, and the previous one is restored right after so later tests get the normal
        // chooser.
        scene::MaterialChooser previous = scene::set_material_chooser([&offered](const std::vector<std::string>& names) {
            offered = names;
            return std::optional<std::string>(names.front());
        });
        QTest::mouseClick(button(CTextureEditor::kChooseRainbow), Qt::LeftButton);
        scene::set_material_chooser(previous);
        // "Gold" is not offered: the rainbow button lists only rainbow materials, by their node
        // names.
        QCOMPARE(offered, std::vector<std::string>{"Halo"});
        QCOMPARE(editor()->findChild<QLineEdit*>("1014")->text(), QString("Halo"));
        // Picking the rainbow writes the name into the field "1014" and into the document's
        // environment settings.
        QCOMPARE(document()->core().settings.environment.rainbow, std::string("Halo"));

        // OK on the unchanged name changes nothing and says nothing.
        add_material("Plain");
        when([] { return qobject_cast<CChangeNameDlg*>(QApplication::activeModalWidget()) != nullptr; },
             [] { qobject_cast<CChangeNameDlg*>(QApplication::activeModalWidget())->accept(); });
        context_command(root(2), CTextureEditor::kChangeNameCommand);
        QCOMPARE(tree().roots()[2]->node->name, std::string("Plain"));
        // Nothing was said so far, which is why the message list is still empty here.
        QCOMPARE(messages->messages(), std::vector<std::string>{});

        // A name that a root shows already is refused.
        when([] { return qobject_cast<CChangeNameDlg*>(QApplication::activeModalWidget()) != nullptr; },
             [] {
                 auto* dialog = qobject_cast<CChangeNameDlg*>(QApplication::activeModalWidget());
                 // "Gold" is a root's text already, so the rename is refused.
                 dialog->findChild<QLineEdit*>("1024")->setText("Gold");
                 dialog->accept();
             });
        context_command(root(0), CTextureEditor::kChangeNameCommand);
        QCOMPARE(tree().roots()[0]->node->name, std::string("Halo"));
        QCOMPARE(messages->messages(), std::vector<std::string>{kMaterialNameExists});
    }

    void selectingANodeShowsOnePagePerPanel() {
        struct Case {
            int command;
            // Sorted, as the pages' order is not fixed here.
            QStringList pages;  // sorted
        };
        add_material("Gold");
        context_command(root(0), 25680);
        QTreeWidgetItem* standard = root(0)->child(0);
        tree_control()->setCurrentItem(standard);
        // A standard texture with no children shows one transformation page.
        QCOMPARE(page_titles(), QStringList{"CTransformation"});
        // 25301, 25302 and 25303 add a pigment, a normal and a finish; each is appended, so
        // child(index) follows this order.
        const Case cases[] = {
            {25301, {"CNoiseModifier", "CTransformation", "CWarpDlg"}},  // pigment
            {25302, {"CNoiseModifier", "CTransformation", "CWarpDlg"}},  // normal
            {25303, {"CFinishDlg"}},                                     // finish
        };
        int index = 0;
        for (const Case& c : cases) {
            context_command(standard, c.command);
            tree_control()->setCurrentItem(standard->child(index++));
            QStringList titles = page_titles();
            titles.sort();
            QCOMPARE(titles, c.pages);
            // Lets the pages lay out before the picture is kept.
            QApplication::processEvents();  // the pages laid out as a person sees them
            app_test::keep_picture(editor(), QString("texture_editor_pages_%1").arg(c.command));
            // Every page is the panel's window, named after its template.
            for (int i = 0; i < editor()->rollup()->page_count(); ++i)
                QVERIFY(editor()->rollup()->page_content(i)->objectName().startsWith("dlg"));
        }
        // A value typed into a page reaches the panel when the selection moves on.
        tree_control()->setCurrentItem(standard->child(2));
        // "1284" is the finish's diffuse field, found once the finish, child 2, is selected.
        auto* diffuse = editor()->rollup()->findChild<QLineEdit*>("1284");
        QVERIFY(diffuse != nullptr);
        // setText writes only the widget; the model is untouched until the selection moves.
        diffuse->setText("0.25");
        tree_control()->setCurrentItem(root(0));
        // children[0]->children[2] is the finish node under the standard texture.
        const auto* finish = tree().roots()[0]->children[0]->children[2]->node->panel<materials::CFinishDlg>();
        QCOMPARE(finish->diffuse, 0.25f);
    }

    void colourMapPegsAreAddedColouredMovedAndDeleted() {
        add_material("Stripes");
        context_command(root(0), 25680);
        context_command(root(0)->child(0), 25301);
        // 32775 adds a colour map pattern under the pigment.
        context_command(root(0)->child(0)->child(0), 32775);  // colormap pattern
        QTreeWidgetItem* map = root(0)->child(0)->child(0)->child(0);
        tree_control()->setCurrentItem(map);
        auto* page = editor()->rollup()->findChild<MaterialPanelWidget*>("dlg130");
        QVERIFY(page != nullptr);
        auto* pegs = page->findChild<QComboBox*>(QString::number(MaterialPanelWidget::kPegChooser));
        auto* position = page->findChild<QLineEdit*>(QString::number(MaterialPanelWidget::kPegPosition));
        auto* colour = page->findChild<ColourButton*>("1007");
        // The combo lists the fixed start and end while ramp->pegs is still empty, as the check
        // below shows: pegs holds only the ones added between.
        QCOMPARE(pegs->count(), 2);  // start and end
        QCOMPARE(colour->colour(), materials::pack_rgb(0, 0, 0));  // the start peg shows first
        // The start peg's position is fixed, so its box is disabled.
        QVERIFY(!position->isEnabled());

        // The new peg is put between start and end, at 0.5, and shown at once.
        QTest::mouseClick(page->findChild<QPushButton*>(QString::number(MaterialPanelWidget::kAddPeg)), Qt::LeftButton);
        QCOMPARE(pegs->count(), 3);
        QCOMPARE(pegs->currentIndex(), 1);
        QVERIFY(position->isEnabled());
        QCOMPARE(position->text(), QString("0.5"));
        colour->set_colour(materials::pack_rgb(255, 0, 0));
        position->setText("0.25");
        // Another peg chosen: the controls' values belong to the one they showed.
        pegs->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt keeps for user choices, so the test
        // emits it to act as the user.
        emit pegs->activated(2);
        // Now the end peg shows: white, at 1.
        QCOMPARE(colour->colour(), materials::pack_rgb(255, 255, 255));
        QCOMPARE(position->text(), QString("1"));
        // A pointer into the model, read again after each step below.
        const auto* ramp = &tree().roots()[0]->children[0]->children[0]->children[0]->node->panel<materials::CSelectColor>()->ramp;
        QCOMPARE(ramp->pegs.size(), std::size_t(1));
        // Switching pegs stored the red colour and 0.25 into the peg that was shown.
        QCOMPARE(ramp->pegs[0].colour, materials::pack_rgb(255, 0, 0));
        QCOMPARE(ramp->pegs[0].position(), 0.25f);
        QApplication::processEvents();  // the pages laid out as a person sees them
        app_test::keep_picture(editor(), "texture_editor_ramp");

        // A position outside 0 to 1 is refused with the standard message, the focus on its box.
        pegs->setCurrentIndex(1);
        emit pegs->activated(1);
        position->setText("1.5");
        // Commit is where the position is checked; 1.5 is outside 0 to 1.
        editor()->Commit();
        QCOMPARE(messages->messages(), std::vector<std::string>{"Please enter a number between 0 and 1."});
        QVERIFY(QTest::qWaitFor([position] { return position->hasFocus(); }, 2000));
        // The refused value did not reach the model.
        QCOMPARE(ramp->pegs[0].position(), 0.25f);
        // Put right before Delete, so the delete does not meet the bad value again.
        position->setText("0.25");

        auto* del = page->findChild<QPushButton*>(QString::number(MaterialPanelWidget::kDeletePeg));
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(pegs->count(), 2);
        // Deleting the middle peg leaves the start and end entries, as at first.
        QVERIFY(ramp->pegs.empty());
    }

    void mapEntryOutOfRangeIsRefusedOnCommit() {
        add_material("Gold");
        context_command(root(0), 25680);
        context_command(root(0)->child(0), 25301);
        QTreeWidgetItem* pigment = root(0)->child(0)->child(0);
        // 32776 adds a pigment map pattern, and 32780 below adds a map entry under it.
        context_command(pigment, 32776);  // pigmentmap pattern
        context_command(pigment->child(0), 32780);  // Map Entry
        QTreeWidgetItem* entry = pigment->child(0)->child(0);
        // The entry's text ends with a space.
        QCOMPARE(entry->text(0), QString("PIG entry "));
        tree_control()->setCurrentItem(entry);
        // "1127" is the entry's value field, bound to 0 to 1 like a peg's position.
        auto* value = editor()->rollup()->findChild<QLineEdit*>("1127");
        QVERIFY(value != nullptr);
        value->setText("2");
        editor()->Commit();
        QCOMPARE(messages->messages(), std::vector<std::string>{"Please enter a number between 0 and 1."});
        QVERIFY(QTest::qWaitFor([value] { return value->hasFocus(); }, 2000));
        value->setText("0.75");
        editor()->Commit();
        // Still the one message: the valid value commits silently.
        QCOMPARE(messages->messages().size(), std::size_t(1));
        const auto* panel = tree().roots()[0]->children[0]->children[0]->children[0]->children[0]->node->panel<materials::CMapEntry>();
        // value is a double, compared with a double 0.75.
        QCOMPARE(panel->value, 0.75);
    }

    void saveThenLoadGivesTheSameLibrary() {
        add_material("Gold");
        add_material("Arc", 1028);
        add_material("Dome", 1029);
        context_command(root(0), 25680);
        context_command(root(0)->child(0), 25301);
        context_command(root(0)->child(0), 25303);
        context_command(root(0)->child(0)->child(0), 32775);  // colormap pattern
        context_command(root(1), 148);
        const QString first = QDir(directory->path()).absoluteFilePath("first.mtl");
        const QString second = QDir(directory->path()).absoluteFilePath("second.mtl");
        // The bytes the library writer gives for the tree as it stands, taken before Save so the
        // file must match them exactly.
        const std::vector<std::uint8_t> expected = materials::write_library(tree());

        // Answers each file dialog with answer and records what was asked.
        app_test::ChooserRecorder chooser;
        chooser.answer = first.toStdString();
        QTest::mouseClick(button(CTextureEditor::kSave), Qt::LeftButton);
        // Load replaces the whole tree, so this root is gone again and three roots remain.
        add_material("Extra");  // gone again after LOAD
        QTest::mouseClick(button(CTextureEditor::kLoad), Qt::LeftButton);
        QCOMPARE(tree_control()->topLevelItemCount(), 3);
        // The colour map pattern comes back from the file with this text.
        QCOMPARE(root(0)->child(0)->child(0)->child(0)->text(0), QString("I_COLOR_MAP"));
        chooser.answer = second.toStdString();
        QTest::mouseClick(button(CTextureEditor::kSave), Qt::LeftButton);

        // Save, Load and Save each asked the chooser once.
        QCOMPARE(chooser.requests.size(), std::size_t(3));
        QCOMPARE(chooser.requests[0].filter, std::string("Material Library Files (*.mtl)|*.mtl|All Files (*.*)|*.*"));
        QCOMPARE(chooser.requests[0].default_extension, std::string("mtl"));
        QCOMPARE(chooser.requests[0].initial_name, std::string("*.mtl"));
        QFile a(first), b(second);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray bytes = a.readAll();
        QCOMPARE(bytes, b.readAll());
        // Both saves equal the writer's bytes, so a library survives a save and load unchanged.
        QCOMPARE(bytes, QByteArray(reinterpret_cast<const char*>(expected.data()), qsizetype(expected.size())));

        // A file that is no library is refused and the tree stays.
        QFile bad(QDir(directory->path()).absoluteFilePath("bad.mtl"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("nonsense");
        bad.close();
        chooser.answer = bad.fileName().toStdString();
        QTest::mouseClick(button(CTextureEditor::kLoad), Qt::LeftButton);
        // The message is the only one in this test, so the count rises from zero to one.
        QCOMPARE(messages->messages().size(), std::size_t(1));
        QCOMPARE(tree_control()->topLevelItemCount(), 3);
        QCOMPARE(tree().roots().size(), std::size_t(3));
    }

    void previewShowsARedSphereOverTheChecker() {
        solid_colour_material("Red");
        set_page_colour(materials::pack_rgb(255, 0, 0));
        // The check box "1024" is cleared for the preview pictures in these tests.
        editor()->findChild<QCheckBox*>("1024")->setChecked(false);
        QTest::mouseClick(button(CTextureEditor::kPreview), Qt::LeftButton);
        // While the preview runs, Preview and Stop swap their enabled states; they swap back when
        // it ends.
        QVERIFY(button(CTextureEditor::kStop)->isEnabled());
        QVERIFY(!button(CTextureEditor::kPreview)->isEnabled());
        wait_for_preview_end();
        QVERIFY(button(CTextureEditor::kPreview)->isEnabled());
        QVERIFY(!button(CTextureEditor::kStop)->isEnabled());
        QCOMPARE(editor()->current_material(), std::string("Red"));
        QCOMPARE(messages->messages(), std::vector<std::string>{});

        // A copy, so the sampled picture does not change under the loops.
        const QImage picture = editor()->picture().copy();
        const int w = picture.width(), h = picture.height();
        QCOMPARE(QSize(w, h), QSize(CTextureEditor::kPictureWidth, CTextureEditor::kPictureHeight));
        // The same eye as preview_ray uses.
        const V eye{0, -2, 2};
        int sphere_pixels = 0, red_pixels = 0;
        long light_squares = 0, dark_squares = 0;
        int light_count = 0, dark_count = 0;
        // Every third pixel keeps the loop short while leaving enough samples for the counts
        // below.
        for (int y = 0; y < h; y += 3) {
            for (int x = 0; x < w; x += 3) {
                const V ray = preview_ray(x, y, w, h);
                const double t = sphere_hit(eye, ray);
                const QRgb rgb = picture.pixel(x, y);
                if (t > 0) {
                    // Well inside the outline, where an edge pixel cannot be.
                    const V hit = eye + ray * t;
                    // hit·ray is -0.5 × cos of the angle between the view and the surface normal;
                    // skipping values under 0.3 in size keeps only pixels with that angle under
                    // about 53 degrees, away from the outline.
                    if (std::fabs(dot(hit - V{0, 0, 0}, ray)) < 0.3) continue;
                    ++sphere_pixels;
                    // Red means a red channel above 40 and over three times green and blue.
                    if (qRed(rgb) > 40 && qRed(rgb) > 3 * qGreen(rgb) && qRed(rgb) > 3 * qBlue(rgb)) ++red_pixels;
                    continue;
                }
                // A ray not going down never reaches the floor at z = -1.
                if (ray.z >= 0) continue;
                // s solves 2 + s·ray.z = -1.
                const double s = (-1 - eye.z) / ray.z;
                const V floor = eye + ray * s;
                if (floor.y > 2.5 || std::hypot(floor.x, floor.y) > 20) continue;  // behind the wall
                // Clear of the squares' borders and of the sphere's shadow.
                const V cell = floor * (1 / 0.45);
                const double fx = cell.x - std::floor(cell.x), fy = cell.y - std::floor(cell.y);
                // Keeps the middle 70% of each square, away from its edges.
                if (fx < 0.15 || fx > 0.85 || fy < 0.15 || fy > 0.85) continue;
                // Within 1.5 of the origin the sphere's shadow may darken the floor.
                if (std::hypot(floor.x, floor.y) < 1.5) continue;
                // cell.z is -1 / 0.45 ≈ -2.22 for every floor point, floor -3, so it shifts every
                // parity by the same odd amount; & 1 also gives 1 for odd negative longs.
                const long parity = (long(std::floor(cell.x)) + long(std::floor(cell.y)) + long(std::floor(cell.z))) & 1;
                if (parity == 0) {
                    light_squares += brightness(rgb);
                    ++light_count;
                } else {
                    dark_squares += brightness(rgb);
                    ++dark_count;
                }
            }
        }
        QVERIFY(sphere_pixels > 50);
        // Every sample on the sphere has to be red, not just most.
        QVERIFY2(red_pixels == sphere_pixels, qPrintable(QString("%1 of %2").arg(red_pixels).arg(sphere_pixels)));
        // At least 21 samples of each kind, so the averages mean something.
        QVERIFY(light_count > 20 && dark_count > 20);
        // White squares against grey ones (0.2): several times as bright under the same lights.
        QVERIFY2(light_squares / light_count > 3 * (dark_squares / dark_count),
                 qPrintable(QString("%1 / %2").arg(light_squares / light_count).arg(dark_squares / dark_count)));
        app_test::keep_picture(editor(), "texture_editor");
    }

    void previewOfAChildPreviewsItsRootAndARainbowShowsNoSphere() {
        QTreeWidgetItem* colour = solid_colour_material("Red");
        set_page_colour(materials::pack_rgb(255, 0, 0));
        add_material("Arc", 1028);
        // The rainbow root's text names no texture: no sphere, only the floor and the wall.
        tree_control()->setCurrentItem(root(1));
        editor()->findChild<QCheckBox*>("1024")->setChecked(false);
        QTest::mouseClick(button(CTextureEditor::kPreview), Qt::LeftButton);
        wait_for_preview_end();
        QCOMPARE(editor()->current_material(), std::string("Rainbow"));
        const QImage bare = editor()->picture().copy();
        // Where the origin, the sphere's centre, shows; the same pixel is read in both pictures.
        const QPoint middle = preview_pixel(V{0, 0, 0}, bare.width(), bare.height());
        const QRgb centre = bare.pixel(middle);
        // No sphere: the pixel is not red.
        QVERIFY(!(qRed(centre) > 2 * qGreen(centre) && qRed(centre) > 40));

        // A child node previews its root material, "Red", as the check below shows.
        tree_control()->setCurrentItem(colour);
        QTest::mouseClick(button(CTextureEditor::kPreview), Qt::LeftButton);
        wait_for_preview_end();
        QCOMPARE(editor()->current_material(), std::string("Red"));
        const QRgb red = editor()->picture().copy().pixel(middle);
        QVERIFY(qRed(red) > 3 * qGreen(red));
    }

    void environmentalPreviewShowsTheChosenSkySphere() {
        add_material("Dome", 1029);
        // On a sky sphere root, 25301 adds the pigment directly, with no standard texture between.
        context_command(root(0), 25301);  // Pigment
        context_command(root(0)->child(0), 25310);  // solid color
        tree_control()->setCurrentItem(root(0)->child(0)->child(0));
        set_page_colour(materials::pack_rgb(0, 0, 255));
        scene::MaterialChooser previous = scene::set_material_chooser(
            [](const std::vector<std::string>& names) { return std::optional<std::string>(names.front()); });
        QTest::mouseClick(button(CTextureEditor::kChooseSkySphere), Qt::LeftButton);
        scene::set_material_chooser(previous);
        QCOMPARE(editor()->findChild<QLineEdit*>("1015")->text(), QString("Dome"));
        editor()->findChild<QCheckBox*>("1024")->setChecked(false);

        // From (0, -10, 2) the top rows look 8 degrees over the horizon, into the sky; in
        // material mode the striped wall fills them.
        struct Case {
            int radio;
            bool sky;
        };
        // Environment mode first, then material mode, each previewing the same sky sphere.
        for (const Case c : {Case{CTextureEditor::kEnvironmentMode, true}, Case{CTextureEditor::kMaterialMode, false}}) {
            QTest::mouseClick(editor()->findChild<QRadioButton*>(QString::number(c.radio)), Qt::LeftButton);
            QTest::mouseClick(button(CTextureEditor::kPreview), Qt::LeftButton);
            wait_for_preview_end();
            // Row 3 at the centre column lies in the top rows the comment above describes.
            const QRgb top = editor()->picture().copy().pixel(CTextureEditor::kPictureWidth / 2, 3);
            const bool blue = qBlue(top) > 150 && qRed(top) < 30 && qGreen(top) < 30;
            QVERIFY2(blue == c.sky, qPrintable(QString::number(top, 16)));
        }
        QCOMPARE(messages->messages(), std::vector<std::string>{});
    }

    void stopDuringAPreviewEnablesPreviewAgain() {
        solid_colour_material("Red");
        QTest::mouseClick(button(CTextureEditor::kPreview), Qt::LeftButton);
        // previewing() is true straight after the click, with the preview still running.
        QVERIFY(editor()->previewing());
        QTest::mouseClick(button(CTextureEditor::kStop), Qt::LeftButton);
        wait_for_preview_end();
        QVERIFY(button(CTextureEditor::kPreview)->isEnabled());
        QVERIFY(!button(CTextureEditor::kStop)->isEnabled());
        QVERIFY(!RenderJob::any_running());
        // The tracer is free again: the next preview runs.
        QTest::mouseClick(button(CTextureEditor::kPreview), Qt::LeftButton);
        QVERIFY(editor()->previewing());
        // Stop is the default button, so Return reaches it.
        QTest::keyClick(editor(), Qt::Key_Return);  // Enter stops as well
        wait_for_preview_end();
    }

    void editedColourReachesAQuickRender() {
        // A sphere wearing "Paint" and a white light, rendered from the perspective pane.
        app_test::add_lit_sphere(frame(), scene(), "Paint");
        // The perspective pane (1, 1) is the view Quick Render renders.
        frame()->set_active_view(frame()->view(1, 1));
        RenderController* render = application->render_controller();
        // A 40 × 30 picture keeps the render short; (20, 15) is its centre, where the sphere is
        // expected.
        render->settings().width = 40;
        render->settings().height = 30;

        solid_colour_material("Paint");
        struct Case {
            std::uint32_t colour;
            int channel;  // 0 red, 1 green, 2 blue
        };
        for (const Case c : {Case{materials::pack_rgb(0, 255, 0), 1}, Case{materials::pack_rgb(0, 0, 255), 2}}) {
            set_page_colour(c.colour);  // not read by anything yet: Quick Render commits it
            frame()->action(kCmdQuickRender)->trigger();
            const QRgb centre = render->final_render_window()->picture().copy().pixel(20, 15);
            const int channels[3] = {qRed(centre), qGreen(centre), qBlue(centre)};
            // The chosen channel is lit and over three times each other channel.
            QVERIFY2(channels[c.channel] > 40, qPrintable(QString::number(centre, 16)));
            for (int other = 0; other < 3; ++other)
                if (other != c.channel) QVERIFY(channels[c.channel] > 3 * channels[other]);
        }
    }

    void previewAndSceneRenderRefuseEachOther() {
        solid_colour_material("Red");
        RenderController* render = application->render_controller();
        frame()->set_active_view(frame()->view(1, 1));
        // A large picture so the render still runs when the watcher acts.
        render->settings().width = 800;
        render->settings().height = 600;
        bool tried = false, preview_started = false;
        // Quick Render runs an event loop while rendering; the watcher acts from it once the job
        // is running.
        when([render] { return render->job() != nullptr && render->job()->running(); },
             [this, render, &tried, &preview_started] {
                 tried = true;
                 QTest::mouseClick(button(CTextureEditor::kPreview), Qt::LeftButton);
                 preview_started = editor()->previewing();
                 // The render is stopped at once so the test does not wait for it to finish.
                 render->job()->request_stop();
             });
        frame()->action(kCmdQuickRender)->trigger();
        QVERIFY(tried);
        // The tracer is held by the scene render, so the preview did not start and Preview stays
        // enabled.
        QVERIFY(!preview_started);
        QVERIFY(button(CTextureEditor::kPreview)->isEnabled());
        // The message names the scene render as the tracer's user.
        QCOMPARE(messages->messages(), std::vector<std::string>{tracer_busy_message(TracerUser::scene_render)});

        // And the other way round.
        QTest::mouseClick(button(CTextureEditor::kPreview), Qt::LeftButton);
        QVERIFY(editor()->previewing());
        frame()->action(kCmdQuickRender)->trigger();
        // Refused before any job was made.
        QVERIFY(render->job() == nullptr);
        QCOMPARE(messages->messages().back(), tracer_busy_message(TracerUser::material_preview));
        QTest::mouseClick(button(CTextureEditor::kStop), Qt::LeftButton);
        wait_for_preview_end();
    }

    void newAndOpenShowTheScenesMaterials() {
        add_material("Gold");
        add_material("Arc", 1028);
        tree_control()->setCurrentItem(root(1));
        // "1015" is the sky sphere field; Commit writes it into the document's environment
        // settings.
        editor()->findChild<QLineEdit*>("1015")->setText("Dome");
        editor()->Commit();
        QCOMPARE(document()->core().settings.environment.sky_sphere, std::string("Dome"));
        const QString path = QDir(directory->path()).absoluteFilePath("scene.qvs");
        app_test::ChooserRecorder chooser;
        chooser.answer = path.toStdString();
        // save_as takes its path from the chooser's answer.
        QVERIFY(application->file_commands()->save_as());

        QVERIFY(application->file_commands()->new_scene());
        QCOMPARE(tree_control()->topLevelItemCount(), 0);
        QCOMPARE(page_titles(), QStringList{});
        // A new scene empties the tree, the roll-up and the field.
        QCOMPARE(editor()->findChild<QLineEdit*>("1015")->text(), QString());

        QVERIFY(application->file_commands()->open_path(path));
        QCOMPARE(tree_control()->topLevelItemCount(), 2);
        QCOMPARE(root(0)->text(0), QString("Gold"));
        QCOMPARE(root(1)->text(0), QString("Rainbow"));
        QCOMPARE(editor()->findChild<QLineEdit*>("1015")->text(), QString("Dome"));
        // Opening loads the materials and settings without marking the document changed.
        QVERIFY(!document()->is_modified());
        // The items shown are the opened tree's.
        QCOMPARE(editor()->tree_item(root(1)), tree().roots()[1].get());
    }
};

// Runs the test class under the GUI test main.
QUORVANE_GUI_TEST_MAIN(TextureEditorTest)
#include "texture_editor_test.moc"
