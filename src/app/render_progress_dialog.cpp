/*
 * Builds the progress dialog and ties it to a RenderJob: the job's status, progress and finished
 * signals update the labels, bar and clock, while Pause and Cancel call back into the job. The
 * render starts on the first show, which also shows the window passed in and calls its
 * start_watching. Value labels are found again by object names made from ProgressControl numbers.
 * Closing is held back until finished_ is set, and on_finished waits for the job before ending the
 * dialog.
 */
#include "app/render_progress_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/final_render_window.h"
#include "app/render_job.h"
#include "framework/messages.h"

namespace app {

namespace {

const char kPause[] = "Pause";
const char kResume[] = "Resume";

// Puts a caption and an empty value label in one grid row; the value label is named by control_id
// so text() can find it later.
QLabel* add_row(QGridLayout* grid, int row, const QString& caption, int control_id, QWidget* parent) {
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto* value = new QLabel(parent);
    value->setObjectName(QString::number(control_id));
    value->setMinimumWidth(120);
    grid->addWidget(value, row, 1);
    return value;
}

}  // namespace

CRenderProgressDlg::CRenderProgressDlg(RenderJob& job, const ProgressStrings& strings, CFinalRenderWnd* window,
                                       QWidget* parent)
    : QDialog(parent), job_(job), strings_(strings), window_(window) {
    setObjectName("dlg166");
    setWindowTitle("Rendering ....");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* task = new QLabel(this);
    task->setObjectName(QString::number(kTaskText));
    task->setMinimumWidth(260);
    layout->addWidget(task);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QString::number(kProgressBar));
    layout->addWidget(bar_);

    auto* grid = new QGridLayout;
    add_row(grid, 0, "Elapsed Time:", kElapsedText, this);
    add_row(grid, 1, "Remaining Time:", kRemainingText, this);
    add_row(grid, 2, "Camera:", kCameraText, this);
    add_row(grid, 3, "Width:", kWidthText, this);
    add_row(grid, 4, "Height:", kHeightText, this);
    add_row(grid, 5, "Antialiasing:", kAntialiasingText, this);
    add_row(grid, 6, "Photon Mapping:", kPhotonText, this);
    add_row(grid, 7, "Participating Media:", kMediaText, this);
    add_row(grid, 8, "Number of Objects:", kObjectsText, this);
    add_row(grid, 9, "Number of Lights:", kLightsText, this);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    pause_ = new QPushButton(kPause, this);
    pause_->setObjectName(QString::number(kPauseButton));
    pause_->setAutoDefault(false);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName(QString::number(kCancelButton));
    cancel_->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(pause_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(pause_, &QPushButton::clicked, this, &CRenderProgressDlg::toggle_pause);
    connect(cancel_, &QPushButton::clicked, this, &CRenderProgressDlg::cancel);
    connect(&job_, &RenderJob::status, this, &CRenderProgressDlg::on_status);
    connect(&job_, &RenderJob::progress, this, &CRenderProgressDlg::on_progress);
    connect(&job_, &RenderJob::finished, this, &CRenderProgressDlg::on_finished);
}

QLabel* CRenderProgressDlg::text(int control_id) const {
    return findChild<QLabel*>(QString::number(control_id));
}

void CRenderProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The guard stops a second show from starting the render again.
    if (started_) return;
    started_ = true;
    if (window_ != nullptr) {
        if (window_->isHidden()) window_->show();
        window_->start_watching();
    }
    bar_->setRange(0, 100);
    bar_->setValue(0);
    // When the job refuses to start, finished_ lets the dialog close, and done is queued rather
    // than called because the dialog is still being shown.
    if (!job_.start()) {
        finished_ = true;
        framework::show_message("A render is already running.");
        QMetaObject::invokeMethod(this, [this] { done(0); }, Qt::QueuedConnection);
        return;
    }
    text(kCameraText)->setText(strings_.camera);
    text(kWidthText)->setText(strings_.width);
    text(kHeightText)->setText(strings_.height);
    text(kAntialiasingText)->setText(strings_.antialiasing);
    text(kPhotonText)->setText(strings_.photons);
    text(kMediaText)->setText(strings_.media);
    text(kObjectsText)->setText(strings_.objects);
    text(kLightsText)->setText(strings_.lights);
    show_times();
}

void CRenderProgressDlg::on_status(const QString& status) {
    // The clock starts only when the status is exactly "Rendering", so time before that status is
    // not counted.
    if (status == "Rendering") clock_.start(RenderClock::now());
    text(kTaskText)->setText(status);
}

void CRenderProgressDlg::on_progress(const QString& status, int done, int total) {
    on_status(status);
    // Example: done 37 of 200 gives 18.5, truncated to 18; a total of zero shows 0.
    const int percentage = total > 0 ? int(double(done) / total * 100.0) : 0;
    bar_->setValue(percentage);
    clock_.progress(percentage, RenderClock::now());
    show_times();
}

void CRenderProgressDlg::show_times() {
    text(kElapsedText)->setText(RenderClock::format(clock_.elapsed()));
    text(kRemainingText)->setText(RenderClock::format(clock_.remaining()));
}

void CRenderProgressDlg::on_finished() {
    finished_ = true;
    // The job is waited for before the window stops watching and the dialog ends.
    job_.wait();
    if (window_ != nullptr) window_->stop_watching();
    done(0);
}

void CRenderProgressDlg::toggle_pause() {
    if (finished_) return;
    // The button's caption holds the pause state: "Pause" showing means the job is running and is
    // now paused.
    const bool pause = pause_->text() == kPause;
    job_.set_paused(pause);
    pause_->setText(pause ? kResume : kPause);
}

void CRenderProgressDlg::cancel() {
    job_.request_stop();
    // A stop request puts a "Resume" caption back to "Pause", so the button no longer shows a
    // paused job.
    if (pause_->text() == kResume) pause_->setText(kPause);
}

void CRenderProgressDlg::reject() {
    // Escape only asks the render to stop until finished_ is set; after that it closes as usual.
    if (finished_) {
        QDialog::reject();
        return;
    }
    cancel();
}

void CRenderProgressDlg::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the dialog open; the render is asked to stop and on_finished closes
    // it later.
    event->ignore();
    cancel();
}

}  // namespace app
