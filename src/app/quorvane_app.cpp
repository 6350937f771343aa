#include "app/quorvane_app.h"

#include <QCoreApplication>
#include <QSettings>

#include "app/main_frame.h"
#include "app/quorvane_doc.h"
#include "app/scene_file_commands.h"
#include "app/quorvane_view.h"
#include "app/render_commands.h"
#include "app/scene_settings_dialog.h"
#include "app/texture_editor.h"
#include "app/command_ids.h"
#include "app/tool_commands.h"
#include "materials/texture_tree_parser.h"
#include "scene/conversion/converted_materials.h"
#include "scene/document.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"

namespace app {

namespace {
const char* const kRecentGroup = "Recent File List";
const char* const kWindowGroup = "Window";
// Raised whenever the bars change so much that an older layout would not fit them.
constexpr int kLayoutVersion = 1;
CMainFrame* g_main_window = nullptr;
}  // namespace

void CQuorvaneApp::configure_settings() {
    QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
    QCoreApplication::setApplicationName("Quorvane");
}

CQuorvaneApp::CQuorvaneApp(bool show_splash) : frame_(std::make_unique<CMainFrame>(show_splash)) {
    frame_->set_recent_files(recent_files());
    g_main_window = frame_.get();
    install_tool_commands(*frame_);
    install_view_commands(*frame_);
    document_ = std::make_unique<CQuorvaneDoc>(frame_.get());
    render_ = std::make_unique<RenderController>(*frame_, *document_);
    // Items find their materials among those the material system has converted.
    static const scene::ConvertedMaterials converted_materials;
    render_->set_material_source(&converted_materials);
    files_ = std::make_unique<SceneFileCommands>(*frame_, *document_,
                                                 [this](const QString& path) { add_recent_file(path); });
    // The texture editor edits the document's own material tree and its choice of rainbow and
    // sky sphere; its edits make the scene modified.
    editor_ = std::make_unique<CTextureEditor>(files_->materials(), document_->core().settings.environment,
                                               [this] { document_->set_modified(true); }, frame_.get());
    editor_->setWindowFlag(Qt::Window);
    editor_->hide();
    files_->set_materials_replaced([this] { editor_->refresh(); });
    frame_->set_command_handler(kCmdMaterialEditor, [this] {
        editor_->show();
        editor_->raise();
        editor_->activateWindow();
    });
    // Each render takes what the editor's pages show and converts the tree first.
    render_->set_before_render([this] { editor_->Commit(); });
    // A render of a saved scene is written beside it, under its name.
    render_->set_document_path_source([this] { return files_->path(); });
    // The media page offers the named media as the editor has them now.
    install_scene_settings_command(
        *frame_, *document_, [this] { editor_->Commit(); },
        [] {
            QStringList names;
            for (const std::string& name : materials::TextureTreeParser::instance().MediaNames())
                names << QString::fromStdString(name);
            return names;
        });
    connect_views();
    document_->on_new_document();
    restore_layout();
    QObject::connect(frame_.get(), &CMainFrame::closing, frame_.get(), [this] { save_layout(); });
}

void CQuorvaneApp::save_layout() const {
    QSettings settings;
    settings.beginGroup(kWindowGroup);
    settings.setValue("Geometry", frame_->saveGeometry());
    settings.setValue("State", frame_->saveState(kLayoutVersion));
}

bool CQuorvaneApp::restore_layout() {
    QSettings settings;
    settings.beginGroup(kWindowGroup);
    const QByteArray geometry = settings.value("Geometry").toByteArray();
    const QByteArray state = settings.value("State").toByteArray();
    if (geometry.isEmpty() || state.isEmpty()) return false;
    // A layout of another version or a damaged one is passed over: the window keeps the
    // layout it starts with.
    return frame_->restoreGeometry(geometry) && frame_->restoreState(state, kLayoutVersion);
}

void CQuorvaneApp::connect_views() {
    CMainFrame* frame = frame_.get();
    CQuorvaneDoc* document = document_.get();
    auto update_views = [frame](int hint) {
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column) frame->view(row, column)->on_update(hint);
    };
    QObject::connect(document, &CQuorvaneDoc::views_updated, frame, update_views);
    QObject::connect(document, &CQuorvaneDoc::initial_update, frame, [frame, update_views] {
        sync_tool_checks(*frame);
        update_views(0);
    });
    // The panes' context menus list the target cameras the user created.
    CRenderWnd::set_camera_items_source([document] {
        std::vector<CRenderWnd::NamedCamera> cameras;
        const scene::EngGenScene* current = document->core().current_scene();
        if (current == nullptr) return cameras;
        for (const auto& item : current->cameras()) {
            auto* camera_item = dynamic_cast<scene::EngGenCamera*>(item.get());
            if (camera_item != nullptr && camera_item->has_target())
                cameras.emplace_back(camera_item->camera().name(), &camera_item->camera());
        }
        return cameras;
    });
}

CQuorvaneApp::~CQuorvaneApp() {
    editor_.reset();
    render_.reset();
    CRenderWnd::set_camera_items_source({});
    document_.reset();
    if (g_main_window == frame_.get()) g_main_window = nullptr;
}

CMainFrame* CQuorvaneApp::main_window() { return g_main_window; }

QStringList CQuorvaneApp::recent_files() const {
    QSettings settings;
    settings.beginGroup(kRecentGroup);
    QStringList files;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = settings.value(QString("File%1").arg(i)).toString();
        if (!file.isEmpty()) files << file;
    }
    return files;
}

void CQuorvaneApp::add_recent_file(const QString& path) {
    QStringList files = recent_files();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFileCount) files.removeLast();
    QSettings settings;
    settings.beginGroup(kRecentGroup);
    for (int i = 1; i <= kRecentFileCount; ++i)
        settings.setValue(QString("File%1").arg(i), i <= files.size() ? files[i - 1] : QString());
    frame_->set_recent_files(files);
}

}  // namespace app
