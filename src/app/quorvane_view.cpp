#include "app/quorvane_view.h"

#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QVBoxLayout>

#include "engine/render/gl_render_device.h"
#include "engine/scene/scene_selector.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"

namespace app {

namespace {

constexpr int kBorder = 3;  // room for the two nested rectangles of the active-pane border
const engine::KColour kPaneGrey{0.5f, 0.5f, 0.5f, 1.0f};

CRenderWnd::CameraItemsSource& camera_items_source() {
    static CRenderWnd::CameraItemsSource source;
    return source;
}

std::vector<CRenderWnd::NamedCamera> camera_items() {
    const auto& source = camera_items_source();
    return source ? source() : std::vector<CRenderWnd::NamedCamera>{};
}

// The engine's cameras in registry order.
std::vector<CRenderWnd::NamedCamera> engine_cameras(engine::KEngine& engine) {
    std::vector<CRenderWnd::NamedCamera> cameras;
    engine.cameras().for_each([&](const std::string& name, const engine::KCameraItem& item) {
        cameras.emplace_back(name, &const_cast<engine::KCameraItem&>(item).camera());
    });
    return cameras;
}

}  // namespace

void CRenderWnd::set_camera_items_source(CameraItemsSource source) {
    camera_items_source() = std::move(source);
}

CRenderWnd::CRenderWnd(CQuorvaneView* view) : QOpenGLWidget(view), view_(view) {
    setObjectName("1000");
    setMinimumSize(40, 40);
}

CRenderWnd::~CRenderWnd() {
    release_engine();
}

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
    viewport_name_ = engine->unique_name("ViewPort");
    viewport_ = &engine->viewports().insert(viewport_name_, std::move(viewport));
    target_->add_viewport(viewport_);
    refresh_engine_objects();
    switch_to_camera(view_->camera_name().toStdString());
    return true;
}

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
    engine_ = nullptr;
    target_ = nullptr;
    viewport_ = nullptr;
    viewport_name_.clear();
    camera_ = nullptr;
    selector_ = nullptr;
}

void CRenderWnd::engine_destroyed() {
    // Everything the window held belonged to the engine and is going with it.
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
    if (camera_ != nullptr && !camera_exists(camera_)) {
        camera_ = nullptr;
        viewport_->camera = nullptr;
    }
    if (camera_ == nullptr) switch_to_camera(view_->camera_name().toStdString());
}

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

void CRenderWnd::switch_to_camera(engine::KCamera* camera, const std::string& name) {
    camera_ = camera;
    if (viewport_ == nullptr) return;
    viewport_->camera = camera;
    viewport_->set_grid_axes_for(name);
}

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

QMenu* CRenderWnd::create_context_menu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    auto add = [&](int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        connect(action, &QAction::triggered, this, [this, id] { run_command(id); });
    };
    // A lone "&" would mark the space after it as the shortcut and vanish from the label.
    add(kCmdShaded, "Smooth && Highlight");
    add(kCmdWireFrame, "WireFrame");
    add(kCmdPoints, "Points");
    menu->addSeparator();
    if (engine::KEngine* engine = engine::KEngine::current()) {
        int i = 0;
        for (const NamedCamera& entry : engine_cameras(*engine))
            add(kCmdFirstEngineCamera + i++, QString::fromStdString(entry.first));
    }
    int i = 0;
    for (const NamedCamera& entry : camera_items())
        add(kCmdFirstDocumentCamera + i++, QString::fromStdString(entry.first));
    return menu;
}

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

void CRenderWnd::redraw() {
    update();
}

bool CRenderWnd::make_current() {
    // Painting already runs with the window's context current; this keeps it so.
    makeCurrent();
    return context() != nullptr && context()->isValid();
}

void CRenderWnd::initializeGL() {}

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

QPointF CRenderWnd::pixel_position(const QMouseEvent* event) const {
    return event->position() * devicePixelRatioF();
}

engine::KSceneSelector* CRenderWnd::selector_for_event() {
    if (!bind_engine() || selector_ == nullptr) return nullptr;
    selector_->set_view(camera_, viewport_);
    return selector_;
}

void CRenderWnd::mousePressEvent(QMouseEvent* event) {
    emit view_->activated(view_);
    if (event->button() == Qt::RightButton) {
        QMenu* menu = create_context_menu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (engine::KSceneSelector* selector = selector_for_event()) {
        const QPointF p = pixel_position(event);
        selector->press(float(p.x()), float(p.y()));
    }
}

void CRenderWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (engine::KSceneSelector* selector = selector_for_event()) {
        const QPointF p = pixel_position(event);
        selector->release(float(p.x()), float(p.y()));
    }
}

void CRenderWnd::mouseMoveEvent(QMouseEvent* event) {
    if (engine::KSceneSelector* selector = selector_for_event()) {
        const Qt::MouseButtons buttons = event->buttons();
        const int mask = (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::MiddleButton ? 2 : 0) |
                         (buttons & Qt::RightButton ? 4 : 0);
        const QPointF p = pixel_position(event);
        selector->move(float(p.x()), float(p.y()), mask);
    }
}

CQuorvaneView::CQuorvaneView(const QString& camera_name, int display_mode, QWidget* parent)
    : QWidget(parent), camera_name_(camera_name), display_mode_(display_mode) {
    setObjectName("view" + camera_name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    render_window_ = new CRenderWnd(this);
    layout->addWidget(render_window_);
}

void CQuorvaneView::set_camera_name(const QString& name) {
    camera_name_ = name;
    render_window_->switch_to_camera(name.toStdString());
    render_window_->update();
}

void CQuorvaneView::set_display_mode(int mode) {
    display_mode_ = mode;
    render_window_->set_display_mode(mode);
    render_window_->update();
}

void CQuorvaneView::on_update(int hint) {
    if (hint == kHintReset)
        render_window_->release_engine();
    else
        render_window_->update();
}

void CQuorvaneView::set_active(bool active) {
    if (active_ == active) return;
    active_ = active;
    update();
}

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
