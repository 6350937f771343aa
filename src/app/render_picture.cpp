/*
 * Holds one RGB32 image behind a mutex so a writer thread and a painting window can share it; each
 * accepted write sets an atomic flag that the reader clears with take_changed.
 */
#include "app/render_picture.h"

namespace app {

namespace {
constexpr int kFirstSide = 200;
}

RenderPicture::RenderPicture() { reset(kFirstSide, kFirstSide); }

void RenderPicture::reset(int width, int height) {
    // The new image is built and filled outside the lock, so the lock is held only for the swap.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        std::lock_guard lock(mutex_);
        image_.swap(image);
    }
    changed_ = true;
}

void RenderPicture::set_pixel(int x, int y, int red, int green, int blue) {
    {
        std::lock_guard lock(mutex_);
        if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
        reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = qRgb(red, green, blue);
    }
    changed_ = true;
}

QSize RenderPicture::size() const {
    std::lock_guard lock(mutex_);
    return image_.size();
}

QImage RenderPicture::copy() const {
    std::lock_guard lock(mutex_);
    return image_.copy();
}

void RenderPicture::paint_with(const std::function<void(const QImage&)>& paint) const {
    std::lock_guard lock(mutex_);
    paint(image_);
}

}  // namespace app
