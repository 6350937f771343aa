// The panes as a user meets them: clicking picks through the pane's camera, the tools' handles
// are dragged with the mouse, the frames show the grid, the selection and the glyphs in the
// right colours, and the context menu switches display modes and cameras.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/quorvane_view.h"
#include "app/tool_commands.h"
#include "engine/core/engine.h"
#include "engine/meshes/glyphs.h"
#include "engine/meshes/primitive_meshes.h"
#include "engine/render/render_target.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_selector.h"
#include "engine/tools/tool.h"
#include "engine/tools/tool_rotate.h"
#include "engine/tools/tool_scale.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "gui_test_main.h"
#include "modeller_fixture.h"

using namespace app;
using namespace app_test;
using engine::KVector;

namespace {

struct CameraItem : engine::KCameraItem {
    explicit CameraItem(const std::string& name) : view_camera(name) {}
    engine::KCamera& camera() override { return view_camera; }
    engine::KCamera view_camera;
};

struct Observer : engine::KSelectionObserver {
    QStringList seen;
    void selection_changed(engine::KSceneSelector&, const std::string& what) override {
        seen << QString::fromStdString(what);
    }
};

// An engine set up as a new document sets it up: "Scene1", "SceneSel1", the five view cameras
// and the display light; and the main window showing it.
struct Modeller {
    engine::KEngine engine;
    engine::KScene* scene = nullptr;
    engine::KSceneSelector* selector = nullptr;
    Observer observer;
    std::unique_ptr<CMainFrame> frame;

    Modeller() {
        engine::KEngine::set_current(&engine);
        scene = &engine.scenes().insert("Scene1", std::make_unique<engine::KScene>());
        selector = &engine.selectors().insert("SceneSel1",
                                              std::make_unique<engine::KSceneSelector>(scene));
        selector->add_observer(&observer);
        add_camera("Prespective", {2, 2, 2}, 45, 1, engine::kPerspective);
        for (const auto& [name, position] : {std::pair<const char*, KVector>{"Front", {0, 2, 0}},
                                             {"Left", {2, 0, 0}},
                                             {"Right", {-2, 0, 0}},
                                             {"Top", {0, 0, 20}}})
            add_camera(name, position, 130, 0.5f, engine::kOrthographic);
        auto light = std::make_unique<engine::KLight>();
        light->name = "DefaultLight";
        light->position = {10, 10, 10};
        light->diffuse = {0.5f, 0.5f, 0.5f, 1};
        scene->lights().insert("light1", std::move(light));
        frame = std::make_unique<CMainFrame>(false);
        install_tool_commands(*frame);
    }
    ~Modeller() {
        frame.reset();
        engine::KEngine::set_current(nullptr);
    }

    void add_camera(const std::string& name, const KVector& position, float fov, float near,
                    int kind) {
        auto item = std::make_unique<CameraItem>(name);
        item->view_camera.look_at(position, {0, 0, 0});
        item->view_camera.set_projection_kind(kind);
        item->view_camera.set_projection(fov, 1, near, 1000);
        engine.cameras().insert(name, std::move(item));
    }

    template <class Kind>
    Kind* add(const KVector& at = {0, 0, 0}) {
        auto* entity = new Kind();
        entity->transforms().push(engine::KMatrix::translation(at));
        scene->add(entity);
        return entity;
    }

