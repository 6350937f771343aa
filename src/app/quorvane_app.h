#pragma once
// The application object: settings, the recent-file list and the main frame.

#include <QStringList>
#include <memory>

namespace app {

class CMainFrame;

inline constexpr int kRecentFileCount = 4;

class CQuorvaneApp {
public:
    // Sets the organisation and application names the settings are kept under.
    static void configure_settings();

    explicit CQuorvaneApp(bool show_splash = true);
    ~CQuorvaneApp();

    CMainFrame* main_frame() const { return frame_.get(); }

    QStringList recent_files() const;
    // Puts path first in the recent-file list (at most 4 entries, no repeats).
    void add_recent_file(const QString& path);

private:
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace app
