#pragma once
// One of the four panes: a frame that shows the active-pane border around the OpenGL window
// the engine draws the scene into. The window finds everything it shows through the current
// engine (scene "Scene1", selection "SceneSel1", the camera named after the pane) and draws
// only its grey background while there is no engine.

#include <QOpenGLWidget>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/render_target.h"
#include "scene/document.h"

class QLabel;
class QMenu;
class QRubberBand;

namespace engine {
class KCamera;
class KSceneSelector;
class KViewport;
}  // namespace engine

namespace app {

class CQuorvaneView;

// The pane's drawing window (control id 1000). It owns one render target and one viewport of
// the engine, forwards the left button and pointer moves to the selection and offers the
// display modes and the cameras in its context menu.
class CRenderWnd : public QOpenGLWidget,
                   public engine::KRedrawListener,
                   public engine::KRenderSurface {
    Q_OBJECT
public:
    // Context-menu command ids.
    enum Command : int {
        kCmdShaded = 163,
        kCmdWireFrame = 164,
        kCmdPoints = 165,
        kCmdFirstEngineCamera = 1010,
        kCmdFirstDocumentCamera = 2010,
    };
    using NamedCamera = std::pair<std::string, engine::KCamera*>;
    // The document's camera items, in its order (the menu lists them after the engine's).
    using CameraItemsSource = std::function<std::vector<NamedCamera>()>;
    static void set_camera_items_source(CameraItemsSource source);
    // Hears each finished tool drag that placed the selection anew: the tool's kind and the
    // selected entities' stacks before and after it.
    using DragRecorder =
        std::function<void(int tool_kind, scene::TransformState before, scene::TransformState after)>;
    static void set_drag_recorder(DragRecorder recorder);

    explicit CRenderWnd(CQuorvaneView* view);
    ~CRenderWnd() override;
    CQuorvaneView* view() const { return view_; }

    // Binds the window to the current engine (target, viewport, camera, scene, selection) when
    // it is not bound yet; answers whether it is bound.
    bool bind_engine();
    // Gives back the target and the viewport (the document is being reset).
    void release_engine();

    engine::KViewport* viewport() const { return viewport_; }
    engine::KCamera* camera() const { return camera_; }
    engine::KSceneSelector* selector() const { return selector_; }
    engine::KRenderTarget* target() const { return target_; }

    // Shows the scene through camera; the grid lies in the plane that name calls for.
    void switch_to_camera(engine::KCamera* camera, const std::string& name);
    // Shows the engine camera registered under name (nothing changes when there is none).
    bool switch_to_camera(const std::string& name);
    void set_display_mode(int mode);
    // Fits the pane's camera to the box (a selection's or the scene's).
    void frame_box(const engine::KVector& minimum, const engine::KVector& maximum);
    // The pane's camera name as the label in its top-left corner shows it.
    QString camera_label() const;
    // The context menu as the right button shows it; its actions run the commands.
    QMenu* create_context_menu(QWidget* parent);
    void run_command(int command_id);

    void redraw() override;
    void engine_destroyed() override;

    bool make_current() override;
    bool swap_buffers() override { return true; }
    void done_current() override {}

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Gesture { none, pick, band, pan, orbit };
    // After the camera moved: the label, the handles' size, the next click picks afresh.
    void camera_changed();
    void update_label();
    // The point the perspective pane orbits round: the selection's centre, else the scene's.
    engine::KVector orbit_pivot() const;
    void report_pointer(const QPointF& pixel);
    // The handle under a pointer with no button down lights up, and the pointer shows a hand.
    void show_hover(engine::KSceneSelector& selector, const QPointF& pixel);
    // Looks up what was missing (the document may register it after the window bound), and
    // drops cameras that are gone.
    void refresh_engine_objects();
    bool camera_exists(const engine::KCamera* camera) const;
    // Window pixels of the event, in the units the target is measured in.
    QPointF pixel_position(const QMouseEvent* event) const;
    // Hands the pane's camera and viewport to the selection before it gets an event.
    engine::KSceneSelector* selector_for_event();

    CQuorvaneView* view_;
    engine::KEngine* engine_ = nullptr;
    engine::KRenderTarget* target_ = nullptr;
    engine::KViewport* viewport_ = nullptr;
    std::string viewport_name_;
    engine::KCamera* camera_ = nullptr;
    engine::KSceneSelector* selector_ = nullptr;
    // The selection's stacks as a left press found them, while that press drags a handle.
    scene::TransformState drag_before_;
    bool dragging_handle_ = false;
    Gesture gesture_ = Gesture::none;
    QPointF press_pixel_;
    QPointF last_pixel_;
    engine::KVector pivot_;
    int band_mode_ = 0;
    QRubberBand* band_ = nullptr;
    QLabel* label_ = nullptr;
};

class CQuorvaneView : public QWidget {
    Q_OBJECT
public:
    // Display modes of a pane.
    enum DisplayMode { kPoints = 1, kWireFrame = 2, kShaded = 3 };
    // Hints of a view update: 0 redraw, 2 the document is being reset.
    enum UpdateHint { kHintRedraw = 0, kHintReset = 2 };

    CQuorvaneView(const QString& camera_name, int display_mode, QWidget* parent = nullptr);

    // The camera and mode the pane starts with (and returns to when the document is renewed).
    const QString& camera_name() const { return camera_name_; }
    void set_camera_name(const QString& name);
    int display_mode() const { return display_mode_; }
    void set_display_mode(int mode);
    CRenderWnd* render_window() const { return render_window_; }

    // The document's update of its views.
    void on_update(int hint);

    bool is_active() const { return active_; }
    void set_active(bool active);

signals:
    // The user pressed a mouse button in this pane.
    void activated(CQuorvaneView* view);
    // The pointer's place for the status bar (world coordinates in the orthographic panes;
    // empty elsewhere).
    void pointer_text(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString camera_name_;
    int display_mode_;
    bool active_ = false;
    CRenderWnd* render_window_;
};

}  // namespace app
