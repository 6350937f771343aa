/*
 * Builds the main window: id-keyed command actions, the menus, two toolbars, the status bar
 * labels, a right-hand Options dock holding the rollup, and a 2 × 2 grid of view panes. Actions
 * carry no behaviour of their own. A trigger looks up the handler that other code registered with
 * set_command_handler, and an action is enabled only while it has a handler and its optional state
 * source returns true. Construction order matters: actions must exist before the menus and
 * toolbars fetch them through action(), and pointer_label_ before the panes connect to it.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSplashScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/command_ids.h"
#include "app/icons.h"
#include "app/quorvane_view.h"
#include "app/rollup.h"

namespace app {

namespace {
constexpr int kSplashMilliseconds = 3000;
constexpr int kOptionsBarWidth = 230;
}  // namespace

CMainFrame::CMainFrame(bool show_splash, QWidget* parent) : QMainWindow(parent) {
    setObjectName("CMainFrame");
    setWindowTitle("Untitled - Quorvane");
    setWindowIcon(application_icon());
    if (show_splash) {
        // The splash deletes itself on close. The timer closes it after 3 s; because the splash is
        // the timer's context, an early close also drops the pending call.
        auto* splash = new QSplashScreen(splash_pixmap());
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->show();
        QTimer::singleShot(kSplashMilliseconds, splash, &QWidget::close);
    }
    create_actions();
    create_menus();
    create_toolbar();
    statusBar()->showMessage("Ready");
    // This label must exist before create_client, which connects every pane's pointer_text signal
    // to it.
    pointer_label_ = new QLabel(statusBar());
    pointer_label_->setObjectName("pointerPosition");
    pointer_label_->setMinimumWidth(220);
    statusBar()->addPermanentWidget(pointer_label_);
    tool_label_ = new QLabel("Move", statusBar());
    tool_label_->setObjectName("activeTool");
    statusBar()->addPermanentWidget(tool_label_);
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(indicator, statusBar());
        label->setObjectName(QString("indicator") + indicator);
        statusBar()->addPermanentWidget(label);
    }
    create_options_bar();
    create_client();
    resize(1280, 860);
    // At this point only the frame's own commands have handlers, so every other action starts
    // disabled until a handler is installed.
    update_command_states();
}

// Each action's object name is its id. The tooltip defaults to the text with '&' and "..."
// removed, so "&Open..." becomes "Open". The handler is looked up when the action fires, so one
// installed or replaced later still works, and an id with no handler or an empty one does nothing.
// Adding the same id again replaces the map entry.
QAction* CMainFrame::add_command(int id, const QString& text, const QString& tip, const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(id));
    action->setToolTip(tip.isEmpty() ? QString(text).remove('&').remove("...") : tip);
    action->setStatusTip(action->toolTip());
    const QIcon icon = command_icon(id);
    if (!icon.isNull()) action->setIcon(icon);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [this, id] {
        const auto handler = handlers_.find(id);
        if (handler != handlers_.end() && handler->second) handler->second();
    });
    actions_[id] = action;
    return action;
}

void CMainFrame::create_actions() {
    add_command(kCmdFileNew, "&New", "Create a new scene", QKeySequence::New);
    add_command(kCmdFileOpen, "&Open...", "Open a scene", QKeySequence::Open);
    add_command(kCmdFileSave, "&Save", "Save the scene", QKeySequence::Save);
    add_command(kCmdFileSaveAs, "Save &As...", "Save the scene under a new name");
    add_command(kCmdImportMaterials, "Import &Materials...", "Add the materials of a material library to the scene");
    add_command(kCmdExportMaterials, "Export Ma&terials...", "Write the scene's materials to a material library");
    add_command(kCmdRecentFile, "Recent File", "Open a recently used scene");
    add_command(kCmdExit, "E&xit", "Quit Quorvane");
    add_command(kCmdImport3ds, "3DS File...", "Import cameras from a 3DS file");
    add_command(kCmdImportIfs, "IFS File...", "Import a mesh from an IFS file");
    add_command(kCmdImportMesh, "Mesh File...", "Import the meshes of an OBJ, PLY, STL or glTF file");
    add_command(kCmdUndo, "&Undo", "Undo the last action", QKeySequence::Undo);
    add_command(kCmdRedo, "&Redo", "Redo the action undone last")
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    add_command(kCmdDelete, "Delete", "Delete the selected objects", QKeySequence::Delete);
    add_command(kCmdViewToolbar, "&Toolbar", "Show or hide the toolbar")->setCheckable(true);
    add_command(kCmdViewStatusBar, "&Status Bar", "Show or hide the status bar")->setCheckable(true);
    add_command(kCmdObjectTree, "Object Tree", "Show the objects tree");
    add_command(kCmdAlignView, "Align View", "Give the four panes equal sizes");
    add_command(kCmdFrameSelected, "Frame Selected", "Fit the active pane to the selection",
                QKeySequence(Qt::Key_F));
    add_command(kCmdFrameAll, "Frame All", "Fit the active pane to the whole scene",
                QKeySequence(Qt::Key_Home));
    add_command(kCmdFrameSelectedAllPanes, "Frame Selected in All Panes",
                "Fit every pane to the selection", QKeySequence(Qt::CTRL | Qt::Key_F));
    add_command(kCmdFrameAllAllPanes, "Frame All in All Panes", "Fit every pane to the whole scene",
                QKeySequence(Qt::CTRL | Qt::Key_Home));
    add_command(kCmdAbout, "&About Quorvane...", "Program information and version");
    add_command(kCmdSphere, "Sphere", "Create a sphere");
    add_command(kCmdTorus, "Torus", "Create a torus");
    add_command(kCmdCone, "Cone", "Create a cone");
    add_command(kCmdCylinder, "Cylinder", "Create a cylinder");
    add_command(kCmdBox, "Box", "Create a box");
    add_command(kCmdPointLight, "Point Light", "Create a point light");
    add_command(kCmdSpotLight, "Spot Light", "Create a spot light");
    add_command(kCmdTargetCamera, "Target Camera", "Create a target camera");
    add_command(kCmdMaterialEditor, "Material Editor", "Open the material editor");
    add_command(kCmdSceneSettings, "Scene Settings", "Edit the scene settings");
    add_command(kCmdRender, "Render...", "Render the scene with the render settings");
    add_command(kCmdQuickRender, "Quick Render", "Render the scene now");
    add_command(kCmdTranslation, "Translation", "Move the selection")->setCheckable(true);
    add_command(kCmdRotation, "Rotation", "Rotate the selection")->setCheckable(true);
    add_command(kCmdScale, "Scale", "Scale the selection")->setCheckable(true);
    add_command(kCmdExpandAll, "Expand All", "Expand All Option Dialogs");
    add_command(kCmdCollapseAll, "Collapse All", "Collapse All Option Dialogs");

    // The frame's own commands.
    set_command_handler(kCmdExit, [this] { close(); });
    set_command_handler(kCmdAbout, [this] { show_about(); });
    set_command_handler(kCmdAlignView, [this] { align_views(); });
    // QAction flips the checked state before triggered is emitted, so visibility follows the new
    // check mark.
    set_command_handler(kCmdViewToolbar, [this] { toolbar_->setVisible(action(kCmdViewToolbar)->isChecked()); });
    set_command_handler(kCmdViewStatusBar,
                        [this] { statusBar()->setVisible(action(kCmdViewStatusBar)->isChecked()); });
    set_command_handler(kCmdExpandAll, [this] { rollup_->expand_all(true); });
    set_command_handler(kCmdCollapseAll, [this] { rollup_->expand_all(false); });
    // The actions start checked to match the bars, which start visible.
    action(kCmdViewToolbar)->setChecked(true);
    action(kCmdViewStatusBar)->setChecked(true);
}

void CMainFrame::create_menus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("&File");
    file->addAction(action(kCmdFileNew));
    file->addAction(action(kCmdFileOpen));
    file->addAction(action(kCmdFileSave));
    file->addAction(action(kCmdFileSaveAs));
    file->addSeparator();
    file->addAction(action(kCmdRecentFile));
    recent_menu_ = file->addMenu("Recent Files");
    // The submenu stays hidden while the list is empty; set_recent_files switches between it and
    // the kCmdRecentFile placeholder.
    recent_menu_->menuAction()->setVisible(false);
    file->addSeparator();
    file->addAction(action(kCmdExit));
    file->addSeparator();
    QMenu* import = file->addMenu("Import");
    import->addAction(action(kCmdImport3ds));
    import->addAction(action(kCmdImportIfs));
    import->addAction(action(kCmdImportMesh));
    file->addAction(action(kCmdImportMaterials));
    file->addAction(action(kCmdExportMaterials));

    QMenu* edit = bar->addMenu("&Edit");
    edit->addAction(action(kCmdUndo));
    edit->addAction(action(kCmdRedo));
    edit->addSeparator();
    edit->addAction(action(kCmdDelete));

    QMenu* view = bar->addMenu("&View");
    view->addAction(action(kCmdViewToolbar));
    view->addAction(action(kCmdViewStatusBar));
    view->addAction(action(kCmdObjectTree));
    view->addAction(action(kCmdAlignView));
    view->addSeparator();
    for (int id : {kCmdFrameSelected, kCmdFrameAll, kCmdFrameSelectedAllPanes, kCmdFrameAllAllPanes})
        view->addAction(action(id));

    QMenu* help = bar->addMenu("&Help");
    help->addAction(action(kCmdAbout));

    QMenu* create = bar->addMenu("Create");
    QMenu* primitives = create->addMenu("Primitives");
    for (int id : {kCmdSphere, kCmdTorus, kCmdCone, kCmdCylinder, kCmdBox}) primitives->addAction(action(id));
    QMenu* lights = create->addMenu("Light Sources");
    lights->addAction(action(kCmdPointLight));
    lights->addAction(action(kCmdSpotLight));
    create->addSeparator();
    QMenu* cameras = create->addMenu("Cameras");
    cameras->addAction(action(kCmdTargetCamera));

    QMenu* rendering = bar->addMenu("Rendering");
    for (int id : {kCmdMaterialEditor, kCmdSceneSettings, kCmdRender, kCmdQuickRender}) rendering->addAction(action(id));

    QMenu* tools = bar->addMenu("Tools");
    QMenu* manipulation = tools->addMenu("Manipulation");
    for (int id : {kCmdTranslation, kCmdRotation, kCmdScale}) manipulation->addAction(action(id));
}

void CMainFrame::create_toolbar() {
    toolbar_ = addToolBar("Toolbar");
    toolbar_->setObjectName("179");
    toolbar_->setIconSize(QSize(32, 32));
    // A 0 entry marks a separator, so no command placed here may have id 0.
    const int layout[] = {kCmdSphere, kCmdBox,        kCmdTorus,       kCmdCylinder,     kCmdCone,          0,
                          kCmdPointLight, kCmdSpotLight, 0,            kCmdTranslation,  kCmdRotation,      kCmdScale,
                          0,          kCmdAlignView,  kCmdMaterialEditor, 0,              kCmdSceneSettings, kCmdRender,
                          kCmdQuickRender};
    for (int id : layout) {
        if (id == 0)
            toolbar_->addSeparator();
        else
            toolbar_->addAction(action(id));
    }
    // Undo and redo have a toolbar of their own beside the main one.
    QToolBar* edit = addToolBar("Edit");
    edit->setObjectName("editToolbar");
    edit->setIconSize(QSize(32, 32));
    edit->addAction(action(kCmdUndo));
    edit->addAction(action(kCmdRedo));
}

void CMainFrame::create_options_bar() {
    options_bar_ = new QDockWidget("Options", this);
    options_bar_->setObjectName(QString::number(kOptionsBarId));
    auto* body = new QWidget(options_bar_);
    auto* column = new QVBoxLayout(body);
    // Kept for add_options_header: index 0 is the Options toolbar and index 1 starts as the
    // rollup.
    options_column_ = column;
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(body);
    bar->setObjectName("optionsToolbar");
    bar->addAction(action(kCmdExpandAll));
    bar->addAction(action(kCmdCollapseAll));
    column->addWidget(bar);
    rollup_ = new RollupCtrl(body);
    column->addWidget(rollup_, 1);
    options_bar_->setWidget(body);
    options_bar_->setMinimumWidth(kOptionsBarWidth);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    addDockWidget(Qt::RightDockWidgetArea, options_bar_);
    // setMinimumWidth only sets a floor; resizeDocks gives the dock its starting width.
    resizeDocks({options_bar_}, {kOptionsBarWidth}, Qt::Horizontal);
}

void CMainFrame::create_client() {
    rows_ = new QSplitter(Qt::Vertical, this);
    rows_->setObjectName("splitter");
    // Entry i = row * 2 + column: row 0 holds entries 0 and 1, row 1 holds 2 and 3. Only the last
    // pane starts shaded.
    const char* names[4] = {"Top", "Front", "Left", "Prespective"};
    const int modes[4] = {CQuorvaneView::kWireFrame, CQuorvaneView::kWireFrame, CQuorvaneView::kWireFrame,
                          CQuorvaneView::kShaded};
    for (int row = 0; row < 2; ++row) {
        columns_[std::size_t(row)] = new QSplitter(Qt::Horizontal, rows_);
        for (int column = 0; column < 2; ++column) {
            const int i = row * 2 + column;
            auto* pane = new CQuorvaneView(names[i], modes[i], columns_[std::size_t(row)]);
            views_[std::size_t(i)] = pane;
            connect(pane, &CQuorvaneView::activated, this, &CMainFrame::set_active_view);
            connect(pane, &CQuorvaneView::pointer_text, pointer_label_, &QLabel::setText);
        }
    }
    // Dragging one row's divider moves the other's, so the panes stay a grid.
    connect(columns_[0], &QSplitter::splitterMoved, this, [this] { columns_[1]->setSizes(columns_[0]->sizes()); });
    connect(columns_[1], &QSplitter::splitterMoved, this, [this] { columns_[0]->setSizes(columns_[1]->sizes()); });
    setCentralWidget(rows_);
    set_active_view(views_[0]);
    // align_views returns early until this flag is set, because rows_ and columns_ do not exist
    // before create_client.
    client_created_ = true;
}

// Returns nullptr for an unregistered id. The calls in this file dereference the result, so the
// ids they pass must have been added through add_command.
QAction* CMainFrame::action(int command_id) const {
    const auto found = actions_.find(command_id);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::set_command_handler(int command_id, std::function<void()> handler) {
    handlers_[command_id] = std::move(handler);
    update_command_states();
}

void CMainFrame::set_command_state_source(int command_id, std::function<bool()> enabled) {
    state_sources_[command_id] = std::move(enabled);
    update_command_states();
}

// An action is enabled only if it has a non-empty handler, and a state source is consulted only
// then. A handler whose source returns false leaves the action disabled. Sources are not polled:
// their results are read only when this runs.
void CMainFrame::update_command_states() {
    for (const auto& [id, action] : actions_) {
        const auto handler = handlers_.find(id);
        bool enabled = handler != handlers_.end() && handler->second != nullptr;
        const auto source = state_sources_.find(id);
        if (enabled && source != state_sources_.end() && source->second) enabled = source->second();
        action->setEnabled(enabled);
    }
}

void CMainFrame::add_options_header(QWidget* widget) {
    // Below the Options bar's own toolbar, above the pages.
    options_column_->insertWidget(1, widget);
}

void CMainFrame::show_tool_status(const QString& tool) {
    tool_label_->setText(tool);
}

void CMainFrame::set_active_view(CQuorvaneView* view) {
    // Only the previously active pane is cleared and the new one set. A null view leaves no pane
    // active.
    if (view == active_view_) return;
    if (active_view_ != nullptr) active_view_->set_active(false);
    active_view_ = view;
    if (view != nullptr) view->set_active(true);
}

void CMainFrame::align_views() {
    if (!client_created_) return;
    const QSize client = rows_->size();
    // For a client 800 pixels high this gives rows of 395 and 405; the second part always takes
    // the remainder. All rows share one column split.
    const int half_height = client.height() / 2 - 5;
    const int half_width = client.width() / 2 - 5;
    rows_->setSizes({half_height, client.height() - half_height});
    for (QSplitter* row : columns_) row->setSizes({half_width, client.width() - half_width});
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Re-splitting on every resize keeps the four panes equal; any divider the user dragged is
    // lost.
    align_views();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A guard that returns false vetoes the close; with no guard set, the close goes ahead.
    if (close_guard_ && !close_guard_()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::set_recent_files(const QStringList& files) {
    recent_menu_->clear();
    // At most four entries are listed, numbered &1 to &4 as keyboard accelerators. Each entry
    // captures its own path and emits recent_file_chosen with it.
    for (int i = 0; i < files.size() && i < 4; ++i) {
        QAction* entry = recent_menu_->addAction(QString("&%1 %2").arg(i + 1).arg(files[i]));
        const QString path = files[i];
        connect(entry, &QAction::triggered, this, [this, path] { emit recent_file_chosen(path); });
    }
    recent_menu_->menuAction()->setVisible(!files.isEmpty());
    // The placeholder command shows only while the list is empty, exactly when the submenu is
    // hidden.
    action(kCmdRecentFile)->setVisible(files.isEmpty());
}

void CMainFrame::show_about() {
    // The dialog lives on the stack and runs modally. Its labels, button box and layouts are owned
    // by it and go with it when exec returns.
    QDialog about(this);
    about.setObjectName("dlg100");
    about.setWindowTitle("About Quorvane");
    auto* layout = new QHBoxLayout(&about);
    auto* icon = new QLabel(&about);
    icon->setPixmap(application_icon().pixmap(48, 48));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel("Quorvane Version 1.0", &about));
    column->addWidget(new QLabel("Scene modeller and photon-mapping ray tracer", &about));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    column->addWidget(buttons);
    layout->addLayout(column);
    about.exec();
}

}  // namespace app
