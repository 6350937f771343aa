#pragma once
// What the GUI suites share: the modeller started as a user starts it (main window shown,
// messages recorded, the save question answered "no"), the pixels a world point shows at in a
// pane worked out from the pane's own camera, mouse gestures on the real panes, and colour checks
// on their pictures.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "app/quorvane_doc.h"
#include "app/quorvane_view.h"
#include "engine/render/render_target.h"
#include "engine/scene/scene_selector.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "framework/messages.h"
#include "scene/gen_scene.h"
#include "scene/items/light_items.h"

namespace app_test {

using app::CRenderWnd;
using engine::KVector;

// A fresh temporary directory as the working directory while it lives (pictures and files a
// test makes land there); the one before comes back after.
class ScratchWorkingDirectory {
public:
    ScratchWorkingDirectory() { QDir::setCurrent(directory_.path()); }
    ~ScratchWorkingDirectory() { QDir::setCurrent(previous_); }
    QString path() const { return directory_.path(); }

private:
    QString previous_ = QDir::currentPath();
    QTemporaryDir directory_;
};

// Where a world point shows in a pane, in the pane's window pixels (y downwards).
inline QPointF projected(CRenderWnd* window, const KVector& p) {
    const engine::KCamera& camera = *window->camera();
    const engine::KMatrix c = camera.projection_matrix() * camera.view_matrix();
    const double x = c[0] * p.x + c[4] * p.y + c[8] * p.z + c[12];
    const double y = c[1] * p.x + c[5] * p.y + c[9] * p.z + c[13];
    const double w = c[3] * p.x + c[7] * p.y + c[11] * p.z + c[15];
    const engine::KPixelRect rect = window->viewport()->pixel_rect();
    const double ratio = window->devicePixelRatioF();
    const double gl_y = rect.y + (y / w + 1) / 2 * rect.height;
    return QPointF(rect.x + (x / w + 1) / 2 * rect.width, window->target()->height() - gl_y) / ratio;
}

inline QPoint pixel(CRenderWnd* window, const KVector& p) {
    return projected(window, p).toPoint();
}

// Half the height an orthographic pane shows: tan(fov / 2)·near.
inline double half_height(CRenderWnd* window) {
    const engine::KCamera& camera = *window->camera();
    return std::tan(camera.field_of_view() * M_PI / 360.0) * camera.near_distance();
}

// World units per window pixel of an orthographic pane.
inline double units_per_pixel(CRenderWnd* window) {
    return 2.0 * half_height(window) / window->height();
}

// Press at from, move through the points with the button held, release at the last.
inline void drag(QWidget* widget, QPoint from, std::initializer_list<QPoint> path,
                 Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(widget, button, keys, from);
    QPoint last = from;
    for (QPoint p : path) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                         button, keys);
        QApplication::sendEvent(widget, &move);
        last = p;
    }
    QTest::mouseRelease(widget, button, keys, last);
}

// A drag from one point to another in four even steps.
inline void drag(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint from,
                 QPoint to) {
    const QPoint steps[] = {from + (to - from) / 4, from + (to - from) / 2,
                            from + (to - from) * 3 / 4, to};
    drag(widget, from, {steps[0], steps[1], steps[2], steps[3]}, button, keys);
}

// Notches of the mouse wheel at a point (positive: away from the user).
inline void wheel(QWidget* widget, QPoint at, int notches) {
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

inline bool near_colour(QRgb rgb, int r, int g, int b, int tolerance = 2) {
    return std::abs(qRed(rgb) - r) <= tolerance && std::abs(qGreen(rgb) - g) <= tolerance &&
           std::abs(qBlue(rgb) - b) <= tolerance;
}

// Some pixel within radius of at has the colour.
inline bool colour_near(const QImage& image, QPoint at, int r, int g, int b, int radius = 2) {
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && near_colour(image.pixel(p), r, g, b)) return true;
        }
    }
    return false;
}

inline QString describe(const QImage& image, QPoint at) {
    const QRgb rgb = image.pixel(at);
    return QString("(%1, %2) is %3 %4 %5")
        .arg(at.x())
        .arg(at.y())
        .arg(qRed(rgb))
        .arg(qGreen(rgb))
        .arg(qBlue(rgb));
}

// With QUORVANE_SHOT_DIR set, keeps a picture of the window for a person to look at.
inline void keep_picture(QWidget* window, const QString& name) {
    const QByteArray dir = qgetenv("QUORVANE_SHOT_DIR");
    if (!dir.isEmpty()) window->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// The modeller as a suite's tests meet it. A suite derives from it beside QObject, calls
// start() from its init() and stop() from its cleanup().
class ModellerFixture {
protected:
    // Starts the application with its main window shown (at size, when given) and exposed;
    // false when the window never showed.
    bool start(QSize size = {}) {
        messages = std::make_unique<framework::ScopedMessageCapture>();
        // New after a change asks whether to save the scene: these suites do not.
        framework::set_question_handler([](const std::string&) { return framework::Answer::no; });
        application = std::make_unique<app::CQuorvaneApp>(false);
        if (size.isValid()) frame()->resize(size);
        frame()->show();
        return QTest::qWaitForWindowExposed(frame());
    }
    void stop() {
        application.reset();
        framework::set_question_handler({});
        messages.reset();
    }

    app::CMainFrame* frame() { return application->main_frame(); }
    app::CQuorvaneDoc* document() { return application->document(); }
    scene::EngGenScene& scene() { return *document()->core().current_scene(); }
    engine::KSceneSelector& selection() { return *document()->core().selection(); }
    CRenderWnd* pane(int row, int column) { return frame()->view(row, column)->render_window(); }
    // A control of an option panel on show in the Options bar, by the panel's and its own ids.
    template <class T>
    T* control(const char* dialog, const char* id) {
        QWidget* panel = frame()->options_bar()->findChild<QWidget*>(dialog);
        return panel == nullptr ? nullptr : panel->findChild<T*>(id);
    }

    std::unique_ptr<app::CQuorvaneApp> application;
    std::unique_ptr<framework::ScopedMessageCapture> messages;
};

// A sphere wearing the material at the origin and a white point light at (4, 4, 4), beside the
// "Prespective" camera, made through the Create commands.
inline void add_lit_sphere(app::CMainFrame* frame, scene::EngGenScene& scene, const std::string& material) {
    frame->action(app::kCmdSphere)->trigger();
    scene.items().back()->material_name = material;
    frame->action(app::kCmdPointLight)->trigger();
    auto* light = dynamic_cast<scene::EngGenPointLight*>(scene.items().back().get());
    light->light.colour = scene::pack_rgb(255, 255, 255);
    light->entity()->transforms().push(engine::KMatrix::translation(4, 4, 4));
}

}  // namespace app_test
