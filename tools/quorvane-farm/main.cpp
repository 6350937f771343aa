// quorvane-farm: renders scene files on a Slurm cluster, one region of a picture per array task,
// and joins the tiles into the same picture a single quorvane-render run gives.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

#include "job_plan.h"
#include "merge.h"
#include "status.h"
#include "submit.h"
#include "task.h"
#include "tracer/render/options.h"

namespace {

// Resolves the folder once against the current directory and normalises it, so every subcommand
// works with the same absolute root. If the path cannot be made absolute, the error is dropped and
// the result is an empty path.
std::filesystem::path absolute_folder(const std::string& name) {
    std::error_code ignored;
    return std::filesystem::absolute(name, ignored).lexically_normal();
}

// Builds a CLI11 check for a whole number from low to high inclusive. An empty returned string
// means the text is accepted; any other string is the error CLI11 shows. The second argument is
// the range shown in the help.
CLI::Validator whole_range(int low, int high, const std::string& what) {
    return CLI::Validator(
        [=](std::string& text) {
            // strtol must consume at least one digit and stop exactly at the end. So "12x" and ""
            // are refused, "0" is refused when low is 1, and a number too large for long comes
            // back clamped to LONG_MAX and fails the upper bound.
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            const bool good = end != text.c_str() && *end == '\0' && value >= low && value <= high;
            return good ? std::string()
                        : "bad " + what + " '" + text + "' (" + std::to_string(low) + " to " + std::to_string(high) + ")";
        },
        std::to_string(low) + " to " + std::to_string(high));
}

}  // namespace

