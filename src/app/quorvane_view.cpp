/*
 * Turns one pane's Qt events into engine calls: CQuorvaneView is a bordered container that holds
 * one CRenderWnd, and the window binds itself lazily to the engine's current instance whenever it
 * paints or handles input. Binding creates a render target, a uniquely named viewport, and links
 * to the scene, the shared selector and a camera; release_engine undoes this in reverse, and
 * engine_destroyed only drops the pointers. A mouse press either picks through the selector or
 * starts a pan or an orbit. Moves then drive the navigation, a rubber band or the selector. A
 * release finishes a band selection or hands a handle drag to a recorder. All panes share two
 * function-local statics: the source of document cameras and the drag recorder.
 */
#include "app/quorvane_view.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <cmath>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QVBoxLayout>

#include "engine/render/gl_render_device.h"
#include "engine/scene/scene_selector.h"
#include "engine/scene/scene.h"
#include "engine/view/camera.h"
#include "engine/view/navigation.h"
#include "engine/view/viewport.h"

namespace app {

namespace {

// Used as all four layout margins of CQuorvaneView, so the render window never covers the border
// that paintEvent draws.
constexpr int kBorder = 3;  // room for the two nested rectangles of the active-pane border
// Clear colour of both the engine viewport and the fallback clear in paintGL, so an unbound pane
// looks the same as an empty one.
const engine::KColour kPaneGrey{0.5f, 0.5f, 0.5f, 1.0f};

// Function-local static shared by every CRenderWnd; it stays empty until set_camera_items_source
// installs a function.
CRenderWnd::CameraItemsSource& camera_items_source() {
    static CRenderWnd::CameraItemsSource source;
    return source;
}

// Calls the source on every use, so the list reflects the document's cameras at that moment; with
// no source installed it yields an empty list.
std::vector<CRenderWnd::NamedCamera> camera_items() {
    const auto& source = camera_items_source();
    return source ? source() : std::vector<CRenderWnd::NamedCamera>{};
}

// The engine's cameras in registry order.
std::vector<CRenderWnd::NamedCamera> engine_cameras(engine::KEngine& engine) {
    // Menu ids are offsets into this order, so run_command rebuilds the same list to map an id
    // back to its camera.
    std::vector<CRenderWnd::NamedCamera> cameras;
    engine.cameras().for_each([&](const std::string& name, const engine::KCameraItem& item) {
        cameras.emplace_back(name, &const_cast<engine::KCameraItem&>(item).camera());
    });
    return cameras;
}

// Shared by all panes; while it is empty, mouseReleaseEvent records no handle drag.
CRenderWnd::DragRecorder& drag_recorder() {
    static CRenderWnd::DragRecorder recorder;
    return recorder;
}

}  // namespace

// Replaces the recorder for every pane, existing and future.
void CRenderWnd::set_drag_recorder(DragRecorder recorder) {
    drag_recorder() = std::move(recorder);
}

// Replaces the camera source for every pane; the menu and camera_exists read it on each call.
void CRenderWnd::set_camera_items_source(CameraItemsSource source) {
    camera_items_source() = std::move(source);
}

// The engine is not bound here; the first paint or input event does it. Mouse tracking delivers
// moves with no button down, for hover and the pointer readout.
CRenderWnd::CRenderWnd(CQuorvaneView* view) : QOpenGLWidget(view), view_(view) {
    setObjectName("1000");
    setMinimumSize(40, 40);
    setMouseTracking(true);
    band_ = new QRubberBand(QRubberBand::Rectangle, this);
    band_->setObjectName("rubberBand");
    label_ = new QLabel(this);
    label_->setObjectName("cameraLabel");
    // Clicks on the camera label fall through to the GL window beneath it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setStyleSheet("QLabel { color: white; background: transparent; padding: 2px 4px; }");
    label_->move(0, 0);
    update_label();
}

CRenderWnd::~CRenderWnd() {
    release_engine();
}

// Rebinds when the current engine changed, releasing the old one first. For the same engine it
// only refreshes the scene, selector and camera links. Otherwise it ensures a GL device exists,
// creates a target, registers for redraws and inserts a viewport that covers the whole target. It
// returns false, leaving the window unbound, when there is no current engine.
bool CRenderWnd::bind_engine() {
    engine::KEngine* engine = engine::KEngine::current();
    if (engine != engine_) release_engine();
    if (engine == nullptr) return false;
    if (engine_ == engine) {
        refresh_engine_objects();
        return true;
    }
    if (engine->device() == nullptr)
        engine->set_device(std::make_unique<engine::KGLRenderDevice>());
    // The target is sized in device pixels: a 400x300 widget at ratio 2 gets an 800x600 target.
    const qreal ratio = devicePixelRatioF();
    engine_ = engine;
    target_ = &engine->device()->create_target(this, int(width() * ratio), int(height() * ratio));
    engine->add_redraw_listener(this);

    auto viewport =
        std::make_unique<engine::KViewport>(target_, engine::KViewportRect{0, 0, 1, 1}, true);
    viewport->clear_colour = kPaneGrey;
    viewport->clear = 1;
    viewport->grid = 1;
    viewport->display_mode = view_->display_mode();
    // A unique name lets the viewports of several panes sit side by side in the engine's registry.
    viewport_name_ = engine->unique_name("ViewPort");
    viewport_ = &engine->viewports().insert(viewport_name_, std::move(viewport));
    target_->add_viewport(viewport_);
    refresh_engine_objects();
    // If the engine has no camera under the view's name, camera_ stays null and the label shows
    // the view's name instead.
    switch_to_camera(view_->camera_name().toStdString());
    return true;
}

// The shared selector is detached only while it points at this pane's viewport, so another pane's
// view stays intact. Clearing the drag state drops a drag in progress without recording it.
void CRenderWnd::release_engine() {
    if (engine_ == nullptr) return;
    if (selector_ != nullptr && selector_->viewport() == viewport_)
        selector_->set_view(nullptr, nullptr);
    if (target_ != nullptr) {
        target_->remove_viewport(viewport_);
        target_->close();
        if (engine_->device()) engine_->device()->remove_target(target_);
    }
    engine_->viewports().take(viewport_name_);
    engine_->remove_redraw_listener(this);
    drag_before_.clear();
    dragging_handle_ = false;
    engine_ = nullptr;
    target_ = nullptr;
    viewport_ = nullptr;
    viewport_name_.clear();
    camera_ = nullptr;
    selector_ = nullptr;
}

// Unlike release_engine, this calls nothing on the engine; it only forgets what the window held.
void CRenderWnd::engine_destroyed() {
    // Everything the window held belonged to the engine and is going with it.
    drag_before_.clear();
    dragging_handle_ = false;
    engine_ = nullptr;
    target_ = nullptr;
    viewport_ = nullptr;
    viewport_name_.clear();
    camera_ = nullptr;
    selector_ = nullptr;
    // A document that renews its engine makes the new one right after; draw with that one.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

// The scene and selector are looked up by fixed names and only when missing, so links that are
// already set stay in place.
void CRenderWnd::refresh_engine_objects() {
    if (engine_ == nullptr || viewport_ == nullptr) return;
    if (viewport_->scene == nullptr) viewport_->scene = engine_->scenes().find("Scene1");
    if (selector_ == nullptr) {
        selector_ = engine_->selectors().find("SceneSel1");
        viewport_->selector = selector_;
    }
    // A camera item the document deleted must not be drawn through or dragged with.
    if (selector_ != nullptr && selector_->camera() != nullptr &&
        !camera_exists(selector_->camera()))
        selector_->set_view(nullptr, nullptr);
    // A camera that has vanished is dropped here, and the fallback below then picks the view's
    // named camera again.
    if (camera_ != nullptr && !camera_exists(camera_)) {
        camera_ = nullptr;
        viewport_->camera = nullptr;
    }
    if (camera_ == nullptr) switch_to_camera(view_->camera_name().toStdString());
}

// Linear search over both the engine's cameras and the document's cameras, rebuilding both lists
// on each call.
bool CRenderWnd::camera_exists(const engine::KCamera* camera) const {
    if (engine_ == nullptr) return false;
    for (const NamedCamera& entry : engine_cameras(*engine_)) {
        if (entry.second == camera) return true;
    }
    for (const NamedCamera& entry : camera_items()) {
        if (entry.second == camera) return true;
    }
    return false;
}

// Sets camera_ and the label even while unbound; the grid axes follow the given name.
void CRenderWnd::switch_to_camera(engine::KCamera* camera, const std::string& name) {
    camera_ = camera;
    update_label();
    if (viewport_ == nullptr) return;
    viewport_->camera = camera;
    viewport_->set_grid_axes_for(name);
}

// Until a camera is found, the label shows the name the view asked for.
QString CRenderWnd::camera_label() const {
    return camera_ != nullptr ? QString::fromStdString(camera_->name()) : view_->camera_name();
}

void CRenderWnd::update_label() {
    if (label_ == nullptr) return;
    label_->setText(camera_label());
    label_->adjustSize();
}

// Searches only the engine's registry, not the document's camera items; on failure the current
// camera stays.
bool CRenderWnd::switch_to_camera(const std::string& name) {
    if (engine_ == nullptr) return false;
    engine::KCameraItem* item = engine_->cameras().find(name);
    if (item == nullptr) return false;
    switch_to_camera(&item->camera(), name);
    return true;
}

void CRenderWnd::set_display_mode(int mode) {
    if (viewport_ != nullptr) viewport_->display_mode = mode;
}

// The menu holds three display modes, then the engine's cameras, then the document's. Each id is a
// base plus the index in its list, and an entry is checked when it is the current camera.
QMenu* CRenderWnd::create_context_menu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const int mode = viewport_ != nullptr ? viewport_->display_mode : view_->display_mode();
    auto add = [&](int id, const QString& text, bool checked) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        action->setCheckable(true);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, [this, id] { run_command(id); });
    };
    // A lone "&" would mark the space after it as the shortcut and vanish from the label.
    add(kCmdShaded, "Smooth && Highlight", mode == CQuorvaneView::kShaded);
    add(kCmdWireFrame, "WireFrame", mode == CQuorvaneView::kWireFrame);
    add(kCmdPoints, "Points", mode == CQuorvaneView::kPoints);
    menu->addSeparator();
    if (engine::KEngine* engine = engine::KEngine::current()) {
        int i = 0;
        for (const NamedCamera& entry : engine_cameras(*engine))
            add(kCmdFirstEngineCamera + i++, QString::fromStdString(entry.first),
                entry.second == camera_);
    }
    int i = 0;
    for (const NamedCamera& entry : camera_items())
        add(kCmdFirstDocumentCamera + i++, QString::fromStdString(entry.first),
            entry.second == camera_);
    return menu;
}

