/*
 * Runs the Texture Editor window, which shows a MaterialTree as a widget tree, shows a rollup of
 * MaterialPanelWidget pages for the selected node, keeps the rainbow and sky-sphere names, loads
 * and saves libraries, and renders a preview in the background. Each tree widget item stores the
 * address of its MaterialTreeItem under kItemRole, so widgets must go before the items they point
 * to. Pages are read back into their node before they are deleted, except when that node is going
 * away. A preview claims the shared tracer, converts the tree and renders on preview_thread_
 * through a PreviewHost. The thread emits preview_finished, which is queued to the interface
 * thread, where preview_ended joins the thread and releases the tracer. Each edit calls
 * mark_modified, which forwards to the callback given at construction.
 */
#include "app/texture_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <mutex>

#include "app/command_ids.h"
#include "app/final_render_window.h"
#include "app/icons.h"
#include "app/material_panel_widget.h"
#include "app/render_job.h"
#include "app/rollup.h"
#include "app/scene_file_commands.h"
#include "framework/file_chooser.h"
#include "framework/messages.h"
#include "materials/material_library.h"
#include "materials/texture_tree_parser.h"
#include "scene/conversion/converted_materials.h"
#include "scene/conversion/preview_scene.h"
#include "scene/panels/material_picker.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"

