#pragma once
// The "Objects Tree" window: one root-level node per scene item, titled with its entity's name.
// It lives in a dock beside the "Options" bar. Selecting nodes selects their objects, F2 or a
// double click renames one; the document listens to both.

#include <QDialog>
#include <unordered_map>
#include <vector>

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
    std::size_t position(scene::TreeNodeHandle node) const override;
    scene::TreeNodeHandle insert_root_at(const std::string& text, std::size_t position) override;
    void set_text(scene::TreeNodeHandle node, const std::string& text) override;
    // Selects exactly the nodes whose entries are listed, without announcing it.
    void show_selection(const std::vector<const scene::ItemTreeEntry*>& entries);
    // The entries of the selected nodes, in tree order.
    std::vector<scene::ItemTreeEntry*> selected_entries() const;

signals:
    // The user changed the tree's selection.
    void selection_made();
    // The user typed a new name into a node; the document renames or refuses, and the node
    // shows the name the object has afterwards.
    void rename_requested(scene::ItemTreeEntry* entry, const QString& name);

private:
    QTreeWidget* tree_;
    std::unordered_map<scene::TreeNodeHandle, QTreeWidgetItem*> nodes_;
    scene::TreeNodeHandle last_handle_ = 0;
    bool quiet_ = false;
};

}  // namespace app