// The document range is tested before the engine range, so an id at or above
// kCmdFirstDocumentCamera never reaches the engine branch. An index beyond a list that shrank
// after the menu was built is ignored, and unknown ids return without a redraw.
void CRenderWnd::run_command(int id) {
    if (!bind_engine()) return;
    if (id == kCmdShaded || id == kCmdWireFrame || id == kCmdPoints) {
        set_display_mode(id == kCmdShaded ? CQuorvaneView::kShaded
                                          : (id == kCmdWireFrame ? CQuorvaneView::kWireFrame
                                                                 : CQuorvaneView::kPoints));
    } else if (id >= kCmdFirstDocumentCamera) {
        const auto items = camera_items();
        const std::size_t i = std::size_t(id - kCmdFirstDocumentCamera);
        if (i >= items.size()) return;
        // A camera item's grid lies in the xy plane, whatever its name.
        switch_to_camera(items[i].second, items[i].second->name());
    } else if (id >= kCmdFirstEngineCamera) {
        const auto cameras = engine_cameras(*engine_);
        const std::size_t i = std::size_t(id - kCmdFirstEngineCamera);
        if (i >= cameras.size()) return;
        switch_to_camera(cameras[i].second, cameras[i].first);
    } else {
        return;
    }
    redraw();
}

