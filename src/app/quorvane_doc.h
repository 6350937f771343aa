#pragma once
// The document as the application sees it: it owns the scene core and the windows the core
// reaches (the object tree, the option container's pages), answers the object commands of the
// main frame, keeps the modified flag and the title, and passes the selection's notifications
// on to the option container.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "engine/scene/scene_selector.h"
#include "scene/document.h"
#include "scene/option_panels.h"

namespace app {

class CMainFrame;
class CObjectTreeDlg;
class RollupPanelHost;

class CQuorvaneDoc : public QObject, public engine::KSelectionObserver {
    Q_OBJECT
public:
    // Creates the object tree window over frame and installs the document's commands there.
    explicit CQuorvaneDoc(CMainFrame* frame, QObject* parent = nullptr);
    ~CQuorvaneDoc() override;

    // File New: the contents reset, then a new scene; the panes set themselves up again.
    void on_new_document();

    scene::SceneDocument& core() { return *core_; }
    CMainFrame* main_frame() const { return frame_; }
    CObjectTreeDlg* object_tree_dialog() const;
    scene::OptionPanelContainer* option_panels() { return container_.get(); }

    bool is_modified() const { return modified_; }
    void set_modified(bool modified);
    // The document's name; the frame shows "name - Quorvane".
    QString title() const { return title_; }
    void set_title(const QString& title);

    // Makes selector the document's selection unless it has one, and listens to it (the
    // panes call this as they set themselves up; New already attaches the scene's selector).
    void attach_selection(engine::KSceneSelector* selector);
    void selection_changed(engine::KSceneSelector& selector, const std::string& what) override;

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

    QPointer<CMainFrame> frame_;
    QPointer<CObjectTreeDlg> tree_dialog_;
    std::unique_ptr<RollupPanelHost> host_;
    std::unique_ptr<scene::OptionPanelContainer> container_;
    std::unique_ptr<Windows> windows_;
    std::unique_ptr<scene::SceneDocument> core_;
    bool modified_ = false;
    QString title_ = "Untitled";
};

}  // namespace app