    bool show() {
        frame->show();
        return QTest::qWaitForWindowExposed(frame.get());
    }
    CRenderWnd* pane(int row, int column) const {
        return frame->view(row, column)->render_window();
    }
};

// The frame as the pane draws it now.
QImage frame_of(CRenderWnd* window) {
    return window->grabFramebuffer();
}

// A menu entry as the menu shows it: "&&" is a literal "&", a single "&" marks the shortcut
// letter and is not shown.
QString shown_text(const QAction* action) {
    const QString text = action->text();
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// The handle scale a pane's own camera calls for, worked out here: an orthographic pane shows
// ±tan(fov / 2)·near up and down, and the handles are half of the smaller half-side; a
// perspective one keeps 0.1 × depth + 0.5.
double expected_handle_scale(CRenderWnd* window, const KVector& centre) {
    const engine::KCamera& camera = *window->camera();
    const engine::KPixelRect rect = window->viewport()->pixel_rect();
    if (camera.projection_kind() == engine::kOrthographic) {
        const double half_height =
            std::tan(camera.field_of_view() * M_PI / 360.0) * camera.near_distance();
        return 0.5 * half_height * std::min(1.0, double(rect.width) / rect.height);
    }
    const KVector d = engine::normalise(camera.direction());
    const KVector to_centre = centre - camera.position();
    return 0.1 * (d.x * to_centre.x + d.y * to_centre.y + d.z * to_centre.z) + 0.5;
}

const engine::KMatrix& last_matrix(engine::KEntity* entity) {
    return entity->transforms().at(entity->transforms().count() - 1);
}

}  // namespace

class ViewsTest : public QObject {
    Q_OBJECT

private slots:
    void panesBindToTheEnginesCamerasSceneAndSelection() {
        Modeller m;
        QVERIFY(m.show());
        frame_of(m.pane(0, 0));
        const char* names[] = {"Top", "Front", "Left", "Prespective"};
        for (int i = 0; i < 4; ++i) {
            CRenderWnd* window = m.pane(i / 2, i % 2);
            QVERIFY(window->bind_engine());
            QCOMPARE(window->camera(), &m.engine.cameras().find(names[i])->camera());
            QCOMPARE(window->viewport()->scene, m.scene);
            QCOMPARE(window->viewport()->selector, m.selector);
            QCOMPARE(window->viewport()->display_mode, i == 3 ? 3 : 2);
        }
        QCOMPARE(m.engine.viewports().size(), std::size_t(4));
        QVERIFY(m.engine.viewports().find("ViewPort_1") != nullptr);
        const auto front_v = m.pane(0, 1)->viewport()->grid_axis_v;
        QCOMPARE(front_v.z, 1.0f);
        const auto left_u = m.pane(1, 0)->viewport()->grid_axis_u;
        QCOMPARE(left_u.y, 1.0f);
    }

    void withoutAnEngineAPaneIsPlainGrey() {
        CMainFrame frame(false);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CRenderWnd* window = frame.view(1, 1)->render_window();
        const QImage image = frame_of(window);
        QVERIFY(!window->bind_engine());
        for (QPoint p : {QPoint(1, 1), image.rect().center(), QPoint(10, image.height() - 10)})
            QVERIFY2(near_colour(image.pixel(p), 128, 128, 128), qPrintable(describe(image, p)));
    }

    void clickingAnObjectSelectsItAndEmptySpaceDeselects() {
        Modeller m;
        auto* sphere = m.add<engine::KMeshSphere>();
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        QTest::mouseClick(front, Qt::LeftButton, {}, pixel(front, {0.1f, 0, 0.1f}));
        QCOMPARE(m.selector->selected(), engine::KEntityList{sphere});
        QVERIFY(sphere->is_selected());
        QCOMPARE(m.observer.seen, QStringList{"Selection"});
        engine::KTool* tool = m.selector->active_tool();
        QVERIFY(tool->active());
        QCOMPARE(tool->kind(), int(engine::kToolMove));
        // Well off to the side, clear of the handles.
        QTest::mouseClick(front, Qt::LeftButton, {}, pixel(front, {0, 0, -0.9f}));
        QVERIFY(m.selector->selected().empty());
        QVERIFY(!sphere->is_selected());
        QCOMPARE(m.observer.seen, (QStringList{"Selection", "DeSelection"}));
        QVERIFY(!m.selector->active_tool()->active());
    }

    void clickingWhereObjectsOverlapSelectsThemAll() {
        // Ctrl+click: a plain click takes only the nearest.
        Modeller m;
        auto* near_one = m.add<engine::KMeshSphere>({0, 1, 0});
        auto* far_one = m.add<engine::KMeshBox>({0.2f, -1, 0});
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        QTest::mouseClick(front, Qt::LeftButton, Qt::ControlModifier, pixel(front, {0.1f, 0, 0.1f}));
        QCOMPARE(m.selector->selected(), (engine::KEntityList{near_one, far_one}));
        const KVector placed =
            m.selector->active_tool()->handle_matrix(engine::KTool::kCentre).translation_part();
        QVERIFY(std::fabs(placed.x - 0.1f) < 1e-5f && std::fabs(placed.y) < 1e-5f);
    }

