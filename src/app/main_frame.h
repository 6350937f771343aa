#pragma once
// The main window: menus, toolbar, status bar, the "Options" bar with its roll-up of object
// panels, and the 2 × 2 splitter of panes.

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <map>

class QAction;
class QDockWidget;
class QMenu;
class QSplitter;
class QToolBar;

class QLabel;
class QVBoxLayout;

namespace app {

class CQuorvaneView;
class RollupCtrl;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(bool show_splash = true, QWidget* parent = nullptr);

    // The action of a command id (every menu and toolbar command has one).
    QAction* action(int command_id) const;
    // Installs the handler of a command; commands without a handler show disabled.
    void set_command_handler(int command_id, std::function<void()> handler);
    // Whether a command with a handler can run now (Undo with nothing to undo cannot).
    void set_command_state_source(int command_id, std::function<bool()> enabled);
    void update_command_states();
    // The status bar's report of the active tool ("Move", "Rotate", "Scale").
    void show_tool_status(const QString& tool);
    QLabel* pointer_label() const { return pointer_label_; }
    QLabel* tool_label() const { return tool_label_; }

    // Panes in row order: "Top", "Front", "Left", "Prespective".
    CQuorvaneView* view(int row, int column) const { return views_[std::size_t(row * 2 + column)]; }
    CQuorvaneView* active_view() const { return active_view_; }
    void set_active_view(CQuorvaneView* view);

    RollupCtrl* rollup() const { return rollup_; }
    // Puts a widget on top of the Options bar, above the option pages.
    void add_options_header(QWidget* widget);
    QDockWidget* options_bar() const { return options_bar_; }
    QToolBar* main_toolbar() const { return toolbar_; }

    // Both splitter rows and columns at half the client area minus 5 pixels.
    void align_views();

    // The recent-file list (at most 4) shown in the File menu.
    void set_recent_files(const QStringList& files);

    // Asked before the window closes; false keeps it open.
    void set_close_guard(std::function<bool()> guard) { close_guard_ = std::move(guard); }

signals:
    void recent_file_chosen(const QString& path);
    // The window is closing (the close guard let it).
    void closing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void create_actions();
    void create_menus();
    void create_toolbar();
    void create_options_bar();
    void create_client();
    void show_about();
    QAction* add_command(int id, const QString& text, const QString& tip, const QKeySequence& shortcut = {});

    QLabel* pointer_label_ = nullptr;
    QLabel* tool_label_ = nullptr;
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
    std::map<int, std::function<bool()>> state_sources_;
    std::array<CQuorvaneView*, 4> views_{};
    CQuorvaneView* active_view_ = nullptr;
    QSplitter* rows_ = nullptr;
    std::array<QSplitter*, 2> columns_{};
    RollupCtrl* rollup_ = nullptr;
    QVBoxLayout* options_column_ = nullptr;
    QDockWidget* options_bar_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    bool client_created_ = false;
    std::function<bool()> close_guard_;
};

}  // namespace app