// The engine's redraw notification only schedules a Qt repaint, and painting happens in paintGL.
void CRenderWnd::redraw() {
    update();
}

bool CRenderWnd::make_current() {
    // Painting already runs with the window's context current; this keeps it so.
    makeCurrent();
    return context() != nullptr && context()->isValid();
}

// Nothing to set up here; bind_engine creates the device and target on the first paint.
void CRenderWnd::initializeGL() {}

// Binds on every paint and resizes the target to the current device-pixel size. It also tells the
// target whether it may draw, which depends on the window being minimized. When nothing was
// painted, the grey clear fills the pane.
void CRenderWnd::paintGL() {
    bool painted = false;
    if (bind_engine() && engine_->device() != nullptr) {
        const qreal ratio = devicePixelRatioF();
        target_->resize(int(width() * ratio), int(height() * ratio));
        target_->set_may_draw(!window()->isMinimized());
        painted = target_->paint(*engine_->device());
    }
    if (!painted) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(kPaneGrey.r, kPaneGrey.g, kPaneGrey.b, kPaneGrey.a);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

// The selector and the navigation functions all work in device pixels.
QPointF CRenderWnd::pixel_position(const QMouseEvent* event) const {
    return event->position() * devicePixelRatioF();
}

// One selector serves every pane, so it is pointed at this pane's camera and viewport before each
// use.
engine::KSceneSelector* CRenderWnd::selector_for_event() {
    if (!bind_engine() || selector_ == nullptr) return nullptr;
    selector_->set_view(camera_, viewport_);
    return selector_;
}

// Any press makes this pane the active one first. A right press opens the context menu, which
// deletes itself on close.
void CRenderWnd::mousePressEvent(QMouseEvent* event) {
    emit view_->activated(view_);
    if (event->button() == Qt::RightButton) {
        QMenu* menu = create_context_menu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    // One gesture at a time; but a press with no other button down starts afresh, should a
    // release have gone elsewhere (a message box taking the mouse, say).
    if (event->buttons() == event->button()) {
        if (gesture_ == Gesture::band) band_->hide();
        gesture_ = Gesture::none;
    }
    if (gesture_ != Gesture::none) return;
    const QPointF p = pixel_position(event);
    press_pixel_ = last_pixel_ = p;
    const Qt::KeyboardModifiers keys = event->modifiers();
    // Navigation uses the middle button, or the left button with Alt.
    const bool navigates = event->button() == Qt::MiddleButton ||
                           (event->button() == Qt::LeftButton && (keys & Qt::AltModifier));
    if (navigates) {
        if (!bind_engine() || camera_ == nullptr) return;
        // The perspective pane turns round its pivot; Shift pans it, and the flat panes pan.
        const bool orbits =
            camera_->projection_kind() == engine::kPerspective && !(keys & Qt::ShiftModifier);
        gesture_ = orbits ? Gesture::orbit : Gesture::pan;
        // The pivot is fixed at press time, so the whole drag turns around the same point.
        if (orbits) pivot_ = orbit_pivot();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (engine::KSceneSelector* selector = selector_for_event()) {
        // Ctrl picks every object under the pointer, Shift adds or takes out the nearest one.
        const int mode = (keys & Qt::ControlModifier)  ? engine::kPickAll
                         : (keys & Qt::ShiftModifier) ? engine::kPickToggle
                                                      : engine::kPickNearest;
        // The band's mode ignores Ctrl: Shift toggles and anything else picks the nearest.
        band_mode_ = (keys & Qt::ShiftModifier) ? engine::kPickToggle : engine::kPickNearest;
        // Transforms are captured before the press, because the press itself may grab a handle;
        // they are kept only when a drag actually started.
        scene::TransformState before = scene::capture_transforms(selector->selected());
        selector->press(float(p.x()), float(p.y()), mode);
        const engine::KTool* tool = selector->active_tool();
        dragging_handle_ = tool != nullptr && tool->active() && tool->dragging();
        if (dragging_handle_) drag_before_ = std::move(before);
        // Set even when the click hits nothing, so a later move can turn it into a band.
        gesture_ = Gesture::pick;
    }
}

// Pan and orbit end only once every button is up, so letting go of one of two buttons keeps
// navigating. Other non-left releases are ignored.
void CRenderWnd::mouseReleaseEvent(QMouseEvent* event) {
    const Gesture gesture = gesture_;
    if (gesture == Gesture::pan || gesture == Gesture::orbit) {
        if (event->buttons() == Qt::NoButton) gesture_ = Gesture::none;
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    gesture_ = Gesture::none;
    if (gesture == Gesture::band) {
        band_->hide();
        if (engine::KSceneSelector* selector = selector_for_event()) {
            const QPointF p = pixel_position(event);
            selector->select_in_rectangle(float(press_pixel_.x()), float(press_pixel_.y()),
                                          float(p.x()), float(p.y()), band_mode_);
        }
        return;
    }
    if (engine::KSceneSelector* selector = selector_for_event()) {
        const QPointF p = pixel_position(event);
        const engine::KTool* tool = selector->active_tool();
        // The tool kind is read before release, falling back to move when there is no tool.
        const int kind = tool != nullptr ? tool->kind() : engine::kToolMove;
        selector->release(float(p.x()), float(p.y()));
        if (dragging_handle_) {
            dragging_handle_ = false;
            std::vector<engine::KEntity*> moved;
            // The after state is captured for exactly the entities in the before state, so the two
            // can be compared one to one.
            for (const auto& entry : drag_before_) moved.push_back(entry.first);
            scene::TransformState after = scene::capture_transforms(moved);
            // A click on a handle that moved nothing is no step of the history.
            if (!scene::same_placement(drag_before_, after) && drag_recorder())
                drag_recorder()(kind, std::move(drag_before_), std::move(after));
            drag_before_.clear();
        }
    }
}

void CRenderWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = pixel_position(event);
    const QPointF delta = p - last_pixel_;
    last_pixel_ = p;
    // The readout updates on every move, whatever the gesture.
    report_pointer(p);
    if (gesture_ == Gesture::pan || gesture_ == Gesture::orbit) {
        if (camera_ == nullptr || viewport_ == nullptr) return;
        if (gesture_ == Gesture::pan) {
            engine::pan(*camera_, *viewport_, float(delta.x()), float(delta.y()));
        } else {
            // Half a degree a pixel; dragging up lifts the camera over the pivot.
            constexpr float kRadiansPerPixel = 0.5f * 3.14159265f / 180.0f;
            engine::orbit(*camera_, pivot_, -float(delta.x()) * kRadiansPerPixel,
                          -float(delta.y()) * kRadiansPerPixel);
        }
        camera_changed();
        return;
    }
    if (gesture_ == Gesture::pick && !dragging_handle_ && (event->buttons() & Qt::LeftButton)) {
        // A drag from anywhere but a handle draws a band.
        const QPointF moved = p - press_pixel_;
        // Manhattan distance in device pixels: moving (3,1) from the press starts a band, while
        // (2,1) stays a pick.
        if (std::abs(moved.x()) + std::abs(moved.y()) >= 4.0) gesture_ = Gesture::band;
    }
    if (gesture_ == Gesture::band) {
        const qreal ratio = devicePixelRatioF();
        // The band is a Qt child widget, so its geometry goes back to logical pixels.
        band_->setGeometry(QRectF(press_pixel_ / ratio, p / ratio).normalized().toRect());
        band_->show();
        return;
    }
    if (engine::KSceneSelector* selector = selector_for_event()) {
        const Qt::MouseButtons buttons = event->buttons();
        // Hover runs only with no button down and no gesture under way.
        if (buttons == Qt::NoButton && gesture_ == Gesture::none) show_hover(*selector, p);
        // Bit mask of the held buttons: left is 1, middle 2 and right 4, so left plus right gives
        // 5.
        const int mask = (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::MiddleButton ? 2 : 0) |
                         (buttons & Qt::RightButton ? 4 : 0);
        selector->move(float(p.x()), float(p.y()), mask);
    }
}

// The tool is shared by the panes, so the open-hand cursor shows only when the hovered handle lies
// in this pane's viewport.
void CRenderWnd::show_hover(engine::KSceneSelector& selector, const QPointF& pixel) {
    selector.hover(float(pixel.x()), float(pixel.y()));
    const engine::KTool* tool = selector.active_tool();
    const bool over_handle = tool != nullptr && tool->active() &&
                             tool->hovered_axis() != engine::KTool::kAxisNone &&
                             tool->hover_viewport() == viewport_;
    if (over_handle)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void CRenderWnd::leaveEvent(QEvent* event) {
    // Tells the shared selector that the pointer left this viewport.
    if (selector_ != nullptr) selector_->hover_left(viewport_);
    unsetCursor();
    QOpenGLWidget::leaveEvent(event);
}

void CRenderWnd::wheelEvent(QWheelEvent* event) {
    if (!bind_engine() || camera_ == nullptr || viewport_ == nullptr) return;
    // One wheel notch reports 120 units.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0.0) return;
    // Each notch away from the user zooms in by a sixth.
    const float factor = float(std::pow(5.0 / 6.0, steps));
    const QPointF p = event->position() * devicePixelRatioF();
    engine::zoom_at(*camera_, *viewport_, float(p.x()), float(p.y()), factor);
    camera_changed();
    event->accept();
}

void CRenderWnd::frame_box(const engine::KVector& minimum, const engine::KVector& maximum) {
    if (!bind_engine() || camera_ == nullptr || viewport_ == nullptr) return;
    // Fits the camera so the box spans this pane's viewport, then redraws like any other camera
    // move.
    engine::frame_box(*camera_, *viewport_, minimum, maximum);
    camera_changed();
}

// After any camera move the selector's last press is forgotten. redraw_all repaints every
// listening pane, and update covers an unbound window.
void CRenderWnd::camera_changed() {
    if (selector_ != nullptr) {
        selector_->forget_last_press();
        // The handles keep their size on the screen of the pane that moved.
        if (engine::KTool* tool = selector_->active_tool(); tool && tool->active() && !tool->dragging())
            selector_->apply_requested_tool();
    }
    if (engine_ != nullptr)
        engine_->redraw_all();
    else
        update();
}

// The pivot is the selection's centre, else the centre of the whole scene's box, else the origin.
engine::KVector CRenderWnd::orbit_pivot() const {
    engine::KVector minimum, maximum;
    if (selector_ != nullptr && !selector_->selected().empty()) return selector_->centre();
    if (viewport_ != nullptr && viewport_->scene != nullptr &&
        engine::entities_box(viewport_->scene->all(), minimum, maximum))
        return (minimum + maximum) * 0.5f;
    return {0, 0, 0};
}

void CRenderWnd::report_pointer(const QPointF& pixel) {
    if (camera_ == nullptr || viewport_ == nullptr ||
        camera_->projection_kind() != engine::kOrthographic) {
        emit view_->pointer_text(QString());
        return;
    }
    // The point under the pointer in the plane through the origin that faces the camera.
    const engine::KPixelRect rect = viewport_->pixel_rect();
    // ox and oy are offsets from the viewport centre. The y offset is flipped because pixel rows
    // run downward while the viewport's y runs upward.
    const float ox = float(pixel.x()) - (float(rect.x) + float(rect.width) / 2.0f);
    const float oy = (float(viewport_->window_height()) - float(pixel.y())) -
                     (float(rect.y) + float(rect.height) / 2.0f);
    const float upp = engine::units_per_pixel(*camera_, *viewport_);
    engine::KVector p = camera_->position() + engine::view_right(*camera_) * (ox * upp) +
                        engine::view_up(*camera_) * (oy * upp);
    const engine::KVector d = engine::normalise(camera_->direction());
    // Subtracting the component along the view direction moves the point into the plane through
    // the origin.
    p = p - d * engine::dot(p, d);
    // Values below 5e-4 in magnitude print as 0.000, so "-0.000" never shows.
    auto number = [](float v) { return QString::number(std::fabs(v) < 5e-4f ? 0.0 : v, 'f', 3); };
    emit view_->pointer_text(QString("X %1  Y %2  Z %3").arg(number(p.x), number(p.y), number(p.z)));
}

// The render window fills the view inside the kBorder margin.
CQuorvaneView::CQuorvaneView(const QString& camera_name, int display_mode, QWidget* parent)
    : QWidget(parent), camera_name_(camera_name), display_mode_(display_mode) {
    setObjectName("view" + camera_name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    render_window_ = new CRenderWnd(this);
    layout->addWidget(render_window_);
}

// The name is kept even if the engine lacks such a camera; the window then keeps its current one.
void CQuorvaneView::set_camera_name(const QString& name) {
    camera_name_ = name;
    render_window_->switch_to_camera(name.toStdString());
    render_window_->update();
}

// Stored as well, because a window that binds later reads its mode from the view.
void CQuorvaneView::set_display_mode(int mode) {
    display_mode_ = mode;
    render_window_->set_display_mode(mode);
    render_window_->update();
}

// The reset hint drops the window's engine objects, so the next paint binds afresh; any other hint
// just repaints.
void CQuorvaneView::on_update(int hint) {
    if (hint == kHintReset)
        render_window_->release_engine();
    else
        render_window_->update();
}

// Repaints only when the state actually changes, since only the border depends on it.
void CQuorvaneView::set_active(bool active) {
    if (active_ == active) return;
    active_ = active;
    update();
}

// The palette background is painted first, so an inactive pane shows no border in the margin.
void CQuorvaneView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!active_) return;
    // Two nested yellow rectangles, the inner one inset by one border width.
    p.setPen(QColor(255, 255, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

}  // namespace app
