// The Slurm commands the farm uses: sbatch to submit, squeue (and sacct, where the cluster keeps
// accounts) to see how tasks stand, scancel to take back an array whose merge cannot be submitted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "job_plan.h"

namespace farm {

// sbatch's arguments for the array of render tasks and for the merge that waits for all of them.
// Every value is an argument of its own and the job folder's paths are given to the fixed job
// scripts as their arguments, so no name is ever read by a shell.
std::vector<std::string> array_submission(const JobPlan& plan, const JobFolder& folder);
std::vector<std::string> merge_submission(const JobPlan& plan, const JobFolder& folder, const std::string& array_job);

// The job id in what `sbatch --parsable` printed ("12" or "12;cluster"); empty when there is none.
std::string submitted_job_id(const std::string& sbatch_output);

// Slurm's state of each task of a job, by array index; a job that is not an array has its state
// under kNotAnArray. A job Slurm no longer knows has no entries.
constexpr int kNotAnArray = -1;
using QueueStates = std::map<int, std::string>;

// Parses lines of "job|array index|state" as squeue prints them with -o "%F|%K|%T", or of
// "job[_index]|state" as sacct prints them with -P -o JobID,State; other jobs' lines are skipped.
QueueStates parse_squeue(const std::string& job, const std::string& text);
QueueStates parse_sacct(const std::string& job, const std::string& text);

// Asks squeue, and sacct for what squeue has forgotten. False with a message only when neither
// could be asked at all.
bool query_job(const std::string& job, QueueStates& states, std::string& error);

}  // namespace farm
