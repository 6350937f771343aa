#pragma once
// Messages to the user as modal boxes with an OK button.

namespace app {

// Makes framework::show_message open a message box over the active window.
void install_message_boxes();

}  // namespace app
