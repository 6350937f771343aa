#pragma once
// The manipulation commands "Translation" (144), "Rotation" (145) and "Scale" (146): each asks
// the selection "SceneSel1" of the current engine for its tool kind and lets it switch, placing
// the new tool on the selection. Their toolbar buttons show which tool is requested.

namespace app {

class CMainFrame;

void install_tool_commands(CMainFrame& frame);
// "Frame Selected" and "Frame All", for the active pane or (with Ctrl) every pane: the pane's
// camera is fitted to the selection's box (the scene's when nothing is selected) or the scene's.
void install_view_commands(CMainFrame& frame);
// Checks the button of the tool kind the selection requests (move when there is none).
void sync_tool_checks(CMainFrame& frame);

}  // namespace app
