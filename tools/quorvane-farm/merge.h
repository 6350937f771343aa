// The merge job: joins every scene's tiles into its picture once all tasks have finished well.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "job_plan.h"
#include "png_file.h"

namespace farm {

// Puts the tiles (one per region of the scene, in the scene's order) into one picture of the
// scene's size. Every tile must be exactly its region's size. False with a message naming the
// tile at fault; the picture is then unchanged.
bool join_tiles(const ScenePlan& scene, const std::vector<std::filesystem::path>& tiles, RgbPicture& picture,
                std::string& error);

// Joins every scene of the job and writes each picture under a unique temporary name beside
// it, renamed over the output only when all of them were written; then removes the tiles and
// records the outcome in results/. Returns the exit status: 0 when every picture is in place.
int run_merge(const JobFolder& folder);

}  // namespace farm
