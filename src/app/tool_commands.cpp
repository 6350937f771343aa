#include "app/tool_commands.h"

#include <QAction>
#include <QActionGroup>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "engine/core/engine.h"
#include "engine/scene/scene_selector.h"

namespace app {

namespace {

struct ToolCommand {
    int command;
    int kind;
};
constexpr ToolCommand kToolCommands[] = {
    {kCmdTranslation, engine::kToolMove},
    {kCmdRotation, engine::kToolRotate},
    {kCmdScale, engine::kToolScale},
};

engine::KSceneSelector* scene_selector() {
    engine::KEngine* engine = engine::KEngine::current();
    return engine ? engine->selectors().find("SceneSel1") : nullptr;
}

void check_kind(CMainFrame& frame, int kind) {
    for (const ToolCommand& c : kToolCommands) {
        if (QAction* action = frame.action(c.command)) action->setChecked(c.kind == kind);
    }
}

}  // namespace

void install_tool_commands(CMainFrame& frame) {
    // One of the three is always down, like radio buttons.
    auto* group = new QActionGroup(&frame);
    group->setExclusive(true);
    for (const ToolCommand& c : kToolCommands) {
        if (QAction* action = frame.action(c.command)) group->addAction(action);
        const int kind = c.kind;
        frame.set_command_handler(c.command, [&frame, kind] {
            if (engine::KSceneSelector* selector = scene_selector()) {
                selector->set_requested_tool(kind);
                selector->apply_requested_tool();
            }
            check_kind(frame, kind);
            if (engine::KEngine* engine = engine::KEngine::current()) engine->redraw_all();
        });
    }
    sync_tool_checks(frame);
}

void sync_tool_checks(CMainFrame& frame) {
    const engine::KSceneSelector* selector = scene_selector();
    check_kind(frame, selector ? selector->requested_tool() : engine::kToolMove);
}

}  // namespace app
