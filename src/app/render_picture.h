#pragma once
// The render picture: one image shared by the render thread, which writes pixels into it, and
// the "Final Render" window, which paints it. Every access holds the picture's lock; the
// window learns from the changed flag that there is something new to paint.

#include <QImage>
#include <QSize>
#include <atomic>
#include <functional>
#include <mutex>

namespace app {

class RenderPicture {
public:
    // A black picture of 200 × 200 until the first render sizes it.
    RenderPicture();

    // Replaces the picture with a black one of width × height.
    void reset(int width, int height);
    // Writes an opaque pixel; coordinates outside the picture are ignored.
    void set_pixel(int x, int y, int red, int green, int blue);

    QSize size() const;
    // A copy of the picture as it stands.
    QImage copy() const;
    // Runs paint with the picture while holding the lock.
    void paint_with(const std::function<void(const QImage&)>& paint) const;

    // True once after pixels changed (or the picture was replaced).
    bool take_changed() { return changed_.exchange(false); }

private:
    mutable std::mutex mutex_;
    QImage image_;
    std::atomic<bool> changed_{false};
};

}  // namespace app
