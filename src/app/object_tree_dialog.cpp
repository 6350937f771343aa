#include "app/object_tree_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

namespace {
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
    column->addWidget(tree_);
    auto* hidden = new QLabel(this);
    hidden->setObjectName(QString::number(kHiddenTextId));
    hidden->hide();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton("Close", this);
    close->setObjectName(QString::number(kCloseId));
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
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

scene::TreeNodeHandle CObjectTreeDlg::insert_root(const std::string& text) {
    auto* node = new QTreeWidgetItem(tree_, QStringList{QString::fromStdString(text)});
    nodes_[++last_handle_] = node;
    return last_handle_;
}

void CObjectTreeDlg::set_node_data(scene::TreeNodeHandle node, scene::ItemTreeEntry* entry) {
    const auto found = nodes_.find(node);
    if (found != nodes_.end())
        found->second->setData(0, kEntryRole, QVariant::fromValue(static_cast<void*>(entry)));
}

void CObjectTreeDlg::remove(scene::TreeNodeHandle node) {
    const auto found = nodes_.find(node);
    if (found == nodes_.end()) return;
    delete found->second;
    nodes_.erase(found);
}

void CObjectTreeDlg::remove_all() {
    tree_->clear();
    nodes_.clear();
}

}  // namespace app
