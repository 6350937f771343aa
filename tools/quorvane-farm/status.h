// How a submitted job stands: each task and the merge, from the records the tasks leave in the
// job folder and from what Slurm says about the ones that left none.
#pragma once

#include <string>
#include <vector>

#include "job_plan.h"
#include "slurm.h"

namespace farm {

enum class TaskState { waiting, running, done, failed, cancelled };
enum class MergeState { waiting, running, done, failed, cancelled };

struct TaskStatus {
    TaskState state = TaskState::waiting;
    std::string message;  // why it failed
};

struct JobStatus {
    std::vector<TaskStatus> tasks;
    MergeState merge = MergeState::waiting;
    std::string merge_message;

    // Nothing more will happen: the merge and every task have ended one way or another.
    bool finished() const;
    // Every picture is in place.
    bool succeeded() const { return merge == MergeState::done; }
    int count(TaskState state) const;
};

// Puts together the records in the folder and Slurm's states (read the queue first: a task that
// ends in between has then left its record). A task with neither has been forgotten by Slurm
// and counts as cancelled.
JobStatus job_status(const JobFolder& folder, const JobPlan& plan, const QueueStates& array, const QueueStates& merge);

// What `status` prints: the counts, one line per failed task naming its scene, region and
// message, the merge, and each picture.
std::string status_report(const JobFolder& folder, const JobPlan& plan, const SubmittedJobs& jobs,
                          const JobStatus& status);

// The commands: status prints the report; wait polls until the job has finished, prints the
// report and returns 0 only when every picture is in place (a timeout of 0 waits for ever; when
// it runs out the exit status is 3).
int show_status(const JobFolder& folder);
int wait_for_job(const JobFolder& folder, double poll_seconds, double timeout_seconds);

}  // namespace farm
