#include "app/quorvane_app.h"

#include <QCoreApplication>
#include <QSettings>

#include "app/main_frame.h"
#include "app/quorvane_doc.h"

namespace app {

namespace {
const char* const kRecentGroup = "Recent File List";
CMainFrame* g_main_window = nullptr;
}  // namespace

void CQuorvaneApp::configure_settings() {
    QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
    QCoreApplication::setApplicationName("Quorvane");
}

CQuorvaneApp::CQuorvaneApp(bool show_splash) : frame_(std::make_unique<CMainFrame>(show_splash)) {
    frame_->set_recent_files(recent_files());
    g_main_window = frame_.get();
    document_ = std::make_unique<CQuorvaneDoc>(frame_.get());
    document_->on_new_document();
}

CQuorvaneApp::~CQuorvaneApp() {
    document_.reset();
    if (g_main_window == frame_.get()) g_main_window = nullptr;
}

CMainFrame* CQuorvaneApp::main_window() { return g_main_window; }

QStringList CQuorvaneApp::recent_files() const {
    QSettings settings;
    settings.beginGroup(kRecentGroup);
    QStringList files;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = settings.value(QString("File%1").arg(i)).toString();
        if (!file.isEmpty()) files << file;
    }
    return files;
}

void CQuorvaneApp::add_recent_file(const QString& path) {
    QStringList files = recent_files();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFileCount) files.removeLast();
    QSettings settings;
    settings.beginGroup(kRecentGroup);
    for (int i = 1; i <= kRecentFileCount; ++i)
        settings.setValue(QString("File%1").arg(i), i <= files.size() ? files[i - 1] : QString());
    frame_->set_recent_files(files);
}

}  // namespace app
