/*
 * Shows the given material names in a one-column list with a shared icon and reports the current
 * entry's text as the choice. install_material_chooser registers a callback with the scene that
 * opens this dialog modally whenever a material must be picked.
 */
#include "app/material_picker_dialog.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/command_ids.h"
#include "app/icons.h"
#include "scene/panels/material_picker.h"

namespace app {

CMaterialPickerDlg::CMaterialPickerDlg(const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QString("dlg%1").arg(kTemplate));
    setWindowTitle("Select One From The Materials ");
    auto* column = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(kListId));
    list_->setHeaderLabels({"Material Name"});
    list_->setRootIsDecorated(false);
    list_->setIconSize(QSize(32, 32));
    const QIcon icon = command_icon(kCmdMaterialEditor);
    for (const std::string& name : names) {
        auto* entry = new QTreeWidgetItem(list_, QStringList{QString::fromStdString(name)});
        entry->setIcon(0, icon);
    }
    // Starts on the first entry, so OK at once picks it; an empty list leaves no current item, and
    // choice() then returns an empty string.
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    column->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click accepts like OK.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    column->addWidget(buttons);
}

std::string CMaterialPickerDlg::choice() const {
    const QTreeWidgetItem* current = list_->currentItem();
    return current == nullptr ? std::string() : current->text(0).toStdString();
}

void install_material_chooser(QWidget* parent) {
    // The QPointer becomes null if parent is destroyed, so a later pick opens the dialog without a
    // parent.
    QPointer<QWidget> owner(parent);
    scene::set_material_chooser(
        [owner](const std::vector<std::string>& names) -> std::optional<std::string> {
            CMaterialPickerDlg picker(names, owner);
            // Cancel or closing the dialog answers nullopt.
            if (picker.exec() != QDialog::Accepted) return std::nullopt;
            return picker.choice();
        });
}

}  // namespace app
