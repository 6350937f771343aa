#include "app/quorvane_view.h"

#include <QMouseEvent>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QVBoxLayout>

namespace app {

namespace {
constexpr int kBorder = 3;  // room for the two nested rectangles of the active-pane border
}

CRenderWnd::CRenderWnd(CQuorvaneView* view) : QOpenGLWidget(view), view_(view) {
    setObjectName("1000");
    setMinimumSize(40, 40);
}

void CRenderWnd::initializeGL() {}

void CRenderWnd::paintGL() {
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CRenderWnd::mousePressEvent(QMouseEvent* event) {
    emit view_->activated(view_);
    QOpenGLWidget::mousePressEvent(event);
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
    render_window_->update();
}

void CQuorvaneView::set_display_mode(int mode) {
    display_mode_ = mode;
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
