/*
 * Wires the main frame's three manipulation commands and four framing commands to the current
 * engine. A tool command goes through the selector "SceneSel1": it sets that selector's requested
 * tool kind and applies it, then checks the matching action, sets the status text and redraws
 * every pane. A framing command computes one box (the selection's, else the scene "Scene1"'s, else
 * a unit box) and fits it in the active pane or in each pane of the frame's two-by-two grid.
 * sync_tool_checks makes the checked buttons follow the selector, and installation ends with it.
 */
#include "app/tool_commands.h"

#include <QAction>
#include <QActionGroup>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/quorvane_view.h"
#include "engine/scene/scene.h"
#include "engine/core/engine.h"
#include "engine/scene/scene_selector.h"

namespace app {

namespace {

struct ToolCommand {
    int command;
    int kind;
};
// The single table of command id and tool kind pairs that both check_kind and
// install_tool_commands walk.
constexpr ToolCommand kToolCommands[] = {
    {kCmdTranslation, engine::kToolMove},
    {kCmdRotation, engine::kToolRotate},
    {kCmdScale, engine::kToolScale},
};

engine::KSceneSelector* scene_selector() {
    engine::KEngine* engine = engine::KEngine::current();
    return engine ? engine->selectors().find("SceneSel1") : nullptr;
}

// Checks only the action whose kind matches, unchecking the other two; a command missing from the
// frame is skipped.
void check_kind(CMainFrame& frame, int kind) {
    for (const ToolCommand& c : kToolCommands) {
        if (QAction* action = frame.action(c.command)) action->setChecked(c.kind == kind);
    }
    // Any kind other than rotate or scale reads as "Move".
    frame.show_tool_status(kind == engine::kToolRotate  ? "Rotate"
                           : kind == engine::kToolScale ? "Scale"
                                                        : "Move");
}

// The box to fit: the selection's, or the whole scene's; a unit box round the origin when
// there is nothing to show.
void box_to_frame(bool selection_only, engine::KVector& minimum, engine::KVector& maximum) {
    // The starting box, which stays as it is when there is no engine.
    minimum = {-1, -1, -1};
    maximum = {1, 1, 1};
    engine::KEngine* engine = engine::KEngine::current();
    if (engine == nullptr) return;
    const engine::KSceneSelector* selector = engine->selectors().find("SceneSel1");
    if (selection_only && selector != nullptr &&
        engine::entities_box(selector->selected(), minimum, maximum))
        return;
    if (const engine::KScene* scene = engine->scenes().find("Scene1"))
        engine::entities_box(scene->all(), minimum, maximum);
}

void frame_panes(CMainFrame& frame, bool selection_only, bool every_pane) {
    engine::KVector minimum, maximum;
    box_to_frame(selection_only, minimum, maximum);
    // A null pane is skipped; otherwise only the active pane is fitted, unless every_pane is set.
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            CQuorvaneView* view = frame.view(row, column);
            if (view != nullptr && (every_pane || view == frame.active_view()))
                view->render_window()->frame_box(minimum, maximum);
        }
    }
}

}  // namespace

void install_tool_commands(CMainFrame& frame) {
    // One of the three is always down, like radio buttons.
    auto* group = new QActionGroup(&frame);
    group->setExclusive(true);
    for (const ToolCommand& c : kToolCommands) {
        if (QAction* action = frame.action(c.command)) group->addAction(action);
        // The kind is copied into the handler, while the frame is captured by reference, so the
        // frame must outlive its handlers.
        const int kind = c.kind;
        frame.set_command_handler(c.command, [&frame, kind] {
            if (engine::KSceneSelector* selector = scene_selector()) {
                selector->set_requested_tool(kind);
                // Applying right after the request places the new tool on the selection; with no
                // selector only the checks and the redraw happen.
                selector->apply_requested_tool();
            }
            check_kind(frame, kind);
            if (engine::KEngine* engine = engine::KEngine::current()) engine->redraw_all();
        });
    }
    // The first checks come from the selector's current request, or move when there is no
    // selector.
    sync_tool_checks(frame);
}

void install_view_commands(CMainFrame& frame) {
    frame.set_command_handler(kCmdFrameSelected, [&frame] { frame_panes(frame, true, false); });
    frame.set_command_handler(kCmdFrameAll, [&frame] { frame_panes(frame, false, false); });
    frame.set_command_handler(kCmdFrameSelectedAllPanes, [&frame] { frame_panes(frame, true, true); });
    frame.set_command_handler(kCmdFrameAllAllPanes, [&frame] { frame_panes(frame, false, true); });
}

void sync_tool_checks(CMainFrame& frame) {
    const engine::KSceneSelector* selector = scene_selector();
    check_kind(frame, selector ? selector->requested_tool() : engine::kToolMove);
}

}  // namespace app
