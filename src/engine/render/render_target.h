#pragma once
// A render target: the drawing context of one window. The window supplies the surface that
// makes its GL context current and presents the frame; the target keeps the window's size, the
// flags that decide whether it may draw, its viewports and the listeners that hear about its
// frames and its closing.

#include <vector>

namespace engine {

class KRenderDevice;
class KRenderTarget;
class KViewport;

// What the window does for its target.
class KRenderSurface {
public:
    virtual ~KRenderSurface() = default;
    virtual bool make_current() = 0;
    // Presents the finished frame; false when that failed.
    virtual bool swap_buffers() = 0;
    virtual void done_current() = 0;
};

class KRenderTargetListener {
public:
    virtual ~KRenderTargetListener() = default;
    virtual void target_closed(KRenderTarget&) {}
    virtual void frame_ended(KRenderTarget&) {}
};

class KRenderTarget {
public:
    KRenderTarget(KRenderSurface* surface, int width, int height)
        : surface_(surface), width_(width), height_(height) {}
    KRenderTarget(const KRenderTarget&) = delete;
    KRenderTarget& operator=(const KRenderTarget&) = delete;

    KRenderSurface* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void resize(int width, int height) {
        width_ = width;
        height_ = height;
    }

    // False while the window is minimised.
    bool may_draw() const { return may_draw_; }
    void set_may_draw(bool may) { may_draw_ = may; }
    // False between the start and the end of an interactive size or move.
    bool not_resizing() const { return not_resizing_; }
    void set_not_resizing(bool not_resizing) { not_resizing_ = not_resizing; }
    bool closed() const { return closed_; }
    // The window is gone: marks the target closed and tells the listeners.
    void close();

    // Viewports are drawn in the order they were added; they belong to the engine's registry.
    void add_viewport(KViewport* viewport);
    void remove_viewport(KViewport* viewport);
    const std::vector<KViewport*>& viewports() const { return viewports_; }

    void add_listener(KRenderTargetListener* listener);
    void remove_listener(KRenderTargetListener* listener);

    // Draws one frame: nothing while it may not draw, is resizing or is closed, or when a frame
    // listener of the device declines; otherwise every viewport, then presents the frame (a
    // failing swap shows "error") and tells the listeners. Answers whether a frame was drawn.
    bool paint(KRenderDevice& device);

private:
    KRenderSurface* surface_;
    int width_;
    int height_;
    bool may_draw_ = true;
    bool not_resizing_ = true;
    bool closed_ = false;
    std::vector<KViewport*> viewports_;
    std::vector<KRenderTargetListener*> listeners_;
};

}  // namespace engine
