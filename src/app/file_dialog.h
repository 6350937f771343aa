#pragma once
// Installs the file chooser that runs the desktop's file dialog (framework::choose_file).

#include <QString>
#include <string>

namespace app {

void install_file_dialogs();

// "desc|pattern|desc|pattern" as the dialog's filter list "desc (pattern);;...": a description
// that already lists its patterns in parentheses is kept as it is; several patterns of one
// entry may be separated by ';' or spaces.
QString dialog_filter(const std::string& filter);

}  // namespace app
