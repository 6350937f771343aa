#pragma once
// Stands in for the file chooser in the GUI suites: answers the prepared path (or cancels when
// none is set) and keeps every request it was asked.

#include <optional>
#include <string>
#include <vector>

#include "framework/file_chooser.h"

namespace app_test {

struct ChooserRecorder {
    std::optional<std::string> answer;
    std::vector<framework::FileChooserRequest> requests;
    framework::FileChooser previous;

    ChooserRecorder() {
        previous = framework::set_file_chooser([this](const framework::FileChooserRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    ~ChooserRecorder() { framework::set_file_chooser(previous); }
    ChooserRecorder(const ChooserRecorder&) = delete;
    ChooserRecorder& operator=(const ChooserRecorder&) = delete;
};

}  // namespace app_test
