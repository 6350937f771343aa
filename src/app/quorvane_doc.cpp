#include "app/quorvane_doc.h"

#include "app/command_ids.h"
#include "app/import_commands.h"
#include "app/main_frame.h"
#include "app/object_tree_dialog.h"
#include "app/option_panel_host.h"
#include "app/quorvane_app.h"
#include "engine/core/engine.h"

namespace app {

namespace {

// Stands in for the tree window once it has gone with the frame.
class NoObjectTree : public scene::ObjectTree {
public:
    void set_enabled(bool) override {}
    scene::TreeNodeHandle insert_root(const std::string&) override { return 0; }
    void set_node_data(scene::TreeNodeHandle, scene::ItemTreeEntry*) override {}
    void remove(scene::TreeNodeHandle) override {}
    void remove_all() override {}
};

}  // namespace

class CQuorvaneDoc::Windows : public scene::DocumentWindows {
public:
    explicit Windows(CQuorvaneDoc& document) : document_(document) {}

    scene::ObjectTree& object_tree() override {
        if (document_.tree_dialog_) return *document_.tree_dialog_;
        return no_tree_;
    }
    scene::OptionPanelContainer* option_panels() override {
        return document_.frame_ ? document_.container_.get() : nullptr;
    }
    bool main_window_is_frame() const override {
        return document_.frame_ != nullptr && CQuorvaneApp::main_window() == document_.frame_;
    }
    void update_all_views(int hint) override {
        emit document_.views_updated(hint);
        if (hint == scene::kHintRedraw) {
            if (engine::KEngine* engine = engine::KEngine::current()) engine->redraw_all();
        }
    }
    void set_modified(bool modified) override { document_.set_modified(modified); }

private:
    CQuorvaneDoc& document_;
    NoObjectTree no_tree_;
};

CQuorvaneDoc::CQuorvaneDoc(CMainFrame* frame, QObject* parent)
    : QObject(parent),
      frame_(frame),
      tree_dialog_(new CObjectTreeDlg(frame)),
      host_(std::make_unique<RollupPanelHost>(frame->rollup())),
      container_(std::make_unique<scene::OptionPanelContainer>(*host_)),
      windows_(std::make_unique<Windows>(*this)),
      core_(std::make_unique<scene::SceneDocument>(*windows_)) {
    tree_dialog_->hide();
    install_commands();
}

CQuorvaneDoc::~CQuorvaneDoc() {
    // The items (and their panels' windows) go while the frame's windows still stand.
    core_.reset();
    delete tree_dialog_.data();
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
        const scene::ItemType kind = type;
        frame_->set_command_handler(id, [this, kind] { create(kind); });
    }
    frame_->set_command_handler(kCmdDelete, [this] { delete_selection(); });
    frame_->set_command_handler(kCmdObjectTree, [this] { show_object_tree(); });
    frame_->set_command_handler(kCmdFileNew, [this] { on_new_document(); });
    install_import_commands(*frame_, *core_);
}

void CQuorvaneDoc::on_new_document() {
    core_->new_document();
    attach_selection(core_->selection());
    set_title("Untitled");
    set_modified(false);
    emit initial_update();
    if (engine::KEngine* engine = engine::KEngine::current()) engine->redraw_all();
}

void CQuorvaneDoc::set_modified(bool modified) {
    modified_ = modified;
    set_title(title_);
}

// A modified document shows a '*' after its name.
void CQuorvaneDoc::set_title(const QString& title) {
    title_ = title;
    if (frame_) frame_->setWindowTitle(title + (modified_ ? "*" : "") + " - Quorvane");
}

void CQuorvaneDoc::attach_selection(engine::KSceneSelector* selector) {
    if (selector == nullptr) return;
    if (core_->selection() == nullptr) core_->set_selection(selector);
    selector->add_observer(this);
}

void CQuorvaneDoc::selection_changed(engine::KSceneSelector& selector, const std::string& what) {
    core_->forward_selection(selector, what);
}

void CQuorvaneDoc::create(scene::ItemType type) {
    core_->create_item(type);
}

void CQuorvaneDoc::delete_selection() {
    core_->delete_selection();
}

void CQuorvaneDoc::show_object_tree() {
    if (!tree_dialog_) return;
    tree_dialog_->show();
    tree_dialog_->raise();
}

}  // namespace app
