/*
 * Implements the submit command. make_plan turns the options into a JobPlan of absolute paths with
 * the regions cut for each scene, and find_renderer locates the renderer. submit then makes a
 * unique job folder beside the first picture, writes the plan and the two job scripts into it, and
 * submits the render array and a merge that depends on it. The order matters: the merge submission
 * needs the array's id, and the jobs file is written only once both ids are known. A failure after
 * the folder exists removes the folder and cancels whatever was already queued.
 */
#include "submit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "command.h"
#include "slurm.h"

namespace farm {

namespace fs = std::filesystem;

// exec replaces the shell, so the process Slurm started becomes quorvane-farm itself; the task
// number comes from SLURM_ARRAY_TASK_ID.
const char* const kTaskScript =
    "#!/bin/sh\n"
    "# One task of a Quorvane render farm job: renders the region that the array task's number\n"
    "# picks. $1 is quorvane-farm and $2 this job's folder, both absolute paths.\n"
    "exec \"$1\" task \"$2\" \"$SLURM_ARRAY_TASK_ID\"\n";

const char* const kMergeScript =
    "#!/bin/sh\n"
    "# Joins the tiles of a Quorvane render farm job into its pictures once every task has\n"
    "# finished well. $1 is quorvane-farm and $2 this job's folder, both absolute paths.\n"
    "exec \"$1\" merge \"$2\"\n";

namespace {

// The comparison ignores case, so "A.PNG" passes, while a name with no extension gives "" and
// fails.
bool is_png_name(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

// A directory with its x bit set fails here because only regular files count.
bool executable(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored) && ::access(path.c_str(), X_OK) == 0;
}

// The script is written atomically first; if chmod then fails, the file stays behind unrunnable
// and the caller removes the whole folder.
bool write_script(const fs::path& path, const char* text, std::string& error) {
    if (!write_file_atomically(path, text, error)) return false;
    if (::chmod(path.c_str(), 0755) != 0) {
        error = "cannot make '" + path.string() + "' runnable: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

// The plan is built in `made` and moved into `plan` only when every scene passes, so `plan` is
// untouched on failure.
bool make_plan(const SubmitOptions& options, const fs::path& working, const std::string& farm,
               const std::string& renderer, const SceneReader& read_scene, JobPlan& plan, std::string& error) {
    if (options.scenes.empty()) {
        error = "give at least one scene file";
        return false;
    }
    JobPlan made;
    made.farm = farm;
    made.working = working.string();
    made.renderer = renderer;
    made.camera = options.camera;
    made.antialias = options.antialias;
    made.no_antialias = options.no_antialias;
    made.aa_depth = options.aa_depth;
    made.aa_threshold = options.aa_threshold;
    made.threads_per_task = options.threads_per_task;
    made.partition = options.partition;
    const bool several = options.scenes.size() > 1;
    // A relative -o is resolved against `working`; an absolute one replaces it when joined with /.
    const fs::path output = options.output.empty() ? fs::path() : (working / options.output).lexically_normal();
    // Example: two scenes with -o out.png is refused, and so is one scene with -o pics.
    if (several && !options.output.empty() && is_png_name(output)) {
        error = "with several scenes -o names the folder for their pictures, not a picture";
        return false;
    }
    if (!several && !options.output.empty() && !is_png_name(output)) {
        error = "the picture is written as PNG: '" + options.output + "' does not end in .png";
        return false;
    }
    // This catches collisions such as a/x.pov and b/x.pov, which would both write x.png in the
    // same folder.
    std::set<std::string> outputs;
    for (const std::string& name : options.scenes) {
        const fs::path scene = (working / name).lexically_normal();
        std::error_code code;
        // `code` is set only by is_regular_file, so a file that exists but cannot be read gets a
        // message without a reason.
        if (!fs::is_regular_file(scene, code) || ::access(scene.c_str(), R_OK) != 0) {
            error = "cannot read the scene file '" + name + "'" + (code ? ": " + code.message() : "");
            return false;
        }
        ScenePlan entry;
        entry.scene = scene.string();
        const fs::path picture_name = scene.filename().replace_extension(".png");
        if (!several && !options.output.empty())
            entry.output = output.string();
        else
            entry.output = ((options.output.empty() ? working : output) / picture_name).lexically_normal().string();
        if (!outputs.insert(entry.output).second) {
            error = "two scenes would both write '" + entry.output + "'";
            return false;
        }
        SceneFacts facts;
        // The reader's own message is passed through unchanged in `error`.
        if (!read_scene(scene.string(), facts, error)) return false;
        // The renderer reads the same settings and is given the same override by every task.
        const int width = options.width > 0 ? options.width : facts.width;
        const int height = options.height > 0 ? options.height : facts.height;
        // A size of 0 or less, as from a scene without size settings and no -w/-h, is refused
        // here, as is anything over kLargestSide.
        if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
            error = "the scene '" + name + "' asks for a " + std::to_string(width) + " x " + std::to_string(height) +
                    " picture; give its size with -w and -h";
            return false;
        }
        entry.width = width;
        entry.height = height;
        if (options.tiles > 0) {
            // Every strip needs at least one row: a 100-row picture cannot take 200 strips.
            if (options.tiles > height) {
                error = "a " + std::to_string(height) + "-row picture cannot be cut into " + std::to_string(options.tiles) +
                        " strips";
                return false;
            }
            entry.regions = split_into_strips(width, height, options.tiles);
        } else {
            entry.regions = split_into_squares(width, height, options.tile_size > 0 ? options.tile_size : kDefaultTileSize);
        }
        made.scenes.push_back(std::move(entry));
    }
    plan = std::move(made);
    return true;
}

// A given path is made absolute against the current folder and is either executable or rejected;
// there is no fallback to the other places.
std::string find_renderer(const std::string& given, const fs::path& farm) {
    if (!given.empty()) {
        std::error_code ignored;
        const fs::path path = fs::absolute(given, ignored);
        return executable(path) ? path.string() : std::string();
    }
    const fs::path here = farm.parent_path();
    // The second candidate is the sibling folder: farm at /b/quorvane-farm/quorvane-farm gives
    // /b/quorvane-render/quorvane-render.
    for (const fs::path& candidate : {here / "quorvane-render", here.parent_path() / "quorvane-render" / "quorvane-render"})
        if (executable(candidate)) return candidate.string();
    if (const char* path = std::getenv("PATH")) {
        std::string folders = path;
        std::size_t start = 0;
        // Using <= lets the last field be read: "/usr/bin:/bin" yields "/usr/bin", then "/bin",
        // then start passes the end. Empty and relative entries fail is_absolute and are skipped.
        while (start <= folders.size()) {
            // find returns npos when no colon remains, and min turns that into the end of the
            // string.
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const fs::path folder = folders.substr(start, end - start);
            if (folder.is_absolute() && executable(folder / "quorvane-render")) return (folder / "quorvane-render").string();
            start = end + 1;
        }
    }
    return {};
}

// Exit statuses are 0 when both jobs are queued, 2 when the renderer is missing or the options
// make no plan, and 1 for failures of the environment, the folder or sbatch.
int submit(const SubmitOptions& options) {
    std::error_code code;
    // The path of the running executable becomes the plan's farm path, which the job scripts
    // receive as $1.
    const fs::path farm = fs::canonical("/proc/self/exe", code);
    const fs::path working = fs::current_path(code);
    if (code) {
        std::fprintf(stderr, "quorvane-farm: cannot tell where it runs: %s\n", code.message().c_str());
        return 1;
    }
    const std::string renderer = find_renderer(options.renderer, farm);
    if (renderer.empty()) {
        std::fprintf(stderr, "quorvane-farm: cannot find quorvane-render%s%s\n", options.renderer.empty() ? "" : " at ",
                     options.renderer.c_str());
        return 2;
    }
    JobPlan plan;
    std::string error;
    // Binds the chosen camera so make_plan sees only the SceneReader signature.
    const SceneReader read_scene = [&](const std::string& path, SceneFacts& facts, std::string& why) {
        return read_scene_facts(path, options.camera, facts, why);
    };
    if (!make_plan(options, working, farm.string(), renderer, read_scene, plan, error)) {
        std::fprintf(stderr, "quorvane-farm: %s\n", error.c_str());
        return 2;
    }
    // The folder for several pictures must exist before the job folder, which is made inside it
    // beside the first picture; an error here surfaces when mkdtemp fails.
    if (options.scenes.size() > 1 && !options.output.empty()) fs::create_directories(working / options.output, code);

    // The job folder sits beside the first picture, named after it and unique.
    const fs::path first = plan.scenes.front().output;
    // Example: first picture /out/a.png gives /out/a.farm-XXXXXX. mkdtemp rewrites the X's in
    // place, which is why a mutable buffer is passed.
    std::string root = (first.parent_path() / (first.stem().string() + ".farm-XXXXXX")).string();
    if (::mkdtemp(root.data()) == nullptr) {
        std::fprintf(stderr, "quorvane-farm: cannot make a job folder beside '%s': %s\n", first.c_str(),
                     std::strerror(errno));
        return 1;
    }
    ::chmod(root.c_str(), 0777 & ~current_umask());
    const JobFolder folder{fs::path(root)};
    // From here on, every failure removes the whole job folder and exits with 1.
    const auto give_up = [&](const std::string& message) {
        std::fprintf(stderr, "quorvane-farm: %s\n", message.c_str());
        fs::remove_all(folder.root(), code);
        return 1;
    };
    for (const fs::path& sub : {folder.tiles(), folder.work(), folder.results(), folder.logs()}) {
        if (!fs::create_directory(sub, code)) return give_up("cannot make '" + sub.string() + "': " + code.message());
    }
    if (!write_file_atomically(folder.plan(), plan_text(plan), error) ||
        !write_script(folder.task_script(), kTaskScript, error) ||
        !write_script(folder.merge_script(), kMergeScript, error))
        return give_up(error);

    // The array is submitted first because the merge submission needs its id.
    const CommandResult array = run_command(array_submission(plan, folder));
    if (!array.started) return give_up(array.output + " (is Slurm's sbatch installed and in PATH?)");
    SubmittedJobs jobs;
    // An id is read only from a successful sbatch; a nonzero status or unparsable output leaves it
    // empty, which counts as refused.
    jobs.array = array.status == 0 ? submitted_job_id(array.output) : "";
    if (jobs.array.empty()) return give_up("sbatch refused the render tasks: " + array.output);
    const CommandResult merge = run_command(merge_submission(plan, folder, jobs.array));
    jobs.merge = merge.status == 0 ? submitted_job_id(merge.output) : "";
    if (jobs.merge.empty()) {
        // If the merge is refused, the array is cancelled so nothing stays queued; scancel's own
        // result is not checked.
        run_command({"scancel", jobs.array});
        return give_up("sbatch refused the merge, so the render tasks were cancelled: " + merge.output);
    }
    // Without the jobs file, status and wait cannot load the folder, so both queued jobs are
    // cancelled before giving up.
    if (!write_file_atomically(folder.jobs(), jobs_text(jobs), error)) {
        run_command({"scancel", jobs.array, jobs.merge});
        return give_up(error);
    }
    std::printf("Job folder %s\n", folder.root().c_str());
    std::printf("Submitted array job %s (%zu task%s) and merge job %s\n", jobs.array.c_str(), plan.tasks().size(),
                plan.tasks().size() == 1 ? "" : "s", jobs.merge.c_str());
    return 0;
}

}  // namespace farm
