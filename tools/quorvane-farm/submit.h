// `quorvane-farm submit`: plans the job, writes its folder and submits it to Slurm.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job_plan.h"
#include "scene_check.h"

namespace farm {

struct SubmitOptions {
    std::vector<std::string> scenes;
    std::string output;  // one scene: the picture; several: the folder for them; empty: the working folder
    int width = 0;       // 0: the scene's own render settings
    int height = 0;
    int tiles = 0;       // strips per picture; 0: squares of tile_size
    int tile_size = 0;   // 0: kDefaultTileSize
    int threads_per_task = 1;
    std::string partition;
    std::string camera;
    bool antialias = false;
    bool no_antialias = false;
    int aa_depth = 0;
    std::string aa_threshold;
    std::string renderer;  // empty: found beside quorvane-farm or in PATH
};

constexpr int kDefaultTileSize = 256;

// Reads what the plan needs of a scene file (its picture size); false with a message when the
// renderer would refuse it.
using SceneReader = std::function<bool(const std::string& path, SceneFacts& facts, std::string& error)>;

// The plan for the options, with every path made absolute against `working`. Each picture has
// the size its scene's render settings give, unless the options give one. False with a message
// when the options cannot make one (a scene that cannot be read, a picture that is not .png,
// two scenes that would write one picture, more strips than rows).
bool make_plan(const SubmitOptions& options, const std::filesystem::path& working, const std::string& farm,
               const std::string& renderer, const SceneReader& read_scene, JobPlan& plan, std::string& error);

// Finds quorvane-render: the path given, else beside quorvane-farm (installed together), else
// in the build tree beside this tool's folder, else in PATH. Empty when there is none.
std::string find_renderer(const std::string& given, const std::filesystem::path& farm);

// Writes the job folder (the plan and the two fixed job scripts) beside the first picture,
// submits the array and the merge, keeps their ids and prints them. The exit status: 0 when
// both were submitted; a refused submission leaves nothing queued.
int submit(const SubmitOptions& options);

// The two job scripts. They build nothing from names: quorvane-farm and the job folder come in
// as their arguments, quoted wherever they are used.
extern const char* const kTaskScript;
extern const char* const kMergeScript;

}  // namespace farm
