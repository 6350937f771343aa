// One array task: renders its region with quorvane-render and leaves a whole tile or nothing.
#pragma once

#include <string>

#include "job_plan.h"

namespace farm {

// Runs the task: the renderer writes into a folder of this run's own under work/, and only a
// finished tile is renamed into tiles/, so a task cancelled, killed or run twice never leaves half
// a tile. Records the outcome in results/ (a failure with the scene, the region and the
// renderer's message). Returns the process's exit status: 0 when the tile is in place.
int run_task(const JobFolder& folder, int task);

// The lines of a renderer's output that say why it failed: the tracer's error lines and the
// renderer's own complaints, joined with "; ". Empty when it said nothing of the kind.
std::string failure_message(const std::string& output);

}  // namespace farm
