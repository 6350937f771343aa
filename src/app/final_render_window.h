#pragma once
// The "Final Render" window: the render picture in a scrolling control. The control covers the
// client area but never grows past the picture; the window makes itself square the first time
// it is shown. While a render runs, a timer repaints what changed, at most every 50 ms.

#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include "app/render_picture.h"

namespace app {

// Paints the render picture at its own size.
class PictureView : public QWidget {
    Q_OBJECT
public:
    PictureView(const RenderPicture& picture, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const RenderPicture& picture_;
};

class CFinalRenderWnd : public QWidget {
    Q_OBJECT
public:
    explicit CFinalRenderWnd(QWidget* parent = nullptr);

    RenderPicture& picture() { return picture_; }
    QScrollArea* picture_control() const { return control_; }
    PictureView* picture_view() const { return view_; }

    // Replaces the picture with a black one of the render's size (interface thread).
    void reset_picture(int width, int height);
    // Repaints changes while a render runs; stop paints the last of them.
    void start_watching();
    void stop_watching();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void repaint_changes();
    void fit_control();

    RenderPicture picture_;
    QScrollArea* control_;
    PictureView* view_;
    QTimer repaint_timer_;
    bool shown_before_ = false;
};

}  // namespace app
