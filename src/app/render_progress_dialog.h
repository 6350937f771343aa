#pragma once
// The "Rendering ...." dialog: starts the render when it opens, shows what is rendered and
// how far it got, with elapsed and remaining time, and offers Pause/Resume and Cancel. It
// closes itself when the render has returned, never before.

#include <QDialog>
#include <QString>

#include "app/render_clock.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class CFinalRenderWnd;
class RenderJob;

// The texts of the dialog's statics that describe the render.
struct ProgressStrings {
    QString camera;
    QString width;
    QString height;
    QString antialiasing;
    QString media;
    QString photons;
    QString objects;
    QString lights;
};

enum ProgressControl : int {
    kPauseButton = 1042,
    kProgressBar = 1043,
    kTaskText = 1044,
    kElapsedText = 1058,
    kRemainingText = 1059,
    kCameraText = 1060,
    kPhotonText = 1062,
    kMediaText = 1063,
    kObjectsText = 1064,
    kLightsText = 1065,
    kWidthText = 1813,
    kHeightText = 1101,
    kAntialiasingText = 1552,
    kCancelButton = 1068,
};

class CRenderProgressDlg : public QDialog {
    Q_OBJECT
public:
    CRenderProgressDlg(RenderJob& job, const ProgressStrings& strings, CFinalRenderWnd* window,
                       QWidget* parent = nullptr);

    QLabel* text(int control_id) const;
    QPushButton* pause_button() const { return pause_; }
    QPushButton* cancel_button() const { return cancel_; }
    QProgressBar* progress_bar() const { return bar_; }

public slots:
    // Escape and the close box ask the render to stop; the dialog stays until it has.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void on_status(const QString& text);
    void on_progress(const QString& text, int done, int total);
    void on_finished();
    void toggle_pause();
    void cancel();
    void show_times();

    RenderJob& job_;
    ProgressStrings strings_;
    CFinalRenderWnd* window_;
    RenderClock clock_;
    QProgressBar* bar_;
    QPushButton* pause_;
    QPushButton* cancel_;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace app
