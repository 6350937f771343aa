/*
 * Builds the sbatch command lines for a job's array and merge submissions and reads back what
 * Slurm prints. Both submissions share sbatch --parsable and --chdir set to the job folder.
 * submitted_job_id takes the id from sbatch's output. parse_squeue and parse_sacct turn each
 * tool's pipe-separated lines into states keyed by array index, or kNotAnArray for the job itself.
 * query_job asks squeue first and falls back to sacct.
 */
#include "slurm.h"

#include <cctype>
#include <sstream>

#include "command.h"

namespace farm {

namespace {

// --parsable makes sbatch print only the id (optionally ";cluster"), and --chdir makes the
// relative log paths below land in the job folder.
std::vector<std::string> common_options(const JobPlan& plan, const JobFolder& folder) {
    std::vector<std::string> options = {"sbatch", "--parsable", "--chdir=" + folder.root().string()};
    if (!plan.partition.empty()) options.push_back("--partition=" + plan.partition);
    return options;
}

// Digits only: no sign, no spaces, and never empty.
bool whole_number(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// "CANCELLED by 0" and the like: the state is the first word.
std::string first_word(const std::string& text) {
    const std::string t = trimmed(text);
    return t.substr(0, t.find(' '));
}

}  // namespace

std::vector<std::string> array_submission(const JobPlan& plan, const JobFolder& folder) {
    std::vector<std::string> arguments = common_options(plan, folder);
    const std::size_t tasks = plan.tasks().size();
    // Five tasks give "--array=0-4"; zero tasks still give "0-0".
    arguments.push_back("--array=0-" + std::to_string(tasks == 0 ? 0 : tasks - 1));
    arguments.push_back("--job-name=quorvane-render");
    arguments.push_back("--cpus-per-task=" + std::to_string(plan.threads_per_task));
    // Relative to --chdir: Slurm fills in %A and %a, and the folder's own name never passes
    // through its pattern replacement.
    arguments.push_back("--output=logs/slurm-%A_%a.out");
    // The script path is followed by its two arguments: the farm program and the job folder.
    arguments.push_back(folder.task_script().string());
    arguments.push_back(plan.farm);
    arguments.push_back(folder.root().string());
    return arguments;
}

std::vector<std::string> merge_submission(const JobPlan& plan, const JobFolder& folder, const std::string& array_job) {
    std::vector<std::string> arguments = common_options(plan, folder);
    // afterok waits for every task of the array job to end with exit status 0.
    arguments.push_back("--dependency=afterok:" + array_job);
    // A merge after a failed task could never run: Slurm takes it back instead of keeping it.
    arguments.push_back("--kill-on-invalid-dep=yes");
    arguments.push_back("--job-name=quorvane-merge");
    arguments.push_back("--cpus-per-task=1");
    // %j is the merge job's own id.
    arguments.push_back("--output=logs/slurm-%j-merge.out");
    arguments.push_back(folder.merge_script().string());
    arguments.push_back(plan.farm);
    arguments.push_back(folder.root().string());
    return arguments;
}

std::string submitted_job_id(const std::string& sbatch_output) {
    std::istringstream lines(sbatch_output);
    std::string line;
    // The id is the last line; warnings may come before it.
    std::string id;
    while (std::getline(lines, line)) {
        // Only the part before ';' is kept, so "12345;cluster" gives "12345". The last all-digit
        // line wins, and output with none gives an empty id.
        const std::string candidate = trimmed(line.substr(0, line.find(';')));
        if (whole_number(candidate)) id = candidate;
    }
    return id;
}

// Lines are id|array index|state, as requested by query_job's squeue format. Lines for other job
// ids are skipped, and an index that is neither digits nor "N/A" is ignored.
QueueStates parse_squeue(const std::string& job, const std::string& text) {
    QueueStates states;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, index, state;
        // A line without all three fields is skipped.
        if (!std::getline(fields, id, '|') || !std::getline(fields, index, '|') || !std::getline(fields, state)) continue;
        if (trimmed(id) != job) continue;
        index = trimmed(index);
        if (whole_number(index))
            states[std::stoi(index)] = first_word(state);
        else if (index == "N/A")
            states[kNotAnArray] = first_word(state);
    }
    return states;
}

// "123" sets the job's own state and "123_4" sets index 4. A pending range such as "123_[5-9]" is
// skipped because its index is not a whole number.
QueueStates parse_sacct(const std::string& job, const std::string& text) {
    QueueStates states;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto bar = line.find('|');
        if (bar == std::string::npos) continue;
        const std::string id = trimmed(line.substr(0, bar));
        const std::string state = first_word(line.substr(bar + 1));
        if (id == job) {
            states[kNotAnArray] = state;
        } else if (id.rfind(job + "_", 0) == 0) {
            const std::string index = id.substr(job.size() + 1);
            if (whole_number(index)) states[std::stoi(index)] = state;
        }
    }
    return states;
}

bool query_job(const std::string& job, QueueStates& states, std::string& error) {
    const CommandResult queue = run_command({"squeue", "--noheader", "--array", "--states=all", "--jobs=" + job,
                                             "--format=%F|%K|%T"});
    // squeue refuses an id the controller has forgotten; that is no failure, only no news.
    const bool queue_answered = queue.started && (queue.status == 0 || queue.output.find("Invalid job id") != std::string::npos);
    if (queue.status == 0) states = parse_squeue(job, queue.output);
    // When squeue gave at least one state, sacct is not asked.
    if (!states.empty()) return true;
    const CommandResult accounts =
        run_command({"sacct", "--noheader", "--parsable2", "--allocations", "--jobs=" + job, "--format=JobID,State"});
    // A successful sacct returns true even when it listed nothing for the job.
    if (accounts.started && accounts.status == 0) {
        states = parse_sacct(job, accounts.output);
        return true;
    }
    if (queue_answered) return true;
    error = "cannot ask Slurm about job " + job + ": " + trimmed(queue.output);
    return false;
}

}  // namespace farm