    void draggingTheMoveToolsXHandleChangesOnlyX() {
        Modeller m;
        auto* sphere = m.add<engine::KMeshSphere>();
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        QTest::mouseClick(front, Qt::LeftButton, {}, pixel(front, {0.1f, 0, 0.1f}));
        const std::size_t before = sphere->transforms().count();
        const KVector tip =
            m.selector->active_tool()->handle_matrix(engine::KTool::kXTip).translation_part();
        const QPoint start = pixel(front, tip);
        // A wandering path: down, up and sideways; only the x component may count.
        drag(front, start,
             {start + QPoint(5, 30), start + QPoint(-20, -40), start + QPoint(-40, 25)});
        QCOMPARE(sphere->transforms().count(), before + 1);
        const engine::KMatrix& moved = last_matrix(sphere);
        QCOMPARE(moved[13], 0.0f);
        QCOMPARE(moved[14], 0.0f);
        // The front pane looks along −y, so x grows to the left.
        const double expected = 40 * units_per_pixel(front);
        QVERIFY2(std::fabs(moved[12] - expected) < 0.02, qPrintable(QString::number(moved[12])));
        // The handles follow the selection to its new place.
        const KVector placed =
            m.selector->active_tool()->handle_matrix(engine::KTool::kCentre).translation_part();
        QVERIFY(std::fabs(placed.x - moved[12]) < 1e-5f);
    }

    void eachDragAddsOneMatrixPerSelectedEntity() {
        Modeller m;
        auto* a = m.add<engine::KMeshSphere>({0, 1, 0});
        auto* b = m.add<engine::KMeshCylinder>({0, -1, 0});
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        QTest::mouseClick(front, Qt::LeftButton, Qt::ControlModifier, pixel(front, {0.1f, 0, 0.1f}));
        QCOMPARE(m.selector->selected().size(), std::size_t(2));
        const std::size_t a0 = a->transforms().count(), b0 = b->transforms().count();
        for (int i = 1; i <= 2; ++i) {
            const KVector tip =
                m.selector->active_tool()->handle_matrix(engine::KTool::kZTip).translation_part();
            const QPoint start = pixel(front, tip);
            drag(front, start,
                 {start + QPoint(0, -10), start + QPoint(3, -20), start + QPoint(0, -25)});
            QCOMPARE(a->transforms().count(), a0 + std::size_t(i));
            QCOMPARE(b->transforms().count(), b0 + std::size_t(i));
            QVERIFY(last_matrix(a)[14] > 0.1f);
            QCOMPARE(last_matrix(a)[14], last_matrix(b)[14]);
        }
    }

