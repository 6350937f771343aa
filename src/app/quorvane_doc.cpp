/*
 * Ties the scene document core to the Qt side: the object tree dock, the placement page in the
 * Options bar, the option panel roll-up and the undo history. The nested Windows adapter is how
 * the core reaches the tree, the panels and the views. Commands, tree signals, panel edits and
 * pane drags come back here, and changes that have already happened are pushed onto the undo stack
 * as finished steps. Selection flows both ways: the tree's choice is applied to the engine's
 * selector, and the selector's observer callback mirrors it into the tree and the placement page.
 */
#include "app/quorvane_doc.h"

#include <QFontMetrics>
#include <QTreeWidget>
#include <algorithm>

#include "app/command_ids.h"
#include "app/document_commands.h"
#include "app/import_commands.h"
#include "app/quorvane_view.h"
#include "app/main_frame.h"
#include "app/object_page.h"
#include "app/object_tree_dialog.h"
#include "app/option_panel_host.h"
#include "app/quorvane_app.h"
#include "engine/core/engine.h"
#include "scene/gen_scene.h"

namespace app {

namespace {

// Stands in for the tree window once it has gone with the frame.
class NoObjectTree : public scene::ObjectTree {
public:
    void set_enabled(bool) override {}
    // Every node gets handle 0 and every other call is ignored, so the core can keep talking to a
    // tree after the dialog is deleted.
    scene::TreeNodeHandle insert_root(const std::string&) override { return 0; }
    void set_node_data(scene::TreeNodeHandle, scene::ItemTreeEntry*) override {}
    void remove(scene::TreeNodeHandle) override {}
    void remove_all() override {}
};

}  // namespace

// Reaches straight into the document's members. It is owned by the document and handed to the core
// as a reference, so the core must not use it once the document is gone.
class CQuorvaneDoc::Windows : public scene::DocumentWindows {
public:
    explicit Windows(CQuorvaneDoc& document) : document_(document) {}

