#pragma once
// The one entry for choosing a file to open or to save. The application installs a chooser
// that runs the desktop's file dialog; tests install one that answers a prepared path.

#include <functional>
#include <optional>
#include <string>

namespace framework {

enum class FileChooserMode { open, save };

struct FileChooserRequest {
    FileChooserMode mode = FileChooserMode::open;
    // Pairs of description and pattern separated by '|', as in "bitmap|*.bmp".
    std::string filter;
    std::string default_extension;  // without the dot; added to a typed name that has none
    std::string initial_name;
    std::string title;
};

using FileChooser = std::function<std::optional<std::string>(const FileChooserRequest&)>;

// The chosen path, or nothing when the user cancelled (or no chooser is installed).
std::optional<std::string> choose_file(const FileChooserRequest& request);

// Installs a chooser and answers the previous one; an empty chooser means "always cancel".
FileChooser set_file_chooser(FileChooser chooser);

}  // namespace framework
