/*
 * Shows scene entries as top-level nodes of an editable tree and maps between them both ways:
 * callers get integer handles for nodes, and each node carries an entry pointer. Selection changes
 * and renames by the user go out as signals, while each change the code makes itself runs with
 * quiet_ set so those signals stay silent. Handles come from a counter and are not reused after a
 * node is removed.
 */
#include "app/object_tree_dialog.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace app {

namespace {
// Role for the node's entry pointer, one past Qt::UserRole.
constexpr int kEntryRole = Qt::UserRole + 1;
}

CObjectTreeDlg::CObjectTreeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString("dlg%1").arg(kTemplate));
    setWindowTitle("Objects Tree");
    setModal(false);
    auto* column = new QVBoxLayout(this);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QString::number(kTreeId));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double click or the edit key renames a node in place; itemChanged then reports it.
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    column->addWidget(tree_);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!quiet_) emit selection_made();
    });
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
        // Text set by set_text and newly inserted nodes arrive here too; quiet_ filters them out.
        if (quiet_) return;
        scene::ItemTreeEntry* entry = entry_of(node);
        if (entry != nullptr) emit rename_requested(entry, node->text(0));
    });
    // The hidden label is created and named by its id but never shown.
    auto* hidden = new QLabel(this);
    hidden->setObjectName(QString::number(kHiddenTextId));
    hidden->hide();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton("Close", this);
    close->setObjectName(QString::number(kCloseId));
    // In its dock, Close puts the dock away; View > Object Tree brings it back.
    connect(close, &QPushButton::clicked, this, [this] {
        if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()))
            dock->hide();
        else
            hide();
    });
    row->addWidget(close);
    column->addLayout(row);
    resize(240, 360);
}

scene::ItemTreeEntry* CObjectTreeDlg::entry_of(const QTreeWidgetItem* node) const {
    return node == nullptr
               ? nullptr
               : static_cast<scene::ItemTreeEntry*>(node->data(0, kEntryRole).value<void*>());
}

void CObjectTreeDlg::set_enabled(bool enabled) {
    tree_->setEnabled(enabled);
}

namespace {

QTreeWidgetItem* new_node(const std::string& text) {
    auto* node = new QTreeWidgetItem(QStringList{QString::fromStdString(text)});
    // Every node is editable.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

}  // namespace

scene::TreeNodeHandle CObjectTreeDlg::insert_root(const std::string& text) {
    // size_t(-1) is past any count, so the node goes last.
    return insert_root_at(text, std::size_t(-1));
}

std::size_t CObjectTreeDlg::position(scene::TreeNodeHandle node) const {
    const auto found = nodes_.find(node);
    // Unknown handles and nodes not at the top level answer size_t(-1).
    if (found == nodes_.end()) return std::size_t(-1);
    const int index = tree_->indexOfTopLevelItem(found->second);
    return index < 0 ? std::size_t(-1) : std::size_t(index);
}

scene::TreeNodeHandle CObjectTreeDlg::insert_root_at(const std::string& text, std::size_t position) {
    QTreeWidgetItem* node = new_node(text);
    const bool was_quiet = std::exchange(quiet_, true);
    const int count = tree_->topLevelItemCount();
    // A position past the end appends.
    tree_->insertTopLevelItem(position < std::size_t(count) ? int(position) : count, node);
    quiet_ = was_quiet;
    // The handle is the incremented counter, so each call gets a new one.
    nodes_[++last_handle_] = node;
    return last_handle_;
}

void CObjectTreeDlg::set_text(scene::TreeNodeHandle node, const std::string& text) {
    const auto found = nodes_.find(node);
    if (found == nodes_.end()) return;
    const bool was_quiet = std::exchange(quiet_, true);
    found->second->setText(0, QString::fromStdString(text));
    quiet_ = was_quiet;
}

void CObjectTreeDlg::show_selection(const std::vector<const scene::ItemTreeEntry*>& entries) {
    const bool was_quiet = std::exchange(quiet_, true);
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree_->topLevelItem(i);
        // Only top-level nodes are visited; a node ends up selected exactly when its entry is in
        // the list, and only nodes whose state differs are touched.
        const bool chosen =
            std::find(entries.begin(), entries.end(), entry_of(node)) != entries.end();
        if (node->isSelected() != chosen) node->setSelected(chosen);
    }
    quiet_ = was_quiet;
}

std::vector<scene::ItemTreeEntry*> CObjectTreeDlg::selected_entries() const {
    std::vector<scene::ItemTreeEntry*> entries;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree_->topLevelItem(i);
        // Nodes without an entry are skipped.
        if (node->isSelected() && entry_of(node) != nullptr) entries.push_back(entry_of(node));
    }
    return entries;
}

void CObjectTreeDlg::set_node_data(scene::TreeNodeHandle node, scene::ItemTreeEntry* entry) {
    const auto found = nodes_.find(node);
    if (found == nodes_.end()) return;
    const bool was_quiet = std::exchange(quiet_, true);
    found->second->setData(0, kEntryRole, QVariant::fromValue(static_cast<void*>(entry)));
    quiet_ = was_quiet;
}

void CObjectTreeDlg::remove(scene::TreeNodeHandle node) {
    const auto found = nodes_.find(node);
    if (found == nodes_.end()) return;
    const bool was_quiet = std::exchange(quiet_, true);
    // Deleting the item takes it out of the tree; quiet_ keeps any selection change this causes
    // from being reported.
    delete found->second;
    quiet_ = was_quiet;
    nodes_.erase(found);
}

void CObjectTreeDlg::remove_all() {
    const bool was_quiet = std::exchange(quiet_, true);
    tree_->clear();
    quiet_ = was_quiet;
    // Every handle becomes unknown, while the counter keeps going.
    nodes_.clear();
}

}  // namespace app
