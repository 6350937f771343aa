// What the farm needs to know of a scene file before it cuts the picture into regions.
#pragma once

#include <string>

namespace farm {

struct SceneFacts {
    int width = 0;   // the picture size the scene's render settings give
    int height = 0;
};

// Opens the scene as quorvane-render will: false with the reader's message when the file is not
// a scene this version reads, or when it has no camera of that name (empty: the renderer's
// default camera). Checked at submission, so that a job is never queued for a file that
// every task would refuse.
bool read_scene_facts(const std::string& path, const std::string& camera, SceneFacts& facts, std::string& error);

}  // namespace farm
