#pragma once
// The "Texture Editor": the scene's material trees in a tree control, the panels of the selected
// node as roll-up pages, a preview of a material on a small test scene rendered by the tracer on
// its own thread, material libraries saved and loaded, and the rainbow and sky sphere a render
// shows. One window for the whole run, created hidden and shown by "Material Editor"; it edits
// the document's own material tree, so what it shows is what the scene saves and renders.

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/render_picture.h"
#include "materials/material_tree.h"
#include "scene/settings/scene_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class MaterialPanelWidget;
class PictureView;
class RollupCtrl;

inline constexpr char kMaterialNameExists[] = "This Material Name is Already Exist";
inline constexpr char kEnterMaterialName[] = "Please Enter a name for the Material";

// Dialog 201 "Create Material": a name and the kind of material.
class CCreateMaterialDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCreateMaterialDlg(QWidget* parent = nullptr);
    std::string name() const;
    // materials::kMaterialNode, kRainbowMaterialNode or kSkySphereNode.
    int kind() const;

    void accept() override;

private:
    QLineEdit* name_;
    QRadioButton* texture_;
    QRadioButton* rainbow_;
    QRadioButton* sky_sphere_;
};

// Dialog 145 "Change Name".
class CChangeNameDlg : public QDialog {
    Q_OBJECT
public:
    CChangeNameDlg(const std::string& name, QWidget* parent = nullptr);
    std::string name() const;

private:
    QLineEdit* name_;
};

class CTextureEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 242;
    static constexpr int kTree = 1000;
    static constexpr int kPreview = 1001;
    static constexpr int kSave = 1004;
    static constexpr int kLoad = 1005;
    static constexpr int kMaterialMode = 1006;
    static constexpr int kStop = 1013;
    static constexpr int kRainbowName = 1014;
    static constexpr int kSkySphereName = 1015;
    static constexpr int kEnvironmentMode = 1016;
    static constexpr int kShape = 1017;
    static constexpr int kAntialiasing = 1024;
    static constexpr int kAddMaterial = 1030;
    static constexpr int kChooseRainbow = 1048;
    static constexpr int kChooseSkySphere = 1049;
    static constexpr int kRemoveAll = 1066;
    static constexpr int kPanelRollup = 1100;
    static constexpr int kPicture = 101;
    static constexpr int kDeleteCommand = 136;
    static constexpr int kChangeNameCommand = 32781;
    // The preview picture's size: the 4:3 of the preview camera.
    static constexpr int kPictureWidth = 320;
    static constexpr int kPictureHeight = 240;

    // tree and environment are the document's; modified hears every edit.
    CTextureEditor(materials::MaterialTree& tree, scene::EnvironmentChoice& environment,
                   std::function<void()> modified, QWidget* parent = nullptr);
    ~CTextureEditor() override;

    // Reads the selected node's panels, then converts this tree for a render. While a render
    // or a preview runs the caches it reads stay as they are.
    void Commit();
    // Deletes every tree item (and so every material of the scene).
    void RemoveAll();
    // The tree was replaced or emptied as a whole: shows it anew, with the environment names.
    void refresh();

    // The commands, as their buttons run them.
    void add_material();
    void preview();
    void stop();
    void save_library();
    void load_library();
    void choose_rainbow();
    void choose_sky_sphere();

    bool previewing() const { return preview_thread_.joinable(); }
    const std::string& current_material() const { return current_material_; }
    RenderPicture& picture() { return picture_; }
    QTreeWidget* tree_control() const { return tree_widget_; }
    RollupCtrl* rollup() const { return rollup_; }
    // The tree control's item of a tree item, or null.
    QTreeWidgetItem* widget_item(const materials::MaterialTreeItem* item) const;
    materials::MaterialTreeItem* tree_item(const QTreeWidgetItem* item) const;
    // The context menu of the right-clicked item, as it pops up (tests find it here).
    QMenu* context_menu() const { return context_menu_; }

signals:
    // The preview thread ended (queued to the interface thread).
    void preview_finished();

protected:
    // Enter stops a preview, as "Stop" (the default button) does; Escape only hides the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build_controls();
    void add_item_widgets(QTreeWidgetItem* parent, materials::MaterialTreeItem& item);
    QTreeWidgetItem* make_item_widget(materials::MaterialTreeItem& item);
    bool root_text_used(const std::string& text) const;
    void show_context_menu(const QPoint& at);
    void run_add_command(int command_id);
    void delete_item();
    void change_name();
    void selection_changed(QTreeWidgetItem* current);
    // Reads every page's panel (unless read is false) and destroys the pages.
    void clear_pages(bool read = true);
    void show_pages(materials::MaterialTreeItem* item);
    void read_environment_names();
    void show_environment_names();
    // Takes every node and page off the window (the tree itself stays).
    void clear_tree_widget();
    void set_mode(int mode);
    void preview_ended();
    void mark_modified();

    materials::MaterialTree& tree_;
    scene::EnvironmentChoice& environment_;
    std::function<void()> modified_;

    QTreeWidget* tree_widget_ = nullptr;
    QLineEdit* rainbow_edit_ = nullptr;
    QLineEdit* sky_sphere_edit_ = nullptr;
    QRadioButton* material_radio_ = nullptr;
    QRadioButton* environment_radio_ = nullptr;
    QCheckBox* antialiasing_ = nullptr;
    QComboBox* shape_ = nullptr;
    RollupCtrl* rollup_ = nullptr;
    PictureView* picture_view_ = nullptr;
    QPushButton* preview_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QMenu* context_menu_ = nullptr;

    materials::MaterialTreeItem* right_clicked_ = nullptr;
    materials::MaterialTreeItem* shown_ = nullptr;  // the node whose pages are on show
    std::vector<MaterialPanelWidget*> pages_;
    int environment_mode_ = 0;
    std::string current_material_;

    RenderPicture picture_;
    QTimer repaint_timer_;
    std::thread preview_thread_;
    std::atomic<bool> preview_stop_{false};
    std::string preview_error_;  // written by the preview thread, read after it ended
};

}  // namespace app
