#pragma once
// Toolbar and window icons, drawn in code so they stay crisp and need no image files.

#include <QIcon>
#include <QPixmap>

namespace app {

// The 32 × 32 icon of a toolbar command; an empty icon for a command without one.
QIcon command_icon(int command_id);
// The application's own icon and the splash picture.
QIcon application_icon();
QPixmap splash_pixmap();

}  // namespace app
