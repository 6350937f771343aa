#pragma once
// The application object: settings, the recent-file list, the main frame and the document.

#include <QStringList>
#include <memory>

namespace app {

class CMainFrame;
class CQuorvaneDoc;
class RenderController;
class SceneFileCommands;
class CTextureEditor;

inline constexpr int kRecentFileCount = 4;

class CQuorvaneApp {
public:
    // Sets the organisation and application names the settings are kept under.
    static void configure_settings();

    // Builds the main frame and the document and runs New.
    explicit CQuorvaneApp(bool show_splash = true);
    ~CQuorvaneApp();

    CMainFrame* main_frame() const { return frame_.get(); }
    CQuorvaneDoc* document() const { return document_.get(); }
    RenderController* render_controller() const { return render_.get(); }
    SceneFileCommands* file_commands() const { return files_.get(); }
    // The "Texture Editor": created hidden, shown by "Material Editor".
    CTextureEditor* texture_editor() const { return editor_.get(); }
    // The application's main window: the frame of the living application object, or null.
    static CMainFrame* main_window();

    QStringList recent_files() const;
    // Puts path first in the recent-file list (at most 4 entries, no repeats).
    void add_recent_file(const QString& path);

    // The window's size and place and its bars' sizes and visibility, as the window had them
    // when it last closed; kept in the settings under "Window".
    void save_layout() const;
    // Answers false (and leaves the first-start layout) when none is kept or it cannot be used.
    bool restore_layout();

private:
    // Routes the document's view updates, New and camera items to the panes.
    void connect_views();

    std::unique_ptr<CMainFrame> frame_;
    // Declared after the frame, so it goes first, while the frame's windows still stand.
    std::unique_ptr<CQuorvaneDoc> document_;
    // Declared last, so it goes first: a running render is stopped and waited for while the
    // document and its scene still stand.
    std::unique_ptr<RenderController> render_;
    std::unique_ptr<SceneFileCommands> files_;
    // Goes before the file commands whose tree it edits; a preview on is stopped and waited for.
    std::unique_ptr<CTextureEditor> editor_;
};

}  // namespace app
