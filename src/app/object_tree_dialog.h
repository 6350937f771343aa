#pragma once
// The modeless "Objects Tree" window: one root-level node per scene item, titled with its
// entity's name. Its notifications change nothing.

#include <QDialog>
#include <unordered_map>

#include "scene/object_tree.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class CObjectTreeDlg : public QDialog, public scene::ObjectTree {
    Q_OBJECT
public:
    static constexpr int kTemplate = 135;
    static constexpr int kTreeId = 1001;
    static constexpr int kHiddenTextId = 1011;
    static constexpr int kCloseId = 1;

    explicit CObjectTreeDlg(QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tree_; }
    // The index entry stored with a node.
    scene::ItemTreeEntry* entry_of(const QTreeWidgetItem* node) const;

    void set_enabled(bool enabled) override;
    scene::TreeNodeHandle insert_root(const std::string& text) override;
    void set_node_data(scene::TreeNodeHandle node, scene::ItemTreeEntry* entry) override;
    void remove(scene::TreeNodeHandle node) override;
    void remove_all() override;

private:
    QTreeWidget* tree_;
    std::unordered_map<scene::TreeNodeHandle, QTreeWidgetItem*> nodes_;
    scene::TreeNodeHandle last_handle_ = 0;
};

}  // namespace app