    void rotateDragTurnsTheSelectionWithThePointer() {
        Modeller m;
        auto* sphere = m.add<engine::KMeshSphere>();
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        QTest::mouseClick(front, Qt::LeftButton, {}, pixel(front, {0.1f, 0, 0.1f}));
        m.frame->action(kCmdRotation)->trigger();
        QVERIFY(m.frame->action(kCmdRotation)->isChecked());
        QVERIFY(!m.frame->action(kCmdTranslation)->isChecked());
        auto* tool = dynamic_cast<engine::KToolRotate*>(m.selector->active_tool());
        QVERIFY(tool != nullptr && tool->active());
        frame_of(front);
        // The ring round y faces the viewer in this pane: a circle of the handle scale's radius
        // round the centre. Press on it to the screen right of the centre (world −x), then go
        // round it to straight above (world +z), a quarter turn anticlockwise about +y.
        const QPointF exact = projected(front, {0, 0, 0});
        const QPoint centre = exact.toPoint();
        const double radius = expected_handle_scale(front, {0, 0, 0}) / units_per_pixel(front);
        QVERIFY(radius > 20);
        const int r = int(std::lround(radius));
        const QPoint from = centre + QPoint(r, 0), to = centre + QPoint(0, -r);
        drag(front, from, {centre + QPointF(radius * 0.7071, -radius * 0.7071).toPoint(), to});
        QCOMPARE(tool->axis(), int(engine::KTool::kAxisY));
        // The angle the pointer swept about the centre, as seen on the screen.
        const QPointF a = from - exact, b = to - exact;
        const double swept = std::acos((a.x() * b.x() + a.y() * b.y()) / std::hypot(a.x(), a.y()) /
                                       std::hypot(b.x(), b.y()));
        QVERIFY2(std::fabs(tool->angle() - swept) < 1e-3,
                 qPrintable(QString("%1 %2").arg(tool->angle()).arg(swept)));
        // Turned the way the pointer went: the press direction (world −x) onto the current one.
        const KVector press_direction =
            engine::normalise(tool->press_point() - tool->rotation_centre());
        const KVector current_direction =
            engine::normalise(tool->current_point() - tool->rotation_centre());
        QVERIFY(std::fabs(press_direction.x + 1) < 0.01f &&
                std::fabs(current_direction.z - 1) < 0.01f);
        const KVector turned = engine::transform_point(last_matrix(sphere), press_direction);
        QVERIFY2(engine::length(turned - current_direction) < 1e-3f,
                 qPrintable(QString("%1 %2 %3").arg(turned.x).arg(turned.y).arg(turned.z)));
    }

    void scaleDragOfTenUnitsDoublesTheSize() {
        Modeller m;
        auto* sphere = m.add<engine::KMeshSphere>();
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        m.frame->action(kCmdScale)->trigger();
        QVERIFY(m.frame->action(kCmdScale)->isChecked());
        QTest::mouseClick(front, Qt::LeftButton, {}, pixel(front, {0.1f, 0, 0.1f}));
        QVERIFY(dynamic_cast<engine::KToolScale*>(m.selector->active_tool()) != nullptr);
        const KVector tip =
            m.selector->active_tool()->handle_matrix(engine::KTool::kXTip).translation_part();
        const QPoint start = pixel(front, tip);
        // 10 units along +x, which is to the left in this pane.
        const int pixels = int(std::lround(10.0 / units_per_pixel(front)));
        drag(front, start, {start - QPoint(pixels / 2, 0), start - QPoint(pixels, 3)});
        const engine::KMatrix& scaled = last_matrix(sphere);
        QVERIFY2(std::fabs(scaled[0] - 2.0f) < 0.01f, qPrintable(QString::number(scaled[0])));
        QCOMPARE(scaled[5], 1.0f);
        QCOMPARE(scaled[10], 1.0f);
        QVERIFY(std::fabs(sphere->transforms().world_half_extent().x - 1.0f) < 0.01f);
    }

    void framesShowTheClearColourAndTheGridColours() {
        Modeller m;
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        QImage image = frame_of(front);
        QVERIFY2(near_colour(image.pixel(2, 2), 128, 128, 128), qPrintable(describe(image, {2, 2})));
        // Front grid: the x and z axes in black, the lines at ±1 minor.
        QPoint at = pixel(front, {0, 0, 0.55f});
        QVERIFY2(colour_near(image, at, 0, 0, 0), qPrintable(describe(image, at)));
        at = pixel(front, {0.55f, 0, 0});
        QVERIFY2(colour_near(image, at, 0, 0, 0), qPrintable(describe(image, at)));
        at = pixel(front, {1, 0, 0.55f});
        QVERIFY2(colour_near(image, at, 87, 87, 87), qPrintable(describe(image, at)));
        // Perspective grid in the xy plane: every second line is major.
        CRenderWnd* perspective = m.pane(1, 1);
        image = frame_of(perspective);
        // A major line, at ±2 along x or y, somewhere in the picture.
        at = QPoint(-100, -100);
        for (float t : {0.5f, -0.5f, 1.5f, -1.5f}) {
            for (KVector p :
                 {KVector{2, t, 0}, KVector{-2, t, 0}, KVector{t, 2, 0}, KVector{t, -2, 0}}) {
                if (image.rect().adjusted(3, 3, -3, -3).contains(pixel(perspective, p)))
                    at = pixel(perspective, p);
            }
        }
        QVERIFY(image.rect().contains(at));
        QVERIFY2(colour_near(image, at, 64, 64, 64), qPrintable(describe(image, at)));
        at = pixel(perspective, {1, 0.5f, 0});
        QVERIFY2(colour_near(image, at, 87, 87, 87), qPrintable(describe(image, at)));
        at = pixel(perspective, {0.5f, 0.5f, 0});
        QVERIFY2(near_colour(image.pixel(at), 128, 128, 128), qPrintable(describe(image, at)));
        // The axis triad in the lower-left corner: x red, y green, z blue.
        const int bottom = image.height() - 1;
        bool red = false, green = false, blue = false;
        for (int y = bottom - 49; y <= bottom; ++y) {
            for (int x = 0; x < 50; ++x) {
                red |= near_colour(image.pixel(x, y), 255, 0, 0, 40);
                green |= near_colour(image.pixel(x, y), 0, 255, 0, 40);
                blue |= near_colour(image.pixel(x, y), 0, 0, 255, 40);
            }
        }
        QVERIFY(red && green && blue);
    }