    scene::ObjectTree& object_tree() override {
        // The dialog pointer turns null when the dialog is deleted; from then on the do-nothing
        // tree is answered.
        if (document_.tree_dialog_) return *document_.tree_dialog_;
        return no_tree_;
    }
    scene::OptionPanelContainer* option_panels() override {
        // The core gets no panel container once the frame pointer is null.
        return document_.frame_ ? document_.container_.get() : nullptr;
    }
    bool main_window_is_frame() const override {
        // True only while the application's registered main window is this document's own frame.
        return document_.frame_ != nullptr && CQuorvaneApp::main_window() == document_.frame_;
    }
    void update_all_views(int hint) override {
        // The history's steps hold items of the scene that goes now (New, Open, closing): they
        // go first, while the engine their entities belong to still stands.
        if (hint == scene::kHintReset) document_.undo_stack_->clear();
        emit document_.views_updated(hint);
        // A redraw hint also asks the current engine, if there is one, to redraw everything after
        // the panes have been told.
        if (hint == scene::kHintRedraw) {
            if (engine::KEngine* engine = engine::KEngine::current()) engine->redraw_all();
        }
    }
    void set_modified(bool modified) override { document_.set_modified(modified); }

private:
    CQuorvaneDoc& document_;
    NoObjectTree no_tree_;
};

// Each initialiser uses ones listed before it: the host needs the frame's roll-up, the container
// needs the host, and the core needs the Windows adapter. frame must not be null here. The undo
// stack is a QObject child of the document.
CQuorvaneDoc::CQuorvaneDoc(CMainFrame* frame, QObject* parent)
    : QObject(parent),
      frame_(frame),
      tree_dialog_(new CObjectTreeDlg(frame)),
      host_(std::make_unique<RollupPanelHost>(frame->rollup())),
      container_(std::make_unique<scene::OptionPanelContainer>(*host_)),
      windows_(std::make_unique<Windows>(*this)),
      core_(std::make_unique<scene::SceneDocument>(*windows_)),
      undo_stack_(new QUndoStack(this)) {
    // These steps need the dialog, the frame and the undo stack already built. install_history
    // sets static hooks that capture this, and the destructor clears them again.
    install_tree_dock();
    install_object_page();
    install_commands();
    install_history();
    // The title's modified mark follows the history as well as direct changes.
    connect(undo_stack_, &QUndoStack::cleanChanged, this, [this] { set_title(title_); });
}

CQuorvaneDoc::~CQuorvaneDoc() {
    // The redraw listener is removed only when the engine listened to is still the current one.
    if (listened_engine_ != nullptr && listened_engine_ == engine::KEngine::current())
        listened_engine_->remove_redraw_listener(this);
    listened_engine_ = nullptr;
    // Both hooks capture this document; clearing them keeps later panel edits and drags from
    // calling into a destroyed object.
    scene::ItemPanel::set_edit_listener(nullptr);
    CRenderWnd::set_drag_recorder({});
    // Items the history holds go before the engine their entities were named in; then the
    // items (and their panels' windows) while the frame's windows still stand.
    undo_stack_->clear();
    core_.reset();
    // delete on a null pointer does nothing, so this holds even when the frame has already deleted
    // the dialog.
    delete tree_dialog_.data();
}

CMainFrame* CQuorvaneDoc::main_frame() const {
    return frame_;
}

ObjectPage* CQuorvaneDoc::object_page() const {
    return object_page_;
}

CObjectTreeDlg* CQuorvaneDoc::object_tree_dialog() const {
    return tree_dialog_;
}

void CQuorvaneDoc::install_commands() {
    const std::pair<int, scene::ItemType> creations[] = {
        {kCmdSphere, scene::ItemType::sphere},
        {kCmdTorus, scene::ItemType::torus},
        {kCmdCone, scene::ItemType::cone},
        {kCmdCylinder, scene::ItemType::cylinder},
        {kCmdBox, scene::ItemType::box},
        {kCmdPointLight, scene::ItemType::point_light},
        {kCmdSpotLight, scene::ItemType::spot_light},
        {kCmdTargetCamera, scene::ItemType::target_camera},
    };
    for (const auto& [id, type] : creations) {
        // A structured binding cannot be captured by a lambda in C++17, so the type is copied into
        // a plain local first.
        const scene::ItemType kind = type;
        frame_->set_command_handler(id, [this, kind] { create(kind); });
    }
    frame_->set_command_handler(kCmdDelete, [this] { delete_selection(); });
    frame_->set_command_handler(kCmdObjectTree, [this] { show_object_tree(); });
    frame_->set_command_handler(kCmdFileNew, [this] { on_new_document(); });
    // Each import runs through import_recorded, so it becomes a single undo step.
    install_import_commands(*frame_, *core_, [this](const QString& what, std::function<void()> run) {
        import_recorded(what, run);
    });
}

// Finds the import's new items by pointer comparison. For example, before holds {A, B} and
// afterwards all_items gives {A, B, C, D}, so added is {C, D} and one step named by what is
// recorded. An import that adds nothing records no step.
void CQuorvaneDoc::import_recorded(const QString& what, const std::function<void()>& run) {
    const std::vector<scene::EngGenItem*> before = core_->all_items();
    const bool was_modified = modified_;
    run();
    // The history's clean state speaks for the import from now on.
    modified_ = was_modified;
    // What the import brought in is one step: undo takes all of it out.
    std::vector<scene::EngGenItem*> added;
    for (scene::EngGenItem* item : core_->all_items()) {
        if (std::find(before.begin(), before.end(), item) == before.end()) added.push_back(item);
    }
    if (!added.empty()) record(new AddItemsCommand(*this, what, std::move(added)));
}

void CQuorvaneDoc::install_tree_dock() {
    tree_dock_ = new QDockWidget("Objects Tree", frame_);
    tree_dock_->setObjectName("objectTreeDock");
    tree_dialog_->setWindowFlags(Qt::Widget);
    tree_dock_->setWidget(tree_dialog_);
    frame_->addDockWidget(Qt::RightDockWidgetArea, tree_dock_);
    // Beside the Options bar, both open, and wide enough from the first start to read its
    // title and the default names of the objects (one more digit for the tenth of a kind).
    frame_->splitDockWidget(frame_->options_bar(), tree_dock_, Qt::Horizontal);
    tree_dock_->show();
    tree_dialog_->show();
    // Example: if "MeshSphere_10" plus the indentation is 100 px and the title is 80 px, the
    // minimum width is 136 and the requested width is max(140, 136) = 140.
    const QFontMetrics metrics = tree_dialog_->tree()->fontMetrics();
    const int names = metrics.horizontalAdvance("MeshSphere_10") + tree_dialog_->tree()->indentation();
    const int title = tree_dock_->fontMetrics().horizontalAdvance(tree_dock_->windowTitle());
    // Room for the frame, a scroll bar and the title bar's two buttons.
    tree_dock_->setMinimumWidth(title + 56);
    frame_->resizeDocks({frame_->options_bar(), tree_dock_},
                        {frame_->options_bar()->minimumWidth(), std::max(names + 40, title + 56)},
                        Qt::Horizontal);
    // Tree selections and renames are routed here; the dialog itself changes nothing in the scene.
    connect(tree_dialog_, &CObjectTreeDlg::selection_made, this, [this] { select_from_tree(); });
    connect(tree_dialog_, &CObjectTreeDlg::rename_requested, this,
            [this](scene::ItemTreeEntry* entry, const QString& name) {
                rename_from_tree(entry, name);
            });
}

void CQuorvaneDoc::install_object_page() {
    // The page stays hidden until refresh_object_page finds exactly one selected item that has an
    // entity.
    object_page_ = new ObjectPage;
    frame_->add_options_header(object_page_);
    object_page_->hide();
    connect(object_page_, &ObjectPage::placement_entered, this,
            [this](const scene::Placement& placement) { place_selected(placement); });
}

void CQuorvaneDoc::redraw() {
    // Keeps the placement page in step with the selected object's current matrix.
    refresh_object_page();
}

void CQuorvaneDoc::refresh_object_page() {
    if (!object_page_) return;
    const std::vector<scene::EngGenItem*> items = core_->selected_items();
    // No selection, or two or more items, hides the page, and so does a single item without an
    // entity.
    if (items.size() != 1 || items.front()->entity() == nullptr) {
        object_page_->hide();
        return;
    }
    object_page_->show_placement(
        scene::placement_of(items.front()->entity()->transforms().local()));
    object_page_->show();
}

void CQuorvaneDoc::place_selected(const scene::Placement& placement) {
    const std::vector<scene::EngGenItem*> items = core_->selected_items();
    if (items.size() != 1 || items.front()->entity() == nullptr) return;
    engine::KEntity* entity = items.front()->entity();
    scene::TransformState before = scene::capture_transforms({entity});
    // The typed placement is the whole of the object's local matrix.
    scene::TransformState after{{entity, {scene::matrix_of(placement)}}};
    // A placement equal to the current matrix records no step, so the history holds no empty
    // entries.
    if (scene::same_placement(before, after)) return;
    scene::restore_transforms(after);
    record(new TransformCommand(*this, QString("Place %1").arg(QString::fromStdString(entity->name())),
                                std::move(before), std::move(after)));
    // The step is empty; the call only brings the handles and the views up to date with the new
    // matrix.
    run_recorded([] {});
}

void CQuorvaneDoc::select_from_tree() {
    engine::KSceneSelector* selection = core_->selection();
    if (selection == nullptr || !tree_dialog_) return;
    // The selector is rebuilt from the tree; entries with no item are skipped. The notify reaches
    // selection_changed, which calls show_selection on the tree; that call announces nothing, so
    // no loop arises.
    selection->clear();
    for (scene::ItemTreeEntry* entry : tree_dialog_->selected_entries()) {
        if (entry->item != nullptr) selection->add(entry->item->entity());
    }
    selection->forget_last_press();
    selection->notify(selection->selected().empty() ? "DeSelection" : "Selection");
    // A tool is applied only when something ended up selected.
    if (!selection->selected().empty()) selection->apply_requested_tool();
    windows_->update_all_views(scene::kHintRedraw);
}

void CQuorvaneDoc::rename_from_tree(scene::ItemTreeEntry* entry, const QString& name) {
    scene::EngGenItem* item = entry->item;
    if (item == nullptr || item->entity() == nullptr) return;
    const std::string old_name = item->entity()->name();
    // A step is recorded only when the core accepts the name and the name really changed. Renaming
    // "Box_1" to "Box_1" records nothing and just resets the node's text.
    if (core_->rename_item(*item, name.toStdString()) && item->entity()->name() != old_name) {
        record(new RenameCommand(*this, *item, old_name, item->entity()->name()));
    } else {
        // Refused: the node shows the name the object kept.
        tree_dialog_->set_text(entry->node, item->entity()->name());
    }
}

void CQuorvaneDoc::install_history() {
    frame_->set_command_handler(kCmdUndo, [this] { undo_stack_->undo(); });
    frame_->set_command_handler(kCmdRedo, [this] { undo_stack_->redo(); });
    frame_->set_command_state_source(kCmdUndo, [this] { return undo_stack_->canUndo(); });
    frame_->set_command_state_source(kCmdRedo, [this] { return undo_stack_->canRedo(); });
    // The frame is held weakly because these connections live as long as the document, which may
    // outlive the frame.
    QPointer<CMainFrame> frame = frame_;
    auto refresh = [frame] {
        if (frame) frame->update_command_states();
    };
    connect(undo_stack_, &QUndoStack::canUndoChanged, this, refresh);
    connect(undo_stack_, &QUndoStack::canRedoChanged, this, refresh);
    // The menu names the step it would take back or do again.
    connect(undo_stack_, &QUndoStack::undoTextChanged, this, [frame](const QString& text) {
        // For example, an undo text of "Delete" gives "&Undo Delete", and an empty text gives
        // plain "&Undo".
        if (frame) frame->action(kCmdUndo)->setText(text.isEmpty() ? "&Undo" : "&Undo " + text);
    });
    connect(undo_stack_, &QUndoStack::redoTextChanged, this, [frame](const QString& text) {
        if (frame) frame->action(kCmdRedo)->setText(text.isEmpty() ? "&Redo" : "&Redo " + text);
    });

    scene::ItemPanel::set_edit_listener(
        [this](scene::ItemPanel& panel, const scene::PanelValues& before, int) {
            record(new PanelEditCommand(*this, panel, before));
        });
    CRenderWnd::set_drag_recorder([this](int kind, scene::TransformState before,
                                         scene::TransformState after) {
        tool_dragged(kind, std::move(before), std::move(after));
    });
}

void CQuorvaneDoc::record(QUndoCommand* command) {
    // The command's first redo does nothing: its action has already happened.
    undo_stack_->push(command);
}

void CQuorvaneDoc::run_recorded(const std::function<void()>& step) {
    step();
    if (engine::KSceneSelector* selection = core_->selection()) {
        // The handles follow what the step moved or took away.
        if (selection->selected().empty()) {
            selection->clear();
        } else if (selection->active_tool() != nullptr && selection->active_tool()->active()) {
            selection->apply_requested_tool();
        }
        selection->forget_last_press();
    }
    windows_->update_all_views(scene::kHintRedraw);
}

void CQuorvaneDoc::tool_dragged(int tool_kind, scene::TransformState before,
                                scene::TransformState after) {
    static const char* const names[] = {"Move", "Move", "Rotate", "Scale"};
    // Kinds 1 to 3 name their tool; 0 and anything out of range fall back to "Move". For example,
    // 2 gives "Rotate" and 7 gives "Move".
    const char* name = names[tool_kind >= 1 && tool_kind <= 3 ? tool_kind : 0];
    record(new TransformCommand(*this, name, std::move(before), std::move(after)));
}

void CQuorvaneDoc::on_new_document() {
    // New is no step of the history: the contents reset forgets it.
    core_->new_document();
    set_title("Untitled");
    set_modified(false);
    // The placement page, the selector, the views and the engine are all refreshed for the new
    // scene.
    scene_replaced();
}

void CQuorvaneDoc::scene_replaced() {
    // The engine is listened to afresh each time the scene is replaced.
    listened_engine_ = core_->engine();
    if (listened_engine_ != nullptr) listened_engine_->add_redraw_listener(this);
    refresh_object_page();
    attach_selection(core_->selection());
    emit initial_update();
    if (engine::KEngine* engine = engine::KEngine::current()) engine->redraw_all();
}

void CQuorvaneDoc::set_modified(bool modified) {
    modified_ = modified;
    // Clearing the flag also marks the history clean, so undoing back to this point later reads as
    // unmodified. Setting it leaves the stack alone.
    if (!modified) undo_stack_->setClean();
    set_title(title_);
}

// A modified document shows a '*' after its name.
void CQuorvaneDoc::set_title(const QString& title) {
    title_ = title;
    // For example, a modified "Untitled" shows as "Untitled* - Quorvane".
    if (frame_) frame_->setWindowTitle(title + (is_modified() ? "*" : "") + " - Quorvane");
}

void CQuorvaneDoc::attach_selection(engine::KSceneSelector* selector) {
    if (selector == nullptr) return;
    // The core adopts the selector only when it has none. The document observes the given selector
    // either way.
    if (core_->selection() == nullptr) core_->set_selection(selector);
    selector->add_observer(this);
}

void CQuorvaneDoc::selection_changed(engine::KSceneSelector& selector, const std::string& what) {
    core_->forward_selection(selector, what);
    refresh_object_page();
    // The tree shows what the panes selected.
    if (tree_dialog_ && core_->current_scene() != nullptr) {
        std::vector<const scene::ItemTreeEntry*> entries;
        for (engine::KEntity* entity : selector.selected()) {
            // Entities that have no tree entry, such as ones outside the current scene's items,
            // are skipped.
            if (const scene::ItemTreeEntry* entry = core_->current_scene()->entry_for(entity))
                entries.push_back(entry);
        }
        // show_selection announces nothing, so this never comes back as a selection made by the
        // user.
        tree_dialog_->show_selection(entries);
    }
}

void CQuorvaneDoc::create(scene::ItemType type) {
    // Indexed by int(type), so this list must follow ItemType's order; the labels run in the same
    // order as the creation table in install_commands.
    static const char* const names[] = {"Sphere", "Torus", "Cone", "Cylinder", "Box",
                                        "Point Light", "Spot Light", "Target Camera"};
    scene::EngGenItem* item = core_->create_item(type, false);
    // A failed creation records no step.
    if (item == nullptr) return;
    record(new AddItemsCommand(*this, QString("Create %1").arg(names[int(type)]), {item}));
    windows_->update_all_views(scene::kHintRedraw);
}

void CQuorvaneDoc::delete_selection() {
    scene::DetachedItems taken = core_->delete_selection();
    // If nothing was selected, no step is recorded. Otherwise the detached items move into the
    // command, which keeps them for undo.
    if (taken.empty()) return;
    record(new DeleteItemsCommand(*this, "Delete", std::move(taken)));
}

void CQuorvaneDoc::show_object_tree() {
    if (!tree_dialog_) return;
    if (tree_dock_) {
        tree_dock_->show();
        tree_dock_->raise();
    }
    // The dialog is shown as well, in case it was hidden on its own inside the dock.
    tree_dialog_->show();
}

}  // namespace app
