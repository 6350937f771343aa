#pragma once
// "Select One From The Materials ": the named root materials of one kind, each with the same
// material icon; the first is selected, OK answers the selected name.

#include <QDialog>
#include <string>
#include <vector>

class QTreeWidget;

namespace app {

class CMaterialPickerDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 138;
    static constexpr int kListId = 1003;

    explicit CMaterialPickerDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    // The selected entry's text; empty with none selected.
    std::string choice() const;

private:
    QTreeWidget* list_;
};

// Makes the object panels' material picker run this dialog, over parent.
void install_material_chooser(QWidget* parent);

}  // namespace app
