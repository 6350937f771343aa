#pragma once
// One of the four panes: a frame that shows the active-pane border around the OpenGL window
// the engine draws the scene into.

#include <QOpenGLWidget>
#include <QString>
#include <QWidget>

namespace app {

class CQuorvaneView;

// The pane's drawing window.
class CRenderWnd : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit CRenderWnd(CQuorvaneView* view);
    CQuorvaneView* view() const { return view_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CQuorvaneView* view_;
};

class CQuorvaneView : public QWidget {
    Q_OBJECT
public:
    // Display modes of a pane.
    enum DisplayMode { kPoints = 1, kWireFrame = 2, kShaded = 3 };

    CQuorvaneView(const QString& camera_name, int display_mode, QWidget* parent = nullptr);

    const QString& camera_name() const { return camera_name_; }
    void set_camera_name(const QString& name);
    int display_mode() const { return display_mode_; }
    void set_display_mode(int mode);
    CRenderWnd* render_window() const { return render_window_; }

    bool is_active() const { return active_; }
    void set_active(bool active);

signals:
    // The user pressed a mouse button in this pane.
    void activated(CQuorvaneView* view);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString camera_name_;
    int display_mode_;
    bool active_ = false;
    CRenderWnd* render_window_;
};

}  // namespace app
