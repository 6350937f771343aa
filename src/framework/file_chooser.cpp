/*
 * Keeps one installed chooser behind a mutex. choose_file copies it under the lock and calls the
 * copy outside it, so a running dialog never holds the lock.
 */
#include "framework/file_chooser.h"

#include <mutex>

namespace framework {

namespace {

std::mutex& chooser_mutex() {
    static std::mutex mutex;
    return mutex;
}

FileChooser& current_chooser() {
    static FileChooser chooser;
    return chooser;
}

}  // namespace

std::optional<std::string> choose_file(const FileChooserRequest& request) {
    FileChooser chooser;
    {
        std::lock_guard lock(chooser_mutex());
        chooser = current_chooser();
    }
    if (!chooser) return std::nullopt;
    return chooser(request);
}

// Hands back the previous chooser so that the caller can reinstall it.
FileChooser set_file_chooser(FileChooser chooser) {
    std::lock_guard lock(chooser_mutex());
    FileChooser previous = std::move(current_chooser());
    current_chooser() = std::move(chooser);
    return previous;
}

}  // namespace framework