// Exit statuses: 0 for help and version, 2 for a bad command line, otherwise whatever the chosen
// subcommand returns.
int main(int argc, char** argv) {
    CLI::App cli{"Renders Quorvane scene files on a Slurm cluster: each array task renders one region of a picture "
                 "with quorvane-render, and a job that waits for them joins the tiles into the picture."};
    cli.set_version_flag("--version", "quorvane-farm 1.0");
    // Help is only --help here and in each subcommand, because -h is the height option's short
    // name.
    cli.set_help_flag("--help", "Show this help and leave");
    // Exactly one subcommand must be given; none or two is a parse error and leads to status 2.
    cli.require_subcommand(1);

    farm::SubmitOptions options;
    CLI::App* submit = cli.add_subcommand("submit", "Submit scene files as one array job and a merge job");
    submit->set_help_flag("--help", "Show this help and leave");
    submit->add_option("SCENES", options.scenes, "Scene files (.qvs)")->required()->type_name("SCENE");
    submit->add_option("-o,--output", options.output,
                       "The picture (.png) for one scene; for several, the folder for their pictures "
                       "(default: SCENE.png in the working folder)")
        ->type_name("OUT");
    // -h is the height, as for quorvane-render.
    submit->add_option("-w,--width", options.width, "Picture width in pixels (default: the scene's render settings)")
        ->type_name("W")
        ->check(whole_range(1, farm::kLargestSide, "image size"));
    submit->add_option("-h,--height", options.height, "Picture height in pixels (default: the scene's render settings)")
        ->type_name("H")
        ->check(whole_range(1, farm::kLargestSide, "image size"));
    CLI::Option* tiles = submit->add_option("--tiles", options.tiles, "Cut each picture into N strips of whole rows")
                             ->type_name("N")
                             ->check(whole_range(1, farm::kLargestSide, "tile count"));
    CLI::Option* tile_size =
        submit->add_option("--tile-size", options.tile_size, "Cut each picture into squares of PX pixels (default 256)")
            ->type_name("PX")
            ->check(whole_range(1, farm::kLargestSide, "tile size"));
    // Giving both --tiles and --tile-size is a parse error, so a submission uses only one way of
    // cutting the picture.
    tiles->excludes(tile_size);
    submit->add_option("--threads-per-task", options.threads_per_task,
                       "Render threads (and Slurm CPUs) of each task (default 1)")
        ->type_name("T")
        ->check(whole_range(1, tracer::kMaxRenderThreads, "thread count"));
    submit->add_option("--partition", options.partition, "Slurm partition (default: the cluster's)")->type_name("P");
    submit->add_option("--camera", options.camera, "Camera to render from (default: the perspective view)")->type_name("NAME");
    CLI::Option* antialias =
        submit->add_flag("--antialias", options.antialias, "Supersample pixels that differ from their neighbours");
    // Both antialias flags together are refused here, so a plan built from this command line never
    // has antialias and no_antialias both true.
    submit->add_flag("--no-antialias", options.no_antialias, "One sample a pixel, whatever the scenes' render settings say")
        ->excludes(antialias);
    submit->add_option("--aa-depth", options.aa_depth,
                       "Antialiasing depth: N x N samples for a pixel that differs from its neighbours "
                       "(default: the scene's render settings)")
        ->type_name("N")
        ->check(whole_range(1, 9, "antialiasing depth"));
    // Handed to the renderer as written, so that every task reads the very same number.
    submit->add_option("--aa-threshold", options.aa_threshold,
                       "Colour difference from a neighbour at which a pixel is supersampled, 0 to 1 "
                       "(default: the scene's render settings)")
        ->type_name("T")
        ->check(CLI::Validator(
            [](std::string& text) {
                // strtod also accepts forms such as "1e-1". NaN fails both comparisons and
                // infinity fails the upper bound, so both are refused, and anything after the
                // number (as in "5%") is refused too.
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                const bool good = end != text.c_str() && *end == '\0' && value >= 0.0 && value <= 1.0;
                return good ? std::string() : "bad antialiasing threshold '" + text + "' (0 to 1)";
            },
            "0 to 1"));
    submit->add_option("--renderer", options.renderer,
                       "quorvane-render to run (default: the one beside quorvane-farm, or in PATH)")
        ->type_name("PATH");

    // One folder variable serves status, wait, task and merge; only one subcommand is ever parsed,
    // so they never compete for it.
    std::string folder;
    CLI::App* status = cli.add_subcommand("status", "Show the done, running and failed tasks of a job");
    status->set_help_flag("--help", "Show this help and leave");
    status->add_option("JOBDIR", folder, "The job folder that submit printed")->required();

    // A timeout of 0 is the "never" default described in the wait help.
    double poll = 1.0, timeout = 0.0;
    CLI::App* wait = cli.add_subcommand("wait", "Wait for a job; exit 1 when a task or the merge failed");
    wait->set_help_flag("--help", "Show this help and leave");
    wait->add_option("JOBDIR", folder, "The job folder that submit printed")->required();
    wait->add_option("--poll", poll, "Seconds between looks at the queue (default 1)")->check(CLI::Range(0.05, 3600.0));
    wait->add_option("--timeout", timeout, "Give up after this many seconds with exit status 3 (default: never)")
        ->check(CLI::Range(0.0, 1e9));

    // Run by the job scripts on the cluster's nodes, not by people.
    int task = 0;
    CLI::App* run_task = cli.add_subcommand("task", "Render one task of a job (run by the array job)");
    // An empty group hides the subcommand from the help listing while it still parses.
    run_task->group("");
    run_task->add_option("JOBDIR", folder)->required();
    // CLI11 converts TASK to an int; text that is not a whole number is a parse error.
    run_task->add_option("TASK", task)->required();
    CLI::App* merge = cli.add_subcommand("merge", "Join a job's tiles (run by the merge job)");
    merge->group("");
    merge->add_option("JOBDIR", folder)->required();

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // cli.exit prints the help, version or error and returns 0 for help and version. Every
        // other code is mapped to 2.
        const int code = cli.exit(error);
        return code == 0 ? 0 : 2;
    }
    // submit is dispatched before the folder is resolved because it takes no JOBDIR and folder is
    // still empty.
    if (submit->parsed()) return farm::submit(options);
    const farm::JobFolder job{absolute_folder(folder)};
    if (status->parsed()) return farm::show_status(job);
    if (wait->parsed()) return farm::wait_for_job(job, poll, timeout);
    if (run_task->parsed()) return farm::run_task(job, task);
    if (merge->parsed()) return farm::run_merge(job);
    // Reached only when none of the five subcommands reports being parsed.
    return 2;
}