    void aSelectedObjectShowsItsBrackets() {
        Modeller m;
        m.add<engine::KMeshSphere>();
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        // Along the top edge of the unit box, inside the bracket's 0.3 reach and clear of the
        // sphere and the grid.
        QImage image = frame_of(front);
        const QPoint bracket = pixel(front, {-0.35f, 0, 0.5f});
        QVERIFY2(!colour_near(image, bracket, 255, 255, 255, 1),
                 qPrintable(describe(image, bracket)));
        QTest::mouseClick(front, Qt::LeftButton, {}, pixel(front, {0.1f, 0, 0.1f}));
        image = frame_of(front);
        QVERIFY2(colour_near(image, bracket, 255, 255, 255, 1),
                 qPrintable(describe(image, bracket)));
        // The middle of the top edge lies between the brackets.
        const QPoint gap = pixel(front, {0, 0, 0.5f});
        QVERIFY2(!colour_near(image, gap + QPoint(0, -1), 255, 255, 255, 0),
                 qPrintable(describe(image, gap)));
        // The move handles: the x tip red (drawn over everything).
        const KVector tip =
            m.selector->active_tool()->handle_matrix(engine::KTool::kXTip).translation_part();
        QVERIFY(colour_near(image, pixel(front, tip), 255, 0, 0, 1));
    }

    // Selecting in the Top pane, whose camera stands 20 units away, must not blow the handles
    // up in the other panes: each pane draws them at its own size, inside its picture, and
    // they can be dragged there.
    void handlesFitAndCanBeGrabbedInEveryPane() {
        Modeller m;
        auto* sphere = m.add<engine::KMeshSphere>();
        QVERIFY(m.show());
        CRenderWnd* top = m.pane(0, 0);
        frame_of(top);
        QTest::mouseClick(top, Qt::LeftButton, {}, pixel(top, {0.1f, 0.1f, 0}));
        QCOMPARE(m.selector->selected(), engine::KEntityList{sphere});
        const struct {
            const char* tip;
            KVector axis;
            int r, g, b;
        } tips[] = {
            {"x", {1, 0, 0}, 255, 0, 0}, {"y", {0, 1, 0}, 0, 255, 0}, {"z", {0, 0, 1}, 0, 0, 255}};
        for (int i = 0; i < 4; ++i) {
            CRenderWnd* window = m.pane(i / 2, i % 2);
            const QImage image = frame_of(window);
            const double s = expected_handle_scale(window, {0, 0, 0});
            for (const auto& tip : tips) {
                // A tip pointing at the viewer hides behind the centre; the others show.
                const KVector at = float(s) * tip.axis;
                const KVector seen_from = window->camera()->position();
                if (engine::length(engine::cross(engine::normalise(seen_from), tip.axis)) < 0.1f)
                    continue;
                const QPoint p = pixel(window, at);
                const QString where =
                    QString("%1 tip in pane %2: %3").arg(tip.tip).arg(i).arg(describe(image, p));
                QVERIFY2(image.rect().adjusted(5, 5, -5, -5).contains(p), qPrintable(where));
                QVERIFY2(colour_near(image, p, tip.r, tip.g, tip.b, 1), qPrintable(where));
            }
        }
        // Drag the z tip up in the Front pane: the sphere follows along z only.
        CRenderWnd* front = m.pane(0, 1);
        const std::size_t before = sphere->transforms().count();
        const QPoint start = pixel(front, {0, 0, float(expected_handle_scale(front, {0, 0, 0}))});
        drag(front, start, {start + QPoint(2, -15), start + QPoint(0, -30)});
        QCOMPARE(sphere->transforms().count(), before + 1);
        const engine::KMatrix& moved = last_matrix(sphere);
        QVERIFY2(std::fabs(moved[14] - 30 * units_per_pixel(front)) < 0.02,
                 qPrintable(QString::number(moved[14])));
        QCOMPARE(moved[12], 0.0f);
        QCOMPARE(moved[13], 0.0f);
    }

