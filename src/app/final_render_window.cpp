#include "app/final_render_window.h"

#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>

namespace app {

namespace {
constexpr int kRepaintMilliseconds = 50;
constexpr int kPictureControlId = 10;
}  // namespace

PictureView::PictureView(const RenderPicture& picture, QWidget* parent) : QWidget(parent), picture_(picture) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize PictureView::sizeHint() const { return picture_.size(); }

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    picture_.paint_with([&](const QImage& image) { painter.drawImage(event->rect(), image, event->rect()); });
}

CFinalRenderWnd::CFinalRenderWnd(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("dlg129");
    setWindowTitle("Final Render");
    control_ = new QScrollArea(this);
    control_->setObjectName(QString::number(kPictureControlId));
    control_->setWidgetResizable(false);
    control_->setFrameShape(QFrame::NoFrame);
    control_->setBackgroundRole(QPalette::Dark);
    view_ = new PictureView(picture_, control_);
    view_->resize(picture_.size());
    control_->setWidget(view_);
    repaint_timer_.setInterval(kRepaintMilliseconds);
    connect(&repaint_timer_, &QTimer::timeout, this, &CFinalRenderWnd::repaint_changes);
    resize(picture_.size());
}

void CFinalRenderWnd::reset_picture(int width, int height) {
    picture_.reset(width, height);
    view_->resize(width, height);
    // A picture larger than the window gets room to show whole, as far as the screen allows;
    // the user's own larger size stays.
    QSize room(width, height);
    if (const QScreen* screen = this->screen()) room = room.boundedTo(screen->availableSize() * 0.9);
    if (this->width() < room.width() || this->height() < room.height()) resize(size().expandedTo(room));
    fit_control();
    view_->update();
}

void CFinalRenderWnd::start_watching() { repaint_timer_.start(); }

void CFinalRenderWnd::stop_watching() {
    repaint_timer_.stop();
    repaint_changes();
}

void CFinalRenderWnd::repaint_changes() {
    if (picture_.take_changed()) view_->update();
}

void CFinalRenderWnd::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_before_) return;
    shown_before_ = true;
    // Square on first show: as tall as the client area is wide.
    resize(width(), width());
    fit_control();
}

void CFinalRenderWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_control();
}

// Covers the client area, but never wider or taller than the picture: the control scrolls
// when the picture is the larger.
void CFinalRenderWnd::fit_control() {
    const QSize picture = picture_.size();
    const QSize client = size();
    int w = std::min(client.width(), picture.width());
    int h = std::min(client.height(), picture.height());
    // A scroll bar takes room from the other direction; give it that room back when possible.
    if (w < picture.width()) h = std::min(client.height(), h + control_->horizontalScrollBar()->sizeHint().height());
    if (h < picture.height()) w = std::min(client.width(), w + control_->verticalScrollBar()->sizeHint().width());
    control_->setGeometry(0, 0, w, h);
}

}  // namespace app
