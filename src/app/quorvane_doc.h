#pragma once
// The document as the application sees it: it owns the scene core and the windows the core
// reaches (the object tree, the option container's pages), answers the object commands of the
// main frame, keeps the modified flag and the title, and passes the selection's notifications
// on to the option container.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QDockWidget>
#include <QUndoStack>
#include <functional>
#include <memory>

#include "engine/scene/scene_selector.h"
#include "scene/document.h"
#include "scene/option_panels.h"
#include "scene/placement.h"
#include "engine/core/engine.h"

namespace app {

class CMainFrame;

class CObjectTreeDlg;
class RollupPanelHost;

class ObjectPage;

class CQuorvaneDoc : public QObject,
                     public engine::KSelectionObserver,
                     public engine::KRedrawListener {
    Q_OBJECT
public:
    // Creates the object tree window over frame and installs the document's commands there.
    explicit CQuorvaneDoc(CMainFrame* frame, QObject* parent = nullptr);
    ~CQuorvaneDoc() override;

    // File New: the contents reset, then a new scene; the panes set themselves up again.
    void on_new_document();
    // After New or Open put a new scene in place: the panes, the selection, the Object page and
    // the document's listening follow it.
    void scene_replaced();

    scene::SceneDocument& core() { return *core_; }
    CMainFrame* main_frame() const;
    CObjectTreeDlg* object_tree_dialog() const;
    QDockWidget* object_tree_dock() const { return tree_dock_; }
    scene::OptionPanelContainer* option_panels() { return container_.get(); }

    // Modified while the history stands away from its clean state (the last save or New), or
    // after a change the history does not record.
    bool is_modified() const { return modified_ || !undo_stack_->isClean(); }
    // false: the document is saved or new, the history's present state is the clean one.
    void set_modified(bool modified);
    QUndoStack* undo_stack() const { return undo_stack_; }
    // Records a command whose action has happened already (imports, tool drags, panel edits).
    void record(QUndoCommand* command);
    // Runs an undo or a redo step, then brings the views, the tool and the panels up to date.
    void run_recorded(const std::function<void()>& step);
    // The document's name; the frame shows "name - Quorvane".
    QString title() const { return title_; }
    void set_title(const QString& title);

    // Makes selector the document's selection unless it has one, and listens to it (the
    // panes call this as they set themselves up; New already attaches the scene's selector).
    void attach_selection(engine::KSceneSelector* selector);
    void selection_changed(engine::KSceneSelector& selector, const std::string& what) override;
    // Every redraw of the engine (a drag, an undo): the Object page follows the object.
    void redraw() override;
    void engine_destroyed() override { listened_engine_ = nullptr; }
    ObjectPage* object_page() const;

signals:
    // The panes' update: hint 0 after the scene changed (the engine's redraw is asked for as
    // well), hint 2 before the scene goes away.
    void views_updated(int hint);
    // After New: the panes attach to the new scene and cameras.
    void initial_update();

private:
    class Windows;

    void install_commands();
    void create(scene::ItemType type);
    void delete_selection();
    void show_object_tree();
    void install_history();
    void install_tree_dock();
    void import_recorded(const QString& what, const std::function<void()>& run);
    void install_object_page();
    // Shows the single selected object's placement, or hides the page.
    void refresh_object_page();
    void place_selected(const scene::Placement& placement);
    // The tree's selection becomes the panes' selection.
    void select_from_tree();
    void rename_from_tree(scene::ItemTreeEntry* entry, const QString& name);
    void tool_dragged(int tool_kind, scene::TransformState before, scene::TransformState after);

    QPointer<CMainFrame> frame_;
    QPointer<CObjectTreeDlg> tree_dialog_;
    QPointer<QDockWidget> tree_dock_;
    QPointer<ObjectPage> object_page_;
    engine::KEngine* listened_engine_ = nullptr;
    std::unique_ptr<RollupPanelHost> host_;
    std::unique_ptr<scene::OptionPanelContainer> container_;
    std::unique_ptr<Windows> windows_;
    std::unique_ptr<scene::SceneDocument> core_;
    QUndoStack* undo_stack_;
    bool modified_ = false;
    QString title_ = "Untitled";
};

}  // namespace app
