#include "app/quorvane_app.h"

#include <QCoreApplication>
#include <QSettings>

#include "app/main_frame.h"
#include "app/tool_commands.h"

namespace app {

namespace {
const char* const kRecentGroup = "Recent File List";
}

void CQuorvaneApp::configure_settings() {
    QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
    QCoreApplication::setApplicationName("Quorvane");
}

CQuorvaneApp::CQuorvaneApp(bool show_splash) : frame_(std::make_unique<CMainFrame>(show_splash)) {
    frame_->set_recent_files(recent_files());
    install_tool_commands(*frame_);
}

CQuorvaneApp::~CQuorvaneApp() = default;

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
