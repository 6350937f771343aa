// What a farm job renders: the scenes, their pictures, the regions each array task renders, and
// where in the job folder every task leaves its tile and its result.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace farm {

// The renderer's largest picture side.
constexpr int kLargestSide = 16384;

// A rectangle of pixels, x1 and y1 exclusive: the form the renderer's --region takes.
struct Region {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool operator==(const Region&) const = default;
};

// "x0,y0,x1,y1".
std::string region_text(const Region& region);

// `count` strips of whole rows from the top, their heights differing by at most one (the taller
// ones first). Whole rows keep each task's work in the order the renderer traces it, and a strip
// only has to trace the rows beside it again for antialiasing, not columns as well. At most one
// strip per row.
std::vector<Region> split_into_strips(int width, int height, int count);

// Squares of `side` pixels, row by row from the top left; the last column and row are narrower
// where the picture does not divide evenly.
std::vector<Region> split_into_squares(int width, int height, int side);

struct ScenePlan {
    std::string scene;   // absolute path of the scene file
    std::string output;  // absolute path of the picture (.png)
    int width = 0;
    int height = 0;
    std::vector<Region> regions;
};

struct Task {
    int scene = 0;   // index into JobPlan::scenes
    int region = 0;  // index into that scene's regions
};

struct JobPlan {
    std::string farm;      // absolute path of quorvane-farm, which runs each task and the merge
    std::string renderer;  // absolute path of quorvane-render
    // Where submit ran: the renderer runs there too, so that whatever a scene names by a
    // relative path is found as a single render from there would find it.
    std::string working;
    std::string camera;    // empty: the renderer's own choice
    bool antialias = false;     // --antialias over the scene's own settings
    bool no_antialias = false;  // --no-antialias over them; neither: the scene's own
    int aa_depth = 0;          // 0: the scene's own
    std::string aa_threshold;  // as the user wrote it; empty: the scene's own
    int threads_per_task = 1;
    std::string partition;  // empty: the cluster's default
    std::vector<ScenePlan> scenes;

    // One array task per region, scene by scene: task ids count from 0 in this order.
    std::vector<Task> tasks() const;
};

// The plan as the job folder keeps it (JSON).
std::string plan_text(const JobPlan& plan);
// Reads a plan back; false with a message when the text is not a whole, consistent plan (every
// region inside its picture, every path absolute), leaving `plan` as it was.
bool read_plan(const std::string& text, JobPlan& plan, std::string& error);

// What quorvane-render is given for a task (after its program name): the scene, the tile's
// path, the picture size, the region and the options shared by every task. The scene comes
// after "--", so that no file name is ever taken for an option.
std::vector<std::string> renderer_arguments(const JobPlan& plan, const Task& task, const std::string& tile);

// The job folder's files. Everything a task needs is in it or named by absolute path in the plan.
class JobFolder {
public:
    explicit JobFolder(std::filesystem::path root) : root_(std::move(root)) {}
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path plan() const { return root_ / "job.json"; }
    std::filesystem::path jobs() const { return root_ / "slurm-jobs.json"; }
    std::filesystem::path task_script() const { return root_ / "task.sh"; }
    std::filesystem::path merge_script() const { return root_ / "merge.sh"; }
    std::filesystem::path tiles() const { return root_ / "tiles"; }
    std::filesystem::path work() const { return root_ / "work"; }
    std::filesystem::path results() const { return root_ / "results"; }
    std::filesystem::path logs() const { return root_ / "logs"; }
    std::filesystem::path tile(int task) const { return tiles() / (std::to_string(task) + ".png"); }
    std::filesystem::path done(int task) const { return results() / (std::to_string(task) + ".done"); }
    std::filesystem::path failed(int task) const { return results() / (std::to_string(task) + ".failed"); }
    std::filesystem::path task_log(int task) const { return logs() / ("task-" + std::to_string(task) + ".log"); }
    std::filesystem::path merge_done() const { return results() / "merge.done"; }
    std::filesystem::path merge_failed() const { return results() / "merge.failed"; }

private:
    std::filesystem::path root_;
};

// The Slurm job ids of a submission, kept beside the plan.
struct SubmittedJobs {
    std::string array;
    std::string merge;
};
std::string jobs_text(const SubmittedJobs& jobs);
bool read_jobs(const std::string& text, SubmittedJobs& jobs, std::string& error);

// The process's file-creation mask, for files made private by mkstemp that others should read.
unsigned current_umask();

// Reads a whole file; false with a message naming it when it cannot.
bool read_file(const std::filesystem::path& path, std::string& text, std::string& error);
// Writes a file through a unique temporary name beside it and renames it into place, so a
// reader sees the old file or the whole new one, never part of it.
bool write_file_atomically(const std::filesystem::path& path, const std::string& text, std::string& error);

}  // namespace farm