    // Each tool shows its own handles: the move tool arrows with cone heads, the rotate tool a
    // ring round the axis the pane looks along, the scale tool boxes; the handle under the
    // pointer turns yellow until the pointer moves off it or leaves the pane.
    void handlesLookAsTheirToolAndTheOneUnderThePointerLightsUp() {
        Modeller m;
        m.add<engine::KMeshSphere>();
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        QTest::mouseClick(front, Qt::LeftButton, {}, pixel(front, {0.1f, 0, 0.1f}));
        const double s = expected_handle_scale(front, {0, 0, 0});
        const double upp = units_per_pixel(front);
        // Points of the picture, worked out from the handle scale: across an arrow's head, just
        // behind its point, and on its shaft; halfway between two box tips' centres; on the ring.
        const QPoint head = pixel(front, {float(1.1 * s), 0, 0});
        const QPoint beside_head = pixel(front, {float(1.1 * s), 0, float(0.09 * s)});
        const QPoint box_corner = pixel(front, {float(1.08 * s), 0, float(0.08 * s)});
        const QPoint shaft = pixel(front, {float(0.5 * s), 0, 0});
        const QPoint on_ring = pixel(front, {float(-s * 0.7071), 0, float(s * 0.7071)});
        QImage image = frame_of(front);
        // Arrow: the head is as wide as 0.18·s at its base, narrowing to its point; a box tip
        // would fill the corner that a cone leaves empty.
        QVERIFY2(colour_near(image, head, 255, 0, 0, 0), qPrintable(describe(image, head)));
        QVERIFY2(colour_near(image, shaft, 255, 0, 0, 1), qPrintable(describe(image, shaft)));
        QVERIFY2(!colour_near(image, box_corner, 255, 0, 0, 0), qPrintable(describe(image, box_corner)));
        QVERIFY(!colour_near(image, beside_head, 255, 0, 0, 0));
        QVERIFY(!colour_near(image, on_ring, 0, 255, 0, 1));

        // The pointer on the X head: yellow there, and a hand for the pointer.
        QTest::mouseMove(front, head);
        image = frame_of(front);
        QVERIFY2(colour_near(image, head, 255, 255, 0, 0), qPrintable(describe(image, head)));
        QVERIFY2(colour_near(image, shaft, 255, 255, 0, 1), qPrintable(describe(image, shaft)));
        QCOMPARE(front->cursor().shape(), Qt::OpenHandCursor);
        keep_picture(m.frame.get(), "move-handles-hover");
        // Not in the other panes.
        CRenderWnd* top = m.pane(0, 0);
        const QImage top_image = frame_of(top);
        const QPoint top_head = pixel(top, {float(expected_handle_scale(top, {0, 0, 0})), 0, 0});
        QVERIFY2(colour_near(top_image, top_head, 255, 0, 0, 1), qPrintable(describe(top_image, top_head)));
        // Off the handle, back to red.
        QTest::mouseMove(front, shaft + QPoint(0, int(0.3 * s / upp)));
        image = frame_of(front);
        QVERIFY2(colour_near(image, head, 255, 0, 0, 0), qPrintable(describe(image, head)));
        QCOMPARE(front->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(front, head);
        QVERIFY(colour_near(frame_of(front), head, 255, 255, 0, 0));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(front, &leave);
        QVERIFY(colour_near(frame_of(front), head, 255, 0, 0, 0));

        // Rotate: the ring round y, in green; no arrow heads.
        m.frame->action(kCmdRotation)->trigger();
        image = frame_of(front);
        QVERIFY2(colour_near(image, on_ring, 0, 255, 0, 1), qPrintable(describe(image, on_ring)));
        QVERIFY(!colour_near(image, head, 255, 0, 0, 1));
        QTest::mouseMove(front, on_ring);
        image = frame_of(front);
        QVERIFY2(colour_near(image, on_ring, 255, 255, 0, 1), qPrintable(describe(image, on_ring)));
        keep_picture(m.frame.get(), "rotate-handles-hover");

        // Scale: box tips, filling the corner beside the tip's centre.
        m.frame->action(kCmdScale)->trigger();
        image = frame_of(front);
        QVERIFY2(colour_near(image, box_corner, 255, 0, 0, 0), qPrintable(describe(image, box_corner)));
        QVERIFY(!colour_near(image, on_ring, 0, 255, 0, 1));
        keep_picture(m.frame.get(), "scale-handles");
    }

    void spotAndCameraGlyphsDrawInTheirOwnColour() {
        Modeller m;
        // Drawn first, the lit yellow sphere leaves its material behind.
        m.add<engine::KMeshSphere>({-1.2f, 0.6f, 0});
        m.add<engine::KMeshSpotLight>();
        // The boxes are what the user moves: 4 units in a box's own space (scaled by 0.2) put
        // its target box at (0.8, −0.8, −0.5).
        auto* camera_glyph = m.add<engine::KMeshCamera>();
        camera_glyph->target_box().transforms().push(engine::KMatrix::translation(4, -4, 0));
        QVERIFY(m.show());
        CRenderWnd* perspective = m.pane(1, 1);
        const QImage image = frame_of(perspective);
        // On the top faces of the target boxes (0.2 wide at z = −0.5), beside the black segment
        // that joins the box centres.
        for (const KVector& p : {KVector{0.05f, -0.05f, -0.4f}, KVector{0.85f, -0.85f, -0.4f}}) {
            const QPoint at = pixel(perspective, p);
            QVERIFY2(near_colour(image.pixel(at), 255, 255, 255), qPrintable(describe(image, at)));
        }
        // And in a wireframe pane after the sphere, the box edges are white lines.
        CRenderWnd* front = m.pane(0, 1);
        const QImage wire = frame_of(front);
        const QPoint edge = pixel(front, {0.1f, 0, -0.45f});
        QVERIFY2(colour_near(wire, edge, 255, 255, 255, 1), qPrintable(describe(wire, edge)));
    }

    void thePointLightGlyphIsWireframeInAShadedPane() {
        Modeller m;
        m.add<engine::KMeshLight>({0, 0, 0.5f});
        auto* sphere = m.add<engine::KMeshSphere>({-1.2f, 0.6f, 0});
        QVERIFY(m.show());
        CRenderWnd* perspective = m.pane(1, 1);
        QCOMPARE(perspective->viewport()->display_mode, 3);
        const QImage image = frame_of(perspective);
        // The glyph's centre lies inside the face turned to the camera: not filled.
        const QPoint inside = pixel(perspective, {0, 0, 0.5f});
        QVERIFY2(!colour_near(image, inside, 255, 255, 255, 1),
                 qPrintable(describe(image, inside)));
        // Its edges are drawn, unlit white.
        const QPoint edge = pixel(perspective, {0.25f, 0.25f, 0.5f});
        QVERIFY2(colour_near(image, edge, 255, 255, 255), qPrintable(describe(image, edge)));
        // The sphere in the same pane is filled and lit.
        const QPoint body = pixel(perspective, {-1.2f, 0.6f, 0});
        const QRgb lit = image.pixel(body);
        QVERIFY2(qRed(lit) > 140 && qGreen(lit) > 140 && qBlue(lit) < qRed(lit) - 60,
                 qPrintable(describe(image, body)));
        Q_UNUSED(sphere);
    }

    void contextMenuSwitchesDisplayModeAndCamera() {
        Modeller m;
        m.add<engine::KMeshSphere>();
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        QTest::mouseClick(front, Qt::RightButton, {}, QPoint(20, 20));
        QMenu* menu = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
        }));
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QString("|")
                                              : action->objectName() + " " + shown_text(action));
        QStringList expected{"163 Smooth & Highlight", "164 WireFrame", "165 Points", "|"};
        // The "&" is shown, not taken for a shortcut on the space after it.
        QVERIFY(QKeySequence::mnemonic(menu->findChild<QAction*>("163")->text()).isEmpty());
        int id = CRenderWnd::kCmdFirstEngineCamera;
        for (const std::string& name : m.engine.cameras().names())
            expected << QString("%1 %2").arg(id++).arg(QString::fromStdString(name));
        QCOMPARE(entries, expected);

        menu->findChild<QAction*>("165")->trigger();
        menu->close();
        QCOMPARE(front->viewport()->display_mode, 1);

        // Switch the front pane to the top camera: its grid turns into the xy plane.
        const auto names = m.engine.cameras().names();
        const int top = int(std::find(names.begin(), names.end(), "Top") - names.begin());
        front->create_context_menu(front)
            ->findChild<QAction*>(QString::number(CRenderWnd::kCmdFirstEngineCamera + top))
            ->trigger();
        QCOMPARE(front->camera(), &m.engine.cameras().find("Top")->camera());
        QCOMPARE(front->viewport()->camera, front->camera());
        QCOMPARE(front->viewport()->grid_axis_v.y, 1.0f);
        QCOMPARE(front->viewport()->grid_axis_v.z, 0.0f);
        // Looking down: the y axis runs up the picture now.
        const QImage image = frame_of(front);
        const QPoint on_y_axis = pixel(front, {0, 0.8f, 0});
        QVERIFY(on_y_axis.y() < image.height() / 2);
        QVERIFY2(colour_near(image, on_y_axis, 0, 0, 0), qPrintable(describe(image, on_y_axis)));
    }

    void documentCameraItemsFollowTheEngineCameras() {
        Modeller m;
        engine::KMeshCamera* glyph = m.add<engine::KMeshCamera>();
        glyph->camera().look_at({0, 0, 5}, {0, 0, 0});
        glyph->camera().set_projection(45, 1, 1, 100);
        CRenderWnd::set_camera_items_source([&] {
            return std::vector<CRenderWnd::NamedCamera>{{"Camera01", &glyph->camera()}};
        });
        QVERIFY(m.show());
        CRenderWnd* front = m.pane(0, 1);
        frame_of(front);
        std::unique_ptr<QMenu> menu(front->create_context_menu(nullptr));
        QAction* item =
            menu->findChild<QAction*>(QString::number(CRenderWnd::kCmdFirstDocumentCamera));
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(), QString("Camera01"));
        item->trigger();
        QCOMPARE(front->camera(), &glyph->camera());
        QCOMPARE(front->viewport()->grid_axis_v.y, 1.0f);
        frame_of(front);
        // Once the item is gone, the pane goes back to its own camera.
        CRenderWnd::set_camera_items_source({});
        frame_of(front);
        QCOMPARE(front->camera(), &m.engine.cameras().find("Front")->camera());
    }

    void panesLetGoOfAnEngineThatIsDestroyed() {
        auto m = std::make_unique<Modeller>();
        QVERIFY(m->show());
        CRenderWnd* front = m->pane(0, 1);
        frame_of(front);
        QVERIFY(front->target() != nullptr);
        std::unique_ptr<CMainFrame> frame = std::move(m->frame);
        m.reset();
        QCOMPARE(front->target(), nullptr);
        const QImage image = frame_of(front);
        QVERIFY(near_colour(image.pixel(image.rect().center()), 128, 128, 128));
    }
};

QUORVANE_GUI_TEST_MAIN(ViewsTest)
#include "views_test.moc"