namespace app {

namespace {

// While a preview runs, the picture is redrawn at most every 50 ms, and only when pixels changed.
constexpr int kRepaintMilliseconds = 50;
// This role holds the MaterialTreeItem's address as a quintptr.
constexpr int kItemRole = Qt::UserRole + 1;

// The editor whose preview is on: the tracer's error stream has no context of its own.
std::mutex g_preview_error_mutex;
// This points at the running editor's preview_error_ from preview() until preview_ended(), and is
// null otherwise, in which case fatal text is dropped.
std::string* g_preview_error = nullptr;

// The object name is the id's decimal text. Turning auto-default off keeps Return from pressing
// the button when it has focus.
QPushButton* make_button(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

// What the preview thread's host knows: the scene to build and whether to smooth it.
struct PreviewHost : tracer::RenderHost {
    // The picture, materials and stop point at the editor's members or at a static, and the editor
    // joins the thread before those go away.
    scene::PreviewScene preview;
    bool antialiasing = true;
    int width = 0;
    int height = 0;
    RenderPicture* picture = nullptr;
    const scene::MaterialSource* materials = nullptr;
    const std::atomic<bool>* stop = nullptr;

    // This cast is valid only because the setup_options, build_scene and plot_pixel functions are
    // registered on a PreviewHost instance.
    static PreviewHost& of(tracer::RenderHost* host) { return *static_cast<PreviewHost*>(host); }
    // This writes the tracer's global options and scene size for this render, then sends
    // fatal-stream text to g_preview_error under its mutex.
    static void do_setup_options(tracer::RenderHost* host) {
        PreviewHost& self = of(host);
        tracer::g_options.antialias = self.antialiasing;
        tracer::g_options.output_to_file = false;
        tracer::g_scene.width = self.width;
        tracer::g_scene.height = self.height;
        // The options reset cleared any stop asked for while the preview was starting.
        if (*self.stop) tracer::stop_requested = 1;
        tracer::set_stream_callback(tracer::kFatalStream, [](int, const char* text) {
            std::lock_guard lock(g_preview_error_mutex);
            if (g_preview_error != nullptr) *g_preview_error += text;
        });
    }
    static void do_build_scene(tracer::RenderHost* host) {
        PreviewHost& self = of(host);
        scene::build_preview_scene(self.preview, *self.materials);
    }
    // The last argument is unused.
    static void do_plot_pixel(tracer::RenderHost* host, int x, int y, int red, int green, int blue, int) {
        of(host).picture->set_pixel(x, y, red, green, blue);
    }
};

}  // namespace

// ---- Create Material -----------------------------------------------------------------------------

CCreateMaterialDlg::CCreateMaterialDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("dlg201");
    setWindowTitle("Create Material");
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName("1017");
    form->addRow("&Name", name_);
    column->addLayout(form);
    texture_ = new QRadioButton("Texture", this);
    texture_->setObjectName("1027");
    rainbow_ = new QRadioButton("Rainbow", this);
    rainbow_->setObjectName("1028");
    sky_sphere_ = new QRadioButton("Sky Sphere", this);
    sky_sphere_->setObjectName("1029");
    // Texture is the default kind.
    texture_->setChecked(true);
    for (QRadioButton* radio : {texture_, rainbow_, sky_sphere_}) column->addWidget(radio);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

std::string CCreateMaterialDlg::name() const { return name_->text().toStdString(); }

// The chosen radio maps to a node kind, and Texture is used when neither of the other two is
// checked.
int CCreateMaterialDlg::kind() const {
    if (rainbow_->isChecked()) return materials::kRainbowMaterialNode;
    if (sky_sphere_->isChecked()) return materials::kSkySphereNode;
    return materials::kMaterialNode;
}

void CCreateMaterialDlg::accept() {
    // A material is found by its name: one without cannot be used.
    if (name_->text().isEmpty()) {
        // The dialog stays open. Duplicate names are checked later by add_material, after the
        // dialog has closed.
        framework::show_message(kEnterMaterialName);
        return;
    }
    QDialog::accept();
}

// ---- Change Name ---------------------------------------------------------------------------------

CChangeNameDlg::CChangeNameDlg(const std::string& name, QWidget* parent) : QDialog(parent) {
    setObjectName("dlg145");
    setWindowTitle("Change Name");
    auto* form = new QFormLayout(this);
    // The box starts with the current name. This dialog accepts empty text, and change_name
    // refuses it.
    name_ = new QLineEdit(QString::fromStdString(name), this);
    name_->setObjectName("1024");
    form->addRow("Name", name_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

std::string CChangeNameDlg::name() const { return name_->text().toStdString(); }

// ---- The editor ----------------------------------------------------------------------------------

CTextureEditor::CTextureEditor(materials::MaterialTree& tree, scene::EnvironmentChoice& environment,
                               std::function<void()> modified, QWidget* parent)
    : QDialog(parent), tree_(tree), environment_(environment), modified_(std::move(modified)) {
    setObjectName(QString("dlg%1").arg(kTemplate));
    setWindowTitle("Texture Editor");
    setModal(false);
    const QIcon icon = command_icon(kCmdMaterialEditor);
    setWindowIcon(icon);
    // The picture is sized before build_controls creates the view that draws it.
    picture_.reset(kPictureWidth, kPictureHeight);
    build_controls();
    repaint_timer_.setInterval(kRepaintMilliseconds);
    // Polling take_changed is how pixels plotted on the preview thread reach the screen.
    connect(&repaint_timer_, &QTimer::timeout, this, [this] {
        if (picture_.take_changed()) picture_view_->update();
    });
    // The connection is queued because preview_finished is emitted on preview_thread_, while
    // preview_ended must join that thread from the editor's thread.
    connect(this, &CTextureEditor::preview_finished, this, &CTextureEditor::preview_ended, Qt::QueuedConnection);
    // The object panels' material picker offers this tree's named materials.
    scene::set_material_lister([this](int kind) {
        // The lister returns the names of root nodes of the asked kind in tree order, and skips
        // nodes without a name.
        std::vector<std::string> names;
        for (const auto& root : tree_.roots())
            if (root->node != nullptr && root->node->kind == kind && !root->node->name.empty())
                names.push_back(root->node->name);
        return names;
    });
    refresh();
}

CTextureEditor::~CTextureEditor() {
    // A running preview is stopped and joined, and the tracer released, before the members it uses
    // go away.
    if (previewing()) {
        preview_stop_ = true;
        tracer::request_render_stop();
        preview_thread_.join();
        release_tracer();
    }
    // Clearing the lister stops the material picker from calling into a deleted editor. Pages are
    // then deleted without being read back.
    scene::set_material_lister({});
    clear_pages(false);
}

void CTextureEditor::build_controls() {
    // Column 0 holds the tree, column 1 holds the preview, environment and file rows, and column 2
    // holds the rollup; the outer two columns span all four rows.
    auto* grid = new QGridLayout(this);

    tree_widget_ = new QTreeWidget(this);
    tree_widget_->setObjectName(QString::number(kTree));
    tree_widget_->setHeaderHidden(true);
    tree_widget_->setRootIsDecorated(true);
    tree_widget_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_widget_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_widget_->setMinimumWidth(220);
    connect(tree_widget_, &QTreeWidget::customContextMenuRequested, this, &CTextureEditor::show_context_menu);
    connect(tree_widget_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { selection_changed(current); });
    grid->addWidget(tree_widget_, 0, 0, 4, 1);

    // The preview with its switches.
    auto* preview_box = new QGroupBox("Preview", this);
    auto* preview_column = new QVBoxLayout(preview_box);
    picture_view_ = new PictureView(picture_, preview_box);
    picture_view_->setObjectName(QString::number(kPicture));
    picture_view_->setFixedSize(kPictureWidth, kPictureHeight);
    preview_column->addWidget(picture_view_, 0, Qt::AlignHCenter);
    auto* modes = new QHBoxLayout;
    material_radio_ = new QRadioButton("Material", preview_box);
    material_radio_->setObjectName(QString::number(kMaterialMode));
    material_radio_->setChecked(true);
    environment_radio_ = new QRadioButton("Enviromental", preview_box);
    environment_radio_->setObjectName(QString::number(kEnvironmentMode));
    // Mode 0 previews the material on the chosen shape, and mode 1 previews the environment.
    connect(material_radio_, &QRadioButton::clicked, this, [this] { set_mode(0); });
    connect(environment_radio_, &QRadioButton::clicked, this, [this] { set_mode(1); });
    shape_ = new QComboBox(preview_box);
    shape_->setObjectName(QString::number(kShape));
    shape_->addItems({"Sphere", "Box", "Torus"});
    shape_->setCurrentIndex(0);
    modes->addWidget(material_radio_);
    modes->addWidget(shape_);
    modes->addWidget(environment_radio_);
    preview_column->addLayout(modes);
    auto* run_row = new QHBoxLayout;
    antialiasing_ = new QCheckBox("Antaliasing", preview_box);
    antialiasing_->setObjectName(QString::number(kAntialiasing));
    antialiasing_->setChecked(true);
    preview_button_ = make_button("Preview", kPreview, preview_box);
    stop_button_ = make_button("Stop", kStop, preview_box);
    // Stop is the default button, and keyPressEvent turns Return and Enter into stop().
    stop_button_->setDefault(true);
    stop_button_->setEnabled(false);
    connect(preview_button_, &QPushButton::clicked, this, &CTextureEditor::preview);
    connect(stop_button_, &QPushButton::clicked, this, &CTextureEditor::stop);
    run_row->addWidget(antialiasing_);
    run_row->addWidget(preview_button_);
    run_row->addWidget(stop_button_);
    preview_column->addLayout(run_row);
    grid->addWidget(preview_box, 0, 1);

    // The environment a render shows.
    auto* environment_box = new QGroupBox(this);
    auto* environment_grid = new QGridLayout(environment_box);
    rainbow_edit_ = new QLineEdit(environment_box);
    rainbow_edit_->setObjectName(QString::number(kRainbowName));
    sky_sphere_edit_ = new QLineEdit(environment_box);
    sky_sphere_edit_->setObjectName(QString::number(kSkySphereName));
    auto* choose_rainbow = make_button("...", kChooseRainbow, environment_box);
    auto* choose_sky = make_button("...", kChooseSkySphere, environment_box);
    choose_rainbow->setMaximumWidth(32);
    choose_sky->setMaximumWidth(32);
    connect(choose_rainbow, &QPushButton::clicked, this, &CTextureEditor::choose_rainbow);
    connect(choose_sky, &QPushButton::clicked, this, &CTextureEditor::choose_sky_sphere);
    for (QLineEdit* edit : {rainbow_edit_, sky_sphere_edit_})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            if (edit->isModified()) read_environment_names();
        });
    environment_grid->addWidget(new QLabel("Current \r\nRainbow", environment_box), 0, 0);
    environment_grid->addWidget(rainbow_edit_, 0, 1);
    environment_grid->addWidget(choose_rainbow, 0, 2);
    environment_grid->addWidget(new QLabel("Current\r\nSkySphere", environment_box), 1, 0);
    environment_grid->addWidget(sky_sphere_edit_, 1, 1);
    environment_grid->addWidget(choose_sky, 1, 2);
    environment_box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    grid->addWidget(environment_box, 1, 1);

    auto* file_row = new QHBoxLayout;
    auto* add = make_button("Add Material", kAddMaterial, this);
    auto* save = make_button("SAVE", kSave, this);
    auto* load = make_button("LOAD", kLoad, this);
    auto* remove_all = make_button("RemoveAll", kRemoveAll, this);
    connect(add, &QPushButton::clicked, this, &CTextureEditor::add_material);
    connect(save, &QPushButton::clicked, this, &CTextureEditor::save_library);
    connect(load, &QPushButton::clicked, this, &CTextureEditor::load_library);
    connect(remove_all, &QPushButton::clicked, this, [this] {
        RemoveAll();
        mark_modified();
    });
    for (QPushButton* button : {add, save, load, remove_all}) file_row->addWidget(button);
    grid->addLayout(file_row, 2, 1);

    rollup_ = new RollupCtrl(this);
    rollup_->setObjectName(QString::number(kPanelRollup));
    rollup_->setMinimumWidth(300);
    grid->addWidget(rollup_, 0, 2, 4, 1);
    // The middle column keeps to its controls; the room left over goes below them.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    resize(1000, 560);
}

// ---- The tree ------------------------------------------------------------------------------------

QTreeWidgetItem* CTextureEditor::make_item_widget(materials::MaterialTreeItem& item) {
    auto* widget = new QTreeWidgetItem(QStringList{QString::fromStdString(item.text)});
    // The widget holds a raw address, so the MaterialTreeItem must outlive the widget.
    widget->setData(0, kItemRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(&item)));
    return widget;
}

void CTextureEditor::add_item_widgets(QTreeWidgetItem* parent, materials::MaterialTreeItem& item) {
    QTreeWidgetItem* widget = make_item_widget(item);
    if (parent == nullptr)
        tree_widget_->addTopLevelItem(widget);
    else
        parent->addChild(widget);
    // Children are added depth first, so the widget tree mirrors the item tree.
    for (const auto& child : item.children) add_item_widgets(widget, *child);
}

materials::MaterialTreeItem* CTextureEditor::tree_item(const QTreeWidgetItem* item) const {
    if (item == nullptr) return nullptr;
    // A null widget gives null. Otherwise the stored address is turned back into the item pointer.
    return reinterpret_cast<materials::MaterialTreeItem*>(item->data(0, kItemRole).value<quintptr>());
}

QTreeWidgetItem* CTextureEditor::widget_item(const materials::MaterialTreeItem* item) const {
    // This is a linear search through every widget, and returns null when no widget points at the
    // item.
    for (QTreeWidgetItemIterator it(tree_widget_); *it != nullptr; ++it)
        if (tree_item(*it) == item) return *it;
    return nullptr;
}

void CTextureEditor::clear_tree_widget() {
    // The panels of the tree shown are going with it: nothing to read.
    clear_pages(false);
    right_clicked_ = nullptr;
    // Blocking signals keeps currentItemChanged from reaching selection_changed, which would read
    // and show pages of items that are being cleared.
    const QSignalBlocker quiet(tree_widget_);
    tree_widget_->clear();
}

void CTextureEditor::refresh() {
    // The whole widget tree is rebuilt with no item selected, and the environment boxes are
    // refilled from environment_.
    clear_tree_widget();
    {
        const QSignalBlocker quiet(tree_widget_);
        for (const auto& root : tree_.roots()) add_item_widgets(nullptr, *root);
    }
    show_environment_names();
}

bool CTextureEditor::root_text_used(const std::string& text) const {
    // This compares the roots' item text, which change_name leaves unchanged: a material created
    // as "A" and renamed to "B" still counts as "A" here.
    for (const auto& root : tree_.roots())
        if (root->text == text) return true;
    return false;
}

void CTextureEditor::RemoveAll() {
    // The widgets are cleared first because they point into the items that tree_.clear() removes.
    clear_tree_widget();
    tree_.clear();
}

void CTextureEditor::add_material() {
    CCreateMaterialDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string name = dialog.name();
    if (root_text_used(name)) {
        framework::show_message(kMaterialNameExists);
        return;
    }
    // A null result leaves the tree and widgets unchanged.
    materials::MaterialTreeItem* item = tree_.add_material(dialog.kind(), name);
    if (item == nullptr) return;
    QTreeWidgetItem* widget = make_item_widget(*item);
    tree_widget_->addTopLevelItem(widget);
    // Only a plain material is selected after creation, which shows its pages. A rainbow or sky
    // sphere is added without being selected.
    if (dialog.kind() == materials::kMaterialNode) tree_widget_->setCurrentItem(widget);
    mark_modified();
}

void CTextureEditor::show_context_menu(const QPoint& at) {
    QTreeWidgetItem* hit = tree_widget_->itemAt(at);
    if (hit == nullptr) return;
    materials::MaterialTreeItem* item = tree_item(hit);
    // Only items with a node get a menu. right_clicked_ tells the menu's handlers which item they
    // act on, and selecting the item also swaps the pages.
    if (item == nullptr || item->node == nullptr) return;
    right_clicked_ = item;
    tree_widget_->setCurrentItem(hit);

    QMenu menu(this);
    menu.setObjectName("511");
    if (const materials::NodeKindInfo* info = materials::node_kind_info(item->node->kind)) {
        for (const materials::NodeCommand& command : info->commands) {
            QAction* action = menu.addAction(QString::fromUtf8(command.text));
            action->setObjectName(QString::number(command.id));
            const int id = command.id;
            // A command with nothing to create has no handler, and so shows disabled.
            action->setEnabled(materials::offered_kind(item->node->kind, id) >= 0);
            connect(action, &QAction::triggered, this, [this, id] { run_add_command(id); });
        }
    }
    QMenu* misc = menu.addMenu("misc");
    misc->setObjectName("135");
    QAction* remove = misc->addAction("delete");
    remove->setObjectName(QString::number(kDeleteCommand));
    connect(remove, &QAction::triggered, this, &CTextureEditor::delete_item);
    QAction* rename = misc->addAction("Change Name");
    rename->setObjectName(QString::number(kChangeNameCommand));
    connect(rename, &QAction::triggered, this, &CTextureEditor::change_name);

    // context_menu_ is set only while the menu is open.
    context_menu_ = &menu;
    menu.exec(tree_widget_->viewport()->mapToGlobal(at));
    context_menu_ = nullptr;
}

void CTextureEditor::run_add_command(int command_id) {
    QTreeWidgetItem* parent = widget_item(right_clicked_);
    if (parent == nullptr) return;
    // The tree adds the child, and a widget for it is appended under the clicked item's widget,
    // which is then expanded.
    materials::MaterialTreeItem* added = tree_.run_add_command(right_clicked_, command_id);
    if (added == nullptr) return;
    parent->addChild(make_item_widget(*added));
    parent->setExpanded(true);
    mark_modified();
}

void CTextureEditor::delete_item() {
    QTreeWidgetItem* widget = widget_item(right_clicked_);
    if (widget == nullptr) return;
    materials::MaterialTreeItem* item = right_clicked_;
    // Pages of a node that stays keep what was typed into them.
    bool going = false;
    // This walks up from the node whose pages show. If that node is the item being deleted or lies
    // beneath it, for example a layer of the material being deleted, the pages are dropped unread.
    for (const materials::MaterialTreeItem* up = shown_; up != nullptr && !going; up = up->parent) going = up == item;
    clear_pages(!going);
    right_clicked_ = nullptr;
    {
        const QSignalBlocker quiet(tree_widget_);
        // Deleting the widget also deletes its child widgets. This happens with signals blocked
        // and before tree_.remove, so no widget is left pointing at a removed item.
        delete widget;
    }
    tree_.remove(item);
    // The selection moved on to another item: its pages show.
    show_pages(tree_item(tree_widget_->currentItem()));
    mark_modified();
}

void CTextureEditor::change_name() {
    materials::MaterialTreeItem* item = right_clicked_;
    if (item == nullptr || item->node == nullptr) return;
    CChangeNameDlg dialog(item->node->name, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string name = dialog.name();
    // An unchanged name does nothing, an empty one is refused, and one that matches a root's text
    // is refused.
    if (name == item->node->name) return;
    if (name.empty()) {
        framework::show_message(kEnterMaterialName);
        return;
    }
    if (root_text_used(name)) {
        framework::show_message(kMaterialNameExists);
        return;
    }
    // The item keeps its text: the tree shows the name the material was made with.
    item->node->name = name;
    mark_modified();
}

// ---- Pages ---------------------------------------------------------------------------------------

void CTextureEditor::selection_changed(QTreeWidgetItem* current) {
    // The previous pages are read back into their node before being replaced.
    clear_pages(true);
    show_pages(tree_item(current));
}

void CTextureEditor::clear_pages(bool read) {
    if (read)
        for (MaterialPanelWidget* page : pages_) page->read();
    // The rollup gives up its page widgets and they are deleted here. shown_ is reset so that no
    // node counts as shown.
    for (QWidget* content : rollup_->release_all_pages()) delete content;
    pages_.clear();
    shown_ = nullptr;
}

void CTextureEditor::show_pages(materials::MaterialTreeItem* item) {
    if (item == nullptr || item->node == nullptr) return;
    shown_ = item;
    // There is one page per panel entry that has a value, titled by the entry's key. Each edit on
    // a page marks the document modified.
    for (const auto& entry : item->node->panels) {
        if (entry.value == nullptr) continue;
        auto* page = new MaterialPanelWidget(*entry.value, rollup_);
        connect(page, &MaterialPanelWidget::edited, this, &CTextureEditor::mark_modified);
        pages_.push_back(page);
        rollup_->add_page(QString::fromStdString(entry.key), page);
    }
}

// The pages and environment names are written into the tree before the tree is converted into the
// parser's caches.
void CTextureEditor::Commit() {
    for (MaterialPanelWidget* page : pages_) page->read();
    read_environment_names();
    // A render reading the caches now must not see them rebuilt under it.
    if (tracer_user() != TracerUser::none) return;
    materials::TextureTreeParser::instance().ConvertAll(tree_);
}

// ---- Environment ---------------------------------------------------------------------------------

void CTextureEditor::read_environment_names() {
    const std::string rainbow = rainbow_edit_->text().toStdString();
    const std::string sky = sky_sphere_edit_->text().toStdString();
    // Clearing the modified flags keeps the next editingFinished from reading again. The document
    // is marked modified only when a name actually changed.
    rainbow_edit_->setModified(false);
    sky_sphere_edit_->setModified(false);
    if (rainbow == environment_.rainbow && sky == environment_.sky_sphere) return;
    environment_.rainbow = rainbow;
    environment_.sky_sphere = sky;
    mark_modified();
}

void CTextureEditor::show_environment_names() {
    rainbow_edit_->setText(QString::fromStdString(environment_.rainbow));
    sky_sphere_edit_->setText(QString::fromStdString(environment_.sky_sphere));
}

void CTextureEditor::choose_rainbow() {
    // The picker offers named materials of the rainbow kind. Cancelling leaves the box as it was,
    // and a choice is stored at once.
    const std::optional<std::string> chosen = scene::pick_material(materials::kRainbowMaterialNode);
    if (!chosen) return;
    rainbow_edit_->setText(QString::fromStdString(*chosen));
    read_environment_names();
}

void CTextureEditor::choose_sky_sphere() {
    const std::optional<std::string> chosen = scene::pick_material(materials::kSkySphereNode);
    if (!chosen) return;
    sky_sphere_edit_->setText(QString::fromStdString(*chosen));
    read_environment_names();
}

void CTextureEditor::set_mode(int mode) {
    environment_mode_ = mode;
    // The shape applies only to material mode.
    shape_->setEnabled(mode == 0);
}

// ---- Libraries -----------------------------------------------------------------------------------

void CTextureEditor::save_library() {
    // Saving does not mark the document modified.
    const auto chosen = framework::choose_file(material_library_request(framework::FileChooserMode::save, "SAVE"));
    if (!chosen) return;
    // What the pages show is part of the library.
    for (MaterialPanelWidget* page : pages_) page->read();
    materials::save_library_file(*chosen, tree_);
}

void CTextureEditor::load_library() {
    const auto chosen = framework::choose_file(material_library_request(framework::FileChooserMode::open, "LOAD"));
    if (!chosen) return;
    // Read in full first: a library that cannot be read leaves the tree as it was.
    materials::MaterialTree library;
    if (!materials::load_library_file(*chosen, library)) return;
    // The pages are dropped unread because the tree they edit is being replaced.
    clear_pages(false);
    // The old widgets still point at replaced items until refresh clears them with signals
    // blocked.
    tree_ = std::move(library);
    refresh();
    mark_modified();
}

// ---- Preview -------------------------------------------------------------------------------------

void CTextureEditor::preview() {
    // A second Preview while one is running does nothing. A tracer already held elsewhere is
    // reported by naming the user that holds it.
    if (previewing()) return;
    if (!claim_tracer(TracerUser::material_preview)) {
        framework::show_message(tracer_busy_message(tracer_user()));
        return;
    }
    read_environment_names();
    materials::MaterialTreeItem* item = tree_item(tree_widget_->currentItem());
    while (item != nullptr && item->parent != nullptr) item = item->parent;
    if (item != nullptr) current_material_ = item->text;
    // The pages are read and the tree converted before the render thread reads the caches.
    for (MaterialPanelWidget* page : pages_) page->read();
    materials::TextureTreeParser::instance().ConvertAll(tree_);

    stop_button_->setEnabled(true);
    preview_button_->setEnabled(false);
    picture_.reset(kPictureWidth, kPictureHeight);
    picture_view_->update();
    {
        // The error text is cleared and the pointer set before the thread starts, so no fatal text
        // from this render is lost.
        std::lock_guard lock(g_preview_error_mutex);
        preview_error_.clear();
        g_preview_error = &preview_error_;
    }

    auto host = std::make_unique<PreviewHost>();
    host->preview.material = current_material_;
    host->preview.rainbow = environment_.rainbow;
    host->preview.sky_sphere = environment_.sky_sphere;
    host->preview.environment = environment_mode_ == 1;
    host->antialiasing = antialiasing_->isChecked();
    // The view has a fixed size, so the render is kPictureWidth by kPictureHeight.
    host->width = picture_view_->width();
    host->height = picture_view_->height();
    host->picture = &picture_;
    // The stop flag is reset before its address goes to the host, so an earlier Stop does not end
    // this render.
    preview_stop_ = false;
    host->stop = &preview_stop_;
    // This single static instance serves every preview and lives until program exit, so it
    // outlives each thread.
    static const scene::ConvertedMaterials converted;
    host->materials = &converted;
    host->setup_options = &PreviewHost::do_setup_options;
    host->build_scene = &PreviewHost::do_build_scene;
    host->plot_pixel = &PreviewHost::do_plot_pixel;
    repaint_timer_.start();
    // The thread owns the host and destroys it when the lambda ends.
    preview_thread_ = std::thread([this, host = std::move(host)] {
        host->run_render();
        tracer::reset_message_streams();
        // The buttons change on the interface thread once the tracer has cleaned up.
        emit preview_finished();
    });
}

void CTextureEditor::stop() {
    if (!previewing()) return;
    // The flag also covers a stop asked before setup_options resets the options, since
    // setup_options raises the stop again when the flag is set.
    preview_stop_ = true;
    tracer::request_render_stop();
}

void CTextureEditor::preview_ended() {
    // With no joinable thread this does nothing, so only the first call after a preview does the
    // cleanup.
    if (!preview_thread_.joinable()) return;
    preview_thread_.join();
    {
        std::lock_guard lock(g_preview_error_mutex);
        g_preview_error = nullptr;
    }
    release_tracer();
    repaint_timer_.stop();
    // A last update shows pixels that arrived after the final timer tick. Any fatal text gathered
    // is shown once, trimmed.
    picture_view_->update();
    preview_button_->setEnabled(true);
    stop_button_->setEnabled(false);
    const QString error = QString::fromStdString(preview_error_).trimmed();
    if (!error.isEmpty()) framework::show_message(error.toStdString());
}

void CTextureEditor::keyPressEvent(QKeyEvent* event) {
    // Return and Enter stop the preview instead of reaching QDialog's handling. Other keys, such
    // as Escape, go to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        stop();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTextureEditor::mark_modified() {
    // With no callback given, this does nothing.
    if (modified_) modified_();
}

}  // namespace app
