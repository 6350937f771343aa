#pragma once
// The windows of a document that nobody looks at: the command-line tools read, convert and
// write scenes without a modeller, so the tree and the views take every call and do nothing.

#include "scene/document.h"
#include "scene/object_tree.h"

namespace scene {

class HeadlessTree : public ObjectTree {
public:
    void set_enabled(bool) override {}
    TreeNodeHandle insert_root(const std::string&) override { return ++last_; }
    void set_node_data(TreeNodeHandle, ItemTreeEntry*) override {}
    void remove(TreeNodeHandle) override {}
    void remove_all() override {}

private:
    TreeNodeHandle last_ = 0;
};

class HeadlessWindows : public DocumentWindows {
public:
    ObjectTree& object_tree() override { return tree_; }
    OptionPanelContainer* option_panels() override { return nullptr; }
    bool main_window_is_frame() const override { return true; }
    void update_all_views(int) override {}
    void set_modified(bool) override {}

private:
    HeadlessTree tree_;
};

}  // namespace scene
