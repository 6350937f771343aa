/*
 * Reports how a submitted farm job stands by joining the record files its tasks leave in the job
 * folder with what Slurm says about the array and merge jobs. load reads the plan and the
 * submitted job ids from the folder, current_status asks Slurm about both jobs, and job_status
 * combines those answers with the folder's records, where a record of the folder's own outranks
 * Slurm's state. status_report turns a JobStatus into text. show_status prints it once, and
 * wait_for_job polls until every task and the merge have ended, tolerating a run of unanswered
 * queries.
 */
#include "status.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

namespace farm {

namespace {

namespace fs = std::filesystem;

// Exact, case-sensitive comparison against each name, so a state must match Slurm's uppercase
// spelling; an empty list never matches.
bool one_of(const std::string& state, std::initializer_list<const char*> states) {
    for (const char* s : states)
        if (state == s) return true;
    return false;
}

// A Slurm state as one of ours, for a job that has left no record of its own.
TaskState slurm_state(const std::string& state) {
    // Any state named in none of the three lists, including an unknown or empty string, falls
    // through to failed.
    if (one_of(state, {"PENDING", "REQUEUED", "REQUEUE_HOLD", "REQUEUE_FED", "RESV_DEL_HOLD", "SPECIAL_EXIT"}))
        return TaskState::waiting;
    if (one_of(state, {"RUNNING", "CONFIGURING", "COMPLETING", "SUSPENDED", "STOPPED", "SIGNALING", "STAGE_OUT",
                       "RESIZING"}))
        return TaskState::running;
    if (one_of(state, {"CANCELLED", "REVOKED", "DEADLINE"})) return TaskState::cancelled;
    // COMPLETED without a record of its own, FAILED, TIMEOUT, NODE_FAIL, OUT_OF_MEMORY,
    // BOOT_FAIL, PREEMPTED: it ended without a tile.
    return TaskState::failed;
}

// If the record cannot be read, the read error itself becomes the message; if it does not parse as
// JSON or lacks a string "message", a damaged-record message naming the path is returned.
std::string record_message(const fs::path& path) {
    std::string text, error;
    if (!read_file(path, text, error)) return error;
    try {
        const auto record = nlohmann::json::parse(text);
        if (record.contains("message") && record["message"].is_string()) return record["message"].get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    return "the task's record '" + path.string() + "' is damaged";
}

// The plan is read before the job ids, and `text` is reused. The || chain stops at the first
// failure, so `error` holds only that step's message.
bool load(const JobFolder& folder, JobPlan& plan, SubmittedJobs& jobs) {
    std::string text, error;
    if (!read_file(folder.plan(), text, error) || !read_plan(text, plan, error) ||
        !read_file(folder.jobs(), text, error) || !read_jobs(text, jobs, error)) {
        std::fprintf(stderr, "quorvane-farm: '%s' is not a submitted farm job: %s\n", folder.root().c_str(),
                     error.c_str());
        return false;
    }
    return true;
}

// The array is asked first; if that query fails the merge is not asked at all. Both queues are
// read before job_status looks at the folder, the order status.h relies on.
bool current_status(const JobFolder& folder, const JobPlan& plan, const SubmittedJobs& jobs, JobStatus& status) {
    QueueStates array, merge;
    std::string error;
    if (!query_job(jobs.array, array, error) || !query_job(jobs.merge, merge, error)) {
        std::fprintf(stderr, "quorvane-farm: %s\n", error.c_str());
        return false;
    }
    status = job_status(folder, plan, array, merge);
    return true;
}

}  // namespace

// Done, failed and cancelled all count as ended. With no tasks the answer depends on the merge
// alone.
bool JobStatus::finished() const {
    if (merge == MergeState::waiting || merge == MergeState::running) return false;
    for (const TaskStatus& t : tasks)
        if (t.state == TaskState::waiting || t.state == TaskState::running) return false;
    return true;
}

int JobStatus::count(TaskState state) const {
    int n = 0;
    for (const TaskStatus& t : tasks) n += t.state == state ? 1 : 0;
    return n;
}

// Each task is decided in this order: done record, failed record, absent from Slurm's answer
// (cancelled), then Slurm's own state. Example: task 3 has no record and sacct says TIMEOUT, so it
// is failed with a pointer to the logs.
JobStatus job_status(const JobFolder& folder, const JobPlan& plan, const QueueStates& array, const QueueStates& merge) {
    JobStatus status;
    // A filesystem error makes exists return false, so an unreadable record is treated as absent
    // and the task falls through to Slurm's state.
    std::error_code ignored;
    const std::size_t count = plan.tasks().size();
    for (std::size_t i = 0; i < count; ++i) {
        TaskStatus task;
        // The array states are keyed by array index, which is the position in plan.tasks(), so
        // index i is task i.
        const auto queued = array.find(int(i));
        if (fs::exists(folder.done(int(i)), ignored)) {
            task.state = TaskState::done;
        } else if (fs::exists(folder.failed(int(i)), ignored)) {
            task.state = TaskState::failed;
            task.message = record_message(folder.failed(int(i)));
        } else if (queued == array.end()) {
            task.state = TaskState::cancelled;
        } else {
            task.state = slurm_state(queued->second);
            if (task.state == TaskState::failed)
                task.message = "the task ended (" + queued->second + ") without a tile; see " +
                               (folder.logs() / "slurm-*.out").string();
        }
        status.tasks.push_back(task);
    }
    // The merge is not an array job, so its single state sits under kNotAnArray.
    const auto queued = merge.find(kNotAnArray);
    if (fs::exists(folder.merge_done(), ignored)) {
        status.merge = MergeState::done;
    } else if (fs::exists(folder.merge_failed(), ignored)) {
        status.merge = MergeState::failed;
        status.merge_message = record_message(folder.merge_failed());
    } else if (queued == merge.end()) {
        status.merge = MergeState::cancelled;
    } else {
        // The default branch takes failed. slurm_state never returns done, so a merge Slurm calls
        // COMPLETED without a merge_done record is reported as failed.
        switch (slurm_state(queued->second)) {
            case TaskState::waiting: status.merge = MergeState::waiting; break;
            case TaskState::running: status.merge = MergeState::running; break;
            case TaskState::cancelled: status.merge = MergeState::cancelled; break;
            default:
                status.merge = MergeState::failed;
                status.merge_message = "the merge ended (" + queued->second + ") without its pictures";
        }
    }
    return status;
}

std::string status_report(const JobFolder& folder, const JobPlan& plan, const SubmittedJobs& jobs,
                          const JobStatus& status) {
    std::string out = "Job folder " + folder.root().string() + "\n";
    out += "Array job " + jobs.array + ": " + std::to_string(status.tasks.size()) + " task" +
           (status.tasks.size() == 1 ? "" : "s") + ": " + std::to_string(status.count(TaskState::done)) + " done, " +
           std::to_string(status.count(TaskState::running)) + " running, " +
           std::to_string(status.count(TaskState::waiting)) + " waiting, " +
           std::to_string(status.count(TaskState::failed)) + " failed, " +
           std::to_string(status.count(TaskState::cancelled)) + " cancelled\n";
    // status.tasks was built in the order of plan.tasks(), so the same i selects the task's scene
    // and region indexes here.
    const std::vector<Task> tasks = plan.tasks();
    for (std::size_t i = 0; i < status.tasks.size(); ++i) {
        if (status.tasks[i].state != TaskState::failed) continue;
        const ScenePlan& scene = plan.scenes[std::size_t(tasks[i].scene)];
        out += "Task " + std::to_string(i) + " failed: " + scene.scene + ", region " +
               region_text(scene.regions[std::size_t(tasks[i].region)]) + ": " + status.tasks[i].message + "\n";
    }
    out += "Merge job " + jobs.merge + ": ";
    switch (status.merge) {
        case MergeState::waiting: out += "waiting for the tasks\n"; break;
        case MergeState::running: out += "running\n"; break;
        case MergeState::done: out += "done\n"; break;
        case MergeState::failed: out += "failed: " + status.merge_message + "\n"; break;
        case MergeState::cancelled: out += "cancelled, since not every task finished well\n"; break;
    }
    // Pictures are reported per scene, and only as written when the merge has finished well.
    for (const ScenePlan& scene : plan.scenes)
        out += scene.output + ": " + (status.merge == MergeState::done ? "written" : "not written") + "\n";
    return out;
}

// Returns 2 when the folder cannot be loaded or Slurm cannot be asked, and 0 after printing the
// report.
int show_status(const JobFolder& folder) {
    JobPlan plan;
    SubmittedJobs jobs;
    JobStatus status;
    if (!load(folder, plan, jobs) || !current_status(folder, plan, jobs, status)) return 2;
    std::fputs(status_report(folder, plan, jobs, status).c_str(), stdout);
    return 0;
}

// Exit statuses are 0 when finished with every picture, 1 when finished otherwise, 2 when the
// folder cannot be loaded or too many queries go unanswered, and 3 on timeout.
int wait_for_job(const JobFolder& folder, double poll_seconds, double timeout_seconds) {
    JobPlan plan;
    SubmittedJobs jobs;
    if (!load(folder, plan, jobs)) return 2;
    const auto start = std::chrono::steady_clock::now();
    // Starting at -1 means the first answered look always prints a progress line, even with 0
    // done.
    int last_done = -1;
    // A controller that is busy or restarting does not answer for a while; only a long
    // silence ends the wait.
    constexpr int kUnansweredLooks = 30;
    int unanswered = 0;
    for (;;) {
        JobStatus status;
        if (!current_status(folder, plan, jobs, status)) {
            // Only 30 consecutive failures end the wait; one answered look resets the count. The
            // timeout is not checked during unanswered looks.
            if (++unanswered >= kUnansweredLooks) return 2;
            // At least one second between unanswered looks, so even a poll interval of 0 gives the
            // controller 30 seconds or more.
            std::this_thread::sleep_for(std::chrono::duration<double>(std::max(poll_seconds, 1.0)));
            continue;
        }
        unanswered = 0;
        if (status.finished()) {
            std::fputs(status_report(folder, plan, jobs, status).c_str(), stdout);
            return status.succeeded() ? 0 : 1;
        }
        if (status.count(TaskState::done) != last_done) {
            last_done = status.count(TaskState::done);
            std::printf("%d of %zu tiles done\n", last_done, status.tasks.size());
            std::fflush(stdout);
        }
        // The steady clock is measured from the start of the wait and is unaffected by changes to
        // the wall clock.
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A timeout of 0 or less never expires.
        if (timeout_seconds > 0 && waited >= timeout_seconds) {
            std::fputs(status_report(folder, plan, jobs, status).c_str(), stdout);
            std::fprintf(stderr, "quorvane-farm: the job has not finished after %g seconds\n", timeout_seconds);
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(poll_seconds));
    }
}

}  // namespace farm
