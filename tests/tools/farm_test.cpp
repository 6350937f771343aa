// quorvane-farm's pieces that need no cluster: regions, the job plan and folder, the job scripts,
// joining tiles, reading Slurm's answers, the status report and what a failed task says.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <set>

#include "farm_scenes.h"
#include "farm_support.h"
#include "job_plan.h"
#include "merge.h"
#include "png_file.h"
#include "slurm.h"
#include "status.h"
#include "submit.h"
#include "task.h"

namespace {

using namespace farm_test;
using farm::Region;

// Which regions cover each pixel: every pixel must be covered exactly once.
void expect_covered_once(int width, int height, const std::vector<Region>& regions) {
    // One counter per pixel, indexed y * width + x. The ASSERTs inside this void helper stop only
    // the helper at the first bad region, and the test then reports the failure.
    std::vector<int> cover(std::size_t(width * height), 0);
    for (const Region& r : regions) {
        ASSERT_GE(r.x0, 0);
        ASSERT_GE(r.y0, 0);
        ASSERT_LE(r.x1, width);
        ASSERT_LE(r.y1, height);
        ASSERT_LT(r.x0, r.x1);
        ASSERT_LT(r.y0, r.y1);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) ++cover[std::size_t(y * width + x)];
    }
    // The failing pixel's index is turned back into its x (i % width) and y (i / width).
    for (int i = 0; i < width * height; ++i) ASSERT_EQ(cover[std::size_t(i)], 1) << "pixel " << i % width << ", " << i / width;
}

// Worked case: 48 rows in 7 strips is 6 rows each with 6 rows left over, so the first six strips
// get 7 rows and the last gets 6. Likewise 11 rows in 3 strips give 4, 4, 3.
TEST(FarmRegions, StripsAreWholeRowsOfNearlyEqualHeightTallerFirst) {
    struct Case {
        int width, height, count;
        std::vector<int> heights;
    };
    const Case cases[] = {
        {64, 48, 4, {12, 12, 12, 12}},
        {64, 48, 7, {7, 7, 7, 7, 7, 7, 6}},  // 48 = 6 × 7 + 6
        {10, 5, 5, {1, 1, 1, 1, 1}},
        {10, 5, 9, {1, 1, 1, 1, 1}},          // never more strips than rows
        {3, 11, 1, {11}},
        {3, 11, 3, {4, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " rows in " + std::to_string(c.count));
        const std::vector<Region> strips = farm::split_into_strips(c.width, c.height, c.count);
        expect_covered_once(c.width, c.height, strips);
        std::vector<int> heights;
        // y holds the row where the next strip must start, so this checks order and contiguity,
        // not only coverage.
        int y = 0;
        for (const Region& s : strips) {
            EXPECT_EQ(s.x0, 0);
            EXPECT_EQ(s.x1, c.width);
            EXPECT_EQ(s.y0, y);  // top to bottom, in order
            y = s.y1;
            heights.push_back(s.height());
        }
        EXPECT_EQ(heights, c.heights);
    }
    // A zero strip count or a zero width gives no strips at all, not an error.
    EXPECT_TRUE(farm::split_into_strips(10, 10, 0).empty());
    EXPECT_TRUE(farm::split_into_strips(0, 10, 2).empty());
}

// For 600 x 300 in squares of 256, the columns are 256, 256 and 88 wide and the rows are 256 and
// 44 tall. That makes six regions, listed row by row.
TEST(FarmRegions, SquaresGoRowByRowWithNarrowerLastOnes) {
    const std::vector<Region> squares = farm::split_into_squares(600, 300, 256);
    const std::vector<Region> expected = {{0, 0, 256, 256},   {256, 0, 512, 256},   {512, 0, 600, 256},
                                          {0, 256, 256, 300}, {256, 256, 512, 300}, {512, 256, 600, 300}};
    EXPECT_EQ(squares, expected);
    struct Case {
        int width, height, side;
        std::size_t count;
    };
    // The counts are columns times rows, each rounded up: 13 x 9 by 5 is 3 × 2 = 6, 64 x 48 by 16
    // is 4 × 3 = 12, 7 x 7 by 100 is 1, and 5 x 3 by 1 is 15.
    for (const Case& c : {Case{13, 9, 5, 6}, Case{64, 48, 16, 12}, Case{7, 7, 100, 1}, Case{5, 3, 1, 15}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " by " + std::to_string(c.side));
        const std::vector<Region> got = farm::split_into_squares(c.width, c.height, c.side);
        EXPECT_EQ(got.size(), c.count);
        expect_covered_once(c.width, c.height, got);
    }
    EXPECT_EQ(farm::region_text({3, 4, 50, 60}), "3,4,50,60");
}

// The paths carry spaces and a $( ) sequence and the camera name carries quotes, so every stage
// that passes names along is exercised. The first scene is 40 x 30 in three strips of 10 rows; the
// second is 8 x 8 in four 4 x 4 squares. That makes seven tasks in all.
farm::JobPlan sample_plan() {
    farm::JobPlan plan;
    plan.farm = "/opt/q farm/quorvane-farm";
    plan.renderer = "/opt/q farm/quorvane-render";
    plan.working = "/home/someone/hall";
    plan.camera = "Cam 'one'";
    plan.antialias = true;
    plan.aa_depth = 4;
    plan.aa_threshold = "0.15";
    plan.threads_per_task = 3;
    plan.partition = "batch";
    plan.scenes.push_back({"/data/a b.qvs", "/out/a b.png", 40, 30, farm::split_into_strips(40, 30, 3)});
    plan.scenes.push_back({"/data/$(x).qvs", "/out/$(x).png", 8, 8, farm::split_into_squares(8, 8, 4)});
    return plan;
}

// The fields read back are compared directly as well as through plan_text, so the check does not
// rest only on the text form.
void expect_same_plan(const farm::JobPlan& a, const farm::JobPlan& b) {
    EXPECT_EQ(farm::plan_text(a), farm::plan_text(b));
    EXPECT_EQ(a.farm, b.farm);
    EXPECT_EQ(a.camera, b.camera);
    ASSERT_EQ(a.scenes.size(), b.scenes.size());
    for (std::size_t i = 0; i < a.scenes.size(); ++i) {
        EXPECT_EQ(a.scenes[i].scene, b.scenes[i].scene);
        EXPECT_EQ(a.scenes[i].output, b.scenes[i].output);
        EXPECT_EQ(a.scenes[i].regions, b.scenes[i].regions);
    }
}

TEST(FarmPlan, ReadsBackWhatItWroteAndTasksGoSceneByScene) {
    const farm::JobPlan plan = sample_plan();
    farm::JobPlan read;
    std::string error;
    ASSERT_TRUE(farm::read_plan(farm::plan_text(plan), read, error)) << error;
    expect_same_plan(plan, read);
    EXPECT_EQ(read.threads_per_task, 3);
    EXPECT_TRUE(read.antialias);
    EXPECT_FALSE(read.no_antialias);
    // A plan from before --no-antialias existed reads as the scene's own settings.
    std::string older = farm::plan_text(plan);
    // The search text matches plan_text's exact layout, a tab indent and a trailing comma. If that
    // layout changes, the ASSERT stops the test instead of editing nothing.
    const auto entry = older.find("\t\"no_antialias\": false,\n");
    ASSERT_NE(entry, std::string::npos) << older;
    older.erase(entry, std::string("\t\"no_antialias\": false,\n").size());
    farm::JobPlan old_read;
    ASSERT_TRUE(farm::read_plan(older, old_read, error)) << error;
    EXPECT_FALSE(old_read.no_antialias);
    EXPECT_TRUE(old_read.antialias);
    EXPECT_EQ(read.partition, "batch");
    EXPECT_EQ(read.working, "/home/someone/hall");
    // Tasks are numbered scene by scene and, within a scene, region by region. Task i therefore
    // maps to the (scene, region) pair listed for it.
    const std::vector<farm::Task> tasks = read.tasks();
    ASSERT_EQ(tasks.size(), 7u);  // three strips, then four squares
    const std::pair<int, int> expected[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 3}};
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_EQ(tasks[i].scene, expected[i].first) << i;
        EXPECT_EQ(tasks[i].region, expected[i].second) << i;
    }
}

// Before each read the target plan gets camera "kept", so the test can check that read_plan leaves
// its output untouched when it refuses.
TEST(FarmPlan, RefusesDamagedPlansAndKeepsTheOldOne) {
    const std::string good = farm::plan_text(sample_plan());
    // changed replaces only the first occurrence of the text. If the text is not found, it records
    // a test failure and returns the plan text unchanged.
    const auto changed = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        const char* says;
    };
    // With height 20 the strips 0-10 and 10-20 still fit, and the first one outside is 0,20,40,30,
    // which is the one the message must name. Removing the scene key together with its trailing
    // comma keeps the text valid JSON, so the missing key is the only error.
    const Case cases[] = {
        {"", "damaged"},
        {good.substr(0, good.size() / 2), "damaged"},
        {changed("Quorvane Farm Job", "Something Else"), "not a farm job"},
        {changed("\"version\": 1", "\"version\": 9"), "version"},
        {changed("/opt/q farm/quorvane-render", "quorvane-render"), "\"renderer\" is not an absolute path"},
        {changed("/home/someone/hall", "hall"), "\"working\" is not an absolute path"},
        {changed("\"width\": 40", "\"width\": 0"), "\"width\" is 0"},
        {changed("\"width\": 40", "\"width\": \"40\""), "\"width\" is not a whole number"},
        {changed("\"height\": 30", "\"height\": 20"), "region 0,20,40,30 is not inside the 40 x 20 picture"},
        {changed("\"antialias\": true", "\"antialias\": 1"), "\"antialias\""},
        {changed("\"no_antialias\": false", "\"no_antialias\": \"no\""), "\"no_antialias\" is not true or false"},
        {changed("\"no_antialias\": false", "\"no_antialias\": true"), "antialiasing both on and off"},
        {changed("\"threads_per_task\": 3", "\"threads_per_task\": -3"), "\"threads_per_task\""},
        {changed("\"aa_depth\": 4", "\"aa_depth\": 10"), "\"aa_depth\" is 10, not between 0 and 9"},
        {changed("\"scene\": \"/data/a b.qvs\",", ""), "\"scene\" is missing"},
    };
    for (const Case& c : cases) {
        farm::JobPlan plan = sample_plan();
        plan.camera = "kept";
        std::string error;
        EXPECT_FALSE(farm::read_plan(c.text, plan, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(plan.camera, "kept");
    }
    // A region with its corners the wrong way round.
    farm::JobPlan reversed = sample_plan();
    // The second strip is normally 0,10,40,20. Here y0 is 20 and y1 is 10: plan_text still writes
    // the region, but read_plan must refuse it.
    reversed.scenes[0].regions[1] = {0, 20, 40, 10};
    farm::JobPlan plan;
    std::string error;
    EXPECT_FALSE(farm::read_plan(farm::plan_text(reversed), plan, error));
    EXPECT_NE(error.find("region 0,20,40,10"), std::string::npos) << error;
}

TEST(FarmPlan, SubmitOptionsBecomeAbsolutePathsAndRegions) {
    ScratchFolder folder;
    for (const char* name : {"a.qvs", "b.qvs", "c d.qvs"}) write_bytes(folder.path() / name, "{}");
    fs::create_directory(folder.path() / "other");
    write_bytes(folder.path() / "other" / "a.qvs", "{}");
    const fs::path here = folder.path();
    // Every scene asks for 320 x 240 but "b.qvs", which asks for 100 x 50.
    const farm::SceneReader read_scene = [&](const std::string& path, farm::SceneFacts& facts, std::string&) {
        facts = path == (here / "b.qvs").string() ? farm::SceneFacts{100, 50} : farm::SceneFacts{320, 240};
        return true;
    };
    struct Case {
        farm::SubmitOptions options;
        std::vector<std::string> outputs;  // relative to the folder
        std::vector<std::size_t> regions;  // per scene
        const char* refusal;               // empty: accepted
    };
    const auto options = [](std::vector<std::string> scenes, std::string output, int tiles, int side) {
        farm::SubmitOptions o;
        o.scenes = std::move(scenes);
        o.output = std::move(output);
        o.tiles = tiles;
        o.tile_size = side;
        return o;
    };
    // Worked counts: 320 x 240 in squares of 256 is 2 × 1 = 2 regions, in squares of 100 it is 4 ×
    // 3 = 12, and 100 x 50 in squares of 40 is 3 × 2 = 6. An empty output puts a.png beside the
    // scene; an output without .png holds one picture per scene; 241 strips exceed 240 rows.
    const Case cases[] = {
        {options({"a.qvs"}, "", 0, 0), {"a.png"}, {2}, ""},  // 320 x 240 in squares of 256
        {options({"a.qvs"}, "pictures/x.PNG", 4, 0), {"pictures/x.PNG"}, {4}, ""},
        {options({"a.qvs", "c d.qvs"}, "many", 0, 100), {"many/a.png", "many/c d.png"}, {12, 12}, ""},
        {options({"a.qvs", "b.qvs"}, "", 7, 0), {"a.png", "b.png"}, {7, 7}, ""},
        {options({"b.qvs"}, "", 0, 40), {"b.png"}, {6}, ""},  // 100 x 50 in squares of 40
        {options({"a.qvs"}, "x.bmp", 0, 0), {}, {}, "does not end in .png"},
        {options({"a.qvs", "b.qvs"}, "x.png", 0, 0), {}, {}, "names the folder"},
        {options({"a.qvs", "other/a.qvs"}, "", 0, 0), {}, {}, "two scenes would both write"},
        {options({"missing.qvs"}, "", 0, 0), {}, {}, "cannot read the scene file 'missing.qvs'"},
        {options({"other"}, "", 0, 0), {}, {}, "cannot read the scene file 'other'"},
        {options({"a.qvs"}, "", 241, 0), {}, {}, "cannot be cut into 241 strips"},
        {options({}, "", 0, 0), {}, {}, "at least one scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.scenes.empty() ? "no scene" : c.options.scenes.front() + " -o " + c.options.output);
        farm::JobPlan plan;
        std::string error;
        const bool made = farm::make_plan(c.options, here, "/bin/farm", "/bin/render", read_scene, plan, error);
        // An empty refusal text means the case must be accepted.
        if (*c.refusal != '\0') {
            EXPECT_FALSE(made);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(made) << error;
        EXPECT_EQ(plan.working, here.string());
        ASSERT_EQ(plan.scenes.size(), c.outputs.size());
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            // Relative scene and output names come back as absolute paths, joined to the folder
            // the plan was made in.
            EXPECT_EQ(plan.scenes[i].scene, (here / c.options.scenes[i]).string());
            EXPECT_EQ(plan.scenes[i].output, (here / c.outputs[i]).string());
            const bool small = c.options.scenes[i] == "b.qvs";
            EXPECT_EQ(plan.scenes[i].width, small ? 100 : 320);
            EXPECT_EQ(plan.scenes[i].height, small ? 50 : 240);
            EXPECT_EQ(plan.scenes[i].regions.size(), c.regions[i]);
        }
        // Whatever the plan, it reads back as written: a job folder always holds a valid one.
        farm::JobPlan read;
        // The round trip shows that make_plan produces only plans that pass read_plan's own
        // checks.
        EXPECT_TRUE(farm::read_plan(farm::plan_text(plan), read, error)) << error;
    }
}

TEST(FarmPlan, TheCommandLineSizeOverridesTheScenesAndARefusedSceneStopsThePlan) {
    ScratchFolder folder;
    write_bytes(folder.path() / "a.qvs", "{}");
    const farm::SceneReader read_scene = [](const std::string&, farm::SceneFacts& facts, std::string&) {
        facts = {100, 50};
        return true;
    };
    struct Case {
        int width, height;
        int expected_width, expected_height;
    };
    // A width or height of 0 keeps the scene's own value, and each side is overridden on its own:
    // 64 x 0 over a 100 x 50 scene gives 64 x 50. With no tile options the regions are squares of
    // 256.
    for (const Case& c : {Case{0, 0, 100, 50}, Case{64, 0, 64, 50}, Case{0, 20, 100, 20}, Case{7, 9, 7, 9}}) {
        farm::SubmitOptions options;
        options.scenes = {"a.qvs"};
        options.width = c.width;
        options.height = c.height;
        farm::JobPlan plan;
        std::string error;
        ASSERT_TRUE(farm::make_plan(options, folder.path(), "/f", "/r", read_scene, plan, error)) << error;
        EXPECT_EQ(plan.scenes[0].width, c.expected_width);
        EXPECT_EQ(plan.scenes[0].height, c.expected_height);
        EXPECT_EQ(plan.scenes[0].regions, farm::split_into_squares(c.expected_width, c.expected_height, 256));
    }
    farm::SubmitOptions options;
    options.scenes = {"a.qvs"};
    farm::JobPlan plan;
    std::string error;
    // The reader's own message becomes make_plan's error unchanged, and the plan gets no scenes.
    const farm::SceneReader refuse = [](const std::string&, farm::SceneFacts&, std::string& why) {
        why = "the file is not a Quorvane scene";
        return false;
    };
    EXPECT_FALSE(farm::make_plan(options, folder.path(), "/f", "/r", refuse, plan, error));
    EXPECT_EQ(error, "the file is not a Quorvane scene");
    EXPECT_TRUE(plan.scenes.empty());
}

TEST(FarmArguments, NamesReachTheRendererAndSbatchAsSingleArguments) {
    const farm::JobPlan plan = sample_plan();
    const farm::JobFolder folder{"/out/a b.farm-x$y"};
    // Task {1, 2} is the second scene's third 4 x 4 square. The squares go row by row, 0,0,4,4,
    // then 4,0,8,4, then 0,4,4,8, so this one is 0,4,4,8. The scene path comes last, after the
    // "--" that conventionally ends options.
    const std::vector<std::string> render = farm::renderer_arguments(plan, {1, 2}, "/w/t 1.png");
    const std::vector<std::string> expected = {
        "-o",          "/w/t 1.png", "-w",       "8",         "-h", "8", "--region", "0,4,4,8", "--threads", "3",
        "--antialias", "--aa-depth", "4",        "--aa-threshold", "0.15", "--camera", "Cam 'one'", "--",
        "/data/$(x).qvs"};
    EXPECT_EQ(render, expected);
    // Antialiasing turned off over the scene's settings; neither flag leaves the scene's own.
    farm::JobPlan off = plan;
    off.antialias = false;
    off.no_antialias = true;
    const std::vector<std::string> off_render = farm::renderer_arguments(off, {1, 2}, "/w/t 1.png");
    // no_antialias adds "--no-antialias". With both flags false, no argument mentions antialiasing
    // at all, so the renderer keeps the scene's setting.
    EXPECT_EQ(std::count(off_render.begin(), off_render.end(), "--no-antialias"), 1);
    EXPECT_EQ(std::count(off_render.begin(), off_render.end(), "--antialias"), 0);
    off.no_antialias = false;
    const std::vector<std::string> own = farm::renderer_arguments(off, {1, 2}, "/w/t 1.png");
    EXPECT_EQ(std::count_if(own.begin(), own.end(), [](const std::string& a) { return a.find("antialias") != a.npos; }),
              0);

    const std::vector<std::string> array = farm::array_submission(plan, folder);
    // Each name is one vector element, never a shell string, so spaces and $ reach sbatch intact.
    // The array indexes are 0-6 for the seven tasks, cpus-per-task follows threads_per_task, and
    // the script receives the farm path and the job folder as its two arguments.
    const std::vector<std::string> array_expected = {
        "sbatch", "--parsable", "--chdir=/out/a b.farm-x$y", "--partition=batch", "--array=0-6",
        "--job-name=quorvane-render", "--cpus-per-task=3", "--output=logs/slurm-%A_%a.out",
        "/out/a b.farm-x$y/task.sh", "/opt/q farm/quorvane-farm", "/out/a b.farm-x$y"};
    EXPECT_EQ(array, array_expected);
    // The merge job starts only after array job 41 ends successfully; with
    // --kill-on-invalid-dep=yes, Slurm drops it if that can no longer happen.
    const std::vector<std::string> merge = farm::merge_submission(plan, folder, "41");
    const std::vector<std::string> merge_expected = {
        "sbatch", "--parsable", "--chdir=/out/a b.farm-x$y", "--partition=batch", "--dependency=afterok:41",
        "--kill-on-invalid-dep=yes", "--job-name=quorvane-merge", "--cpus-per-task=1",
        "--output=logs/slurm-%j-merge.out", "/out/a b.farm-x$y/merge.sh", "/opt/q farm/quorvane-farm",
        "/out/a b.farm-x$y"};
    EXPECT_EQ(merge, merge_expected);
}

// The job scripts run with names full of what a shell would act on, as Slurm runs them (with
// /bin/sh and the arguments sbatch was given): the program they start receives the names
// exactly, and nothing else runs.
TEST(FarmScripts, RunTheirArgumentsExactlyAndNothingElse) {
    ScratchFolder folder;
    // The job folder's name holds spaces, command substitutions, quotes, a glob, a backslash and a
    // variable. Both the script and the recording program sit inside it, so their own paths carry
    // those characters too.
    const fs::path odd = folder.path() / "a b; $(touch hacked) `touch hacked2` 'q' \"d\" * \\ $HOME";
    fs::create_directory(odd);
    // Stands in for quorvane-farm: writes each argument it receives followed by a NUL byte.
    const fs::path recorder = odd / "record args";
    // Each argument is written followed by a NUL byte, so any argument split in two or joined with
    // another changes the recorded bytes.
    write_bytes(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$RECORD\"\n");
    ::chmod(recorder.c_str(), 0755);
    const fs::path record = folder.path() / "record";
    ::setenv("RECORD", record.c_str(), 1);
    ::setenv("SLURM_ARRAY_TASK_ID", "5", 1);
    struct Case {
        const char* script;
        std::vector<std::string> expected;
    };
    const Case cases[] = {{farm::kTaskScript, {"task", odd.string(), "5"}}, {farm::kMergeScript, {"merge", odd.string()}}};
    for (const Case& c : cases) {
        const fs::path script = odd / "job.sh";
        write_bytes(script, c.script);
        // The record is removed first, so a file left by the first case cannot satisfy the second.
        fs::remove(record);
        // As sbatch was told, the script receives the farm program (here the recorder) and the job
        // folder. The task script must pass "task", the folder and the task index; the merge
        // script must pass "merge" and the folder.
        const ProgramRun run = run_program(folder.path(), {"/bin/sh", script.string(), recorder.string(), odd.string()});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string got = read_bytes(record);
        std::string expected;
        for (const std::string& a : c.expected) expected += a + '\0';
        EXPECT_EQ(got, expected);
    }
    ::unsetenv("SLURM_ARRAY_TASK_ID");
    ::unsetenv("RECORD");
    // The touch commands inside the name would create these files in folder.path(), the child's
    // working folder, had a shell ever evaluated the name.
    EXPECT_FALSE(fs::exists(folder.path() / "hacked"));
    EXPECT_FALSE(fs::exists(folder.path() / "hacked2"));
}

// A picture whose bytes follow from where they are, so any misplaced tile shows.
farm::RgbPicture pattern_picture(int width, int height) {
    // Each channel value mixes x, y, the channel index and (x * y) % 13, masked to a byte, so a
    // tile placed in the wrong spot or with its channels swapped changes the bytes.
    farm::RgbPicture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(3 * std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k) p.row(y)[3 * x + k] = std::uint8_t((y * 31 + x * 7 + k * 101 + (x * y) % 13) & 0xFF);
    return p;
}

// The tile of the picture in the region, cut out pixel by pixel.
farm::RgbPicture cut(const farm::RgbPicture& whole, const Region& r) {
    farm::RgbPicture tile;
    tile.width = r.width();
    tile.height = r.height();
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int k = 0; k < 3; ++k) tile.rgb.push_back(whole.row(y)[3 * x + k]);
    return tile;
}

// 13 x 9 divides evenly by neither 5 nor 4, so the edge tiles are narrower or shorter. One-pixel
// squares give 117 tiles, and a single strip is the whole picture.
TEST(FarmMerge, TilesJoinIntoTheWholePicture) {
    ScratchFolder folder;
    const farm::RgbPicture whole = pattern_picture(13, 9);
    std::string error;
    ASSERT_TRUE(farm::write_png((folder.path() / "whole.png").string(), whole, error)) << error;
    for (const std::vector<Region>& regions :
         {farm::split_into_squares(13, 9, 5), farm::split_into_strips(13, 9, 4), farm::split_into_squares(13, 9, 1),
          farm::split_into_strips(13, 9, 1)}) {
        SCOPED_TRACE(std::to_string(regions.size()) + " tiles");
        // The ScenePlan fields are scene, output, width, height and regions, in the same order
        // sample_plan uses.
        const farm::ScenePlan scene{"/s.qvs", "/s.png", 13, 9, regions};
        std::vector<fs::path> tiles;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            tiles.push_back(folder.path() / (std::to_string(i) + ".png"));
            ASSERT_TRUE(farm::write_png(tiles.back().string(), cut(whole, regions[i]), error)) << error;
        }
        farm::RgbPicture joined;
        ASSERT_TRUE(farm::join_tiles(scene, tiles, joined, error)) << error;
        EXPECT_EQ(joined.width, 13);
        EXPECT_EQ(joined.height, 9);
        EXPECT_EQ(joined.rgb, whole.rgb);
        ASSERT_TRUE(farm::write_png((folder.path() / "joined.png").string(), joined, error)) << error;
        // The joined picture, written out, must equal the whole picture's file byte for byte, not
        // only in its pixels.
        EXPECT_EQ(read_bytes(folder.path() / "joined.png"), read_bytes(folder.path() / "whole.png"));
    }
}

TEST(FarmMerge, RefusesTilesThatDoNotFitAndKeepsThePicture) {
    ScratchFolder folder;
    const farm::RgbPicture whole = pattern_picture(12, 8);
    // Two strips of the 12 x 8 picture: the top is 0,0,12,4 and the bottom is 0,4,12,8, which is
    // the strip each case spoils.
    const std::vector<Region> regions = farm::split_into_strips(12, 8, 2);
    const farm::ScenePlan scene{"/s.qvs", "/s.png", 12, 8, regions};
    std::string error;
    const fs::path top = folder.path() / "top.png", bottom = folder.path() / "bottom.png";
    ASSERT_TRUE(farm::write_png(top.string(), cut(whole, regions[0]), error)) << error;
    const fs::path good_bottom = folder.path() / "good.png";
    ASSERT_TRUE(farm::write_png(good_bottom.string(), cut(whole, regions[1]), error)) << error;
    const std::string good = read_bytes(good_bottom);
    const fs::path wrong_size = folder.path() / "wrong-size.png";
    ASSERT_TRUE(farm::write_png(wrong_size.string(), cut(whole, {0, 0, 12, 3}), error)) << error;
    // A grey picture of the right size, which the renderer never writes.
    const fs::path grey = folder.path() / "grey.png";
    // libpng's simplified API writes a one-byte-per-pixel grey image, with a row stride of 12. It
    // is a valid PNG of the right size, so only its format can cause the refusal.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 12;
    image.height = 4;
    image.format = PNG_FORMAT_GRAY;
    const std::vector<std::uint8_t> grey_pixels(12 * 4, 128);
    ASSERT_NE(png_image_write_to_file(&image, grey.c_str(), 0, grey_pixels.data(), 12, nullptr), 0);

    struct Case {
        const char* name;
        std::string bottom_bytes;  // empty: no file
        std::string says;
    };
    // "damaged data" keeps the first 60 bytes and overwrites the rest with 'x'. "cut short" and
    // "only the signature" truncate the file, and the tile of 12 x 3 has the wrong height for the
    // 12 x 4 region.
    const Case cases[] = {
        {"missing", "", "cannot read '" + bottom.string() + "'"},
        {"not a picture", "GIF89a....", "'" + bottom.string() + "' is not a PNG picture"},
        {"cut short", good.substr(0, good.size() / 2), "cannot read '" + bottom.string() + "'"},
        {"only the signature", good.substr(0, 8), "cannot read '" + bottom.string() + "'"},
        {"damaged data", good.substr(0, 60) + std::string(good.size() - 60, 'x'), "cannot read '" + bottom.string() + "'"},
        {"wrong size", read_bytes(wrong_size), "is 12 x 3, not the 12 x 4 of region 0,4,12,8"},
        {"grey", read_bytes(grey), "not an 8-bit RGB picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bottom);
        if (!c.bottom_bytes.empty()) write_bytes(bottom, c.bottom_bytes);
        // The output is filled in advance with a 2 x 2 picture, so the test can check that a
        // refused join leaves its size and bytes as they were.
        farm::RgbPicture picture = pattern_picture(2, 2);
        const farm::RgbPicture before = picture;
        EXPECT_FALSE(farm::join_tiles(scene, {top, bottom}, picture, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(picture.rgb, before.rgb);
        EXPECT_EQ(picture.width, 2);
    }
    farm::RgbPicture picture;
    // Two regions but only one tile path is refused before any file is read.
    EXPECT_FALSE(farm::join_tiles(scene, {top}, picture, error));
    EXPECT_NE(error.find("2 regions but 1 tiles"), std::string::npos) << error;
}

// A job folder made by hand, as submit would leave it, for the merge and the status.
farm::JobFolder make_job(const fs::path& root, const farm::JobPlan& plan) {
    // The folder is set up the way submit leaves it: its subfolders, the plan, and the ids 41 and
    // 42 of the array job and the merge job, which the status report later names.
    const farm::JobFolder folder{root};
    fs::create_directories(root);
    for (const fs::path& sub : {folder.tiles(), folder.work(), folder.results(), folder.logs()}) fs::create_directory(sub);
    write_bytes(folder.plan(), farm::plan_text(plan));
    write_bytes(folder.jobs(), farm::jobs_text({"41", "42"}));
    return folder;
}

TEST(FarmMerge, TheMergeCommandWritesEveryPictureOrNone) {
    ScratchFolder folder;
    farm::JobPlan plan = sample_plan();
    plan.scenes[0].output = (folder.path() / "out" / "a b.png").string();
    plan.scenes[1].output = (folder.path() / "out" / "$(x).png").string();
    fs::create_directory(folder.path() / "out");
    const std::vector<farm::RgbPicture> wholes = {pattern_picture(40, 30), pattern_picture(8, 8)};
    // Tile t is cut from the task's own scene, at the region that task t is given by the plan's
    // task order.
    const auto put_tiles = [&](const farm::JobFolder& job) {
        const std::vector<farm::Task> tasks = plan.tasks();
        std::string error;
        for (std::size_t t = 0; t < tasks.size(); ++t) {
            const auto& scene = plan.scenes[std::size_t(tasks[t].scene)];
            ASSERT_TRUE(farm::write_png(job.tile(int(t)).string(),
                                        cut(wholes[std::size_t(tasks[t].scene)], scene.regions[std::size_t(tasks[t].region)]),
                                        error));
        }
    };
    // All tiles there: both pictures, the tiles gone, the merge recorded.
    const farm::JobFolder job = make_job(folder.path() / "out" / "job one", plan);
    put_tiles(job);
    // The merge runs as the separate farm program, in the same way Slurm's merge script would
    // start it.
    ProgramRun run = run_program(folder.path(), {QUORVANE_FARM_PATH, "merge", job.root().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    for (std::size_t s = 0; s < 2; ++s) {
        farm::RgbPicture written;
        std::string error;
        ASSERT_TRUE(farm::read_png(plan.scenes[s].output, written, error)) << error;
        EXPECT_EQ(written.rgb, wholes[s].rgb);
    }
    // After a successful merge the tiles are gone and the merge_done record exists.
    EXPECT_TRUE(fs::is_empty(job.tiles()));
    EXPECT_TRUE(fs::exists(job.merge_done()));

    // One tile of the second scene missing: neither picture is written, nothing is left beside them.
    for (const auto& s : plan.scenes) fs::remove(s.output);
    const farm::JobFolder broken = make_job(folder.path() / "out" / "job two", plan);
    put_tiles(broken);
    // Tile 5 is task 5: tasks 0-2 are the first scene's strips, so task 5 is the second scene's
    // second square. The error therefore names /data/$(x).qvs.
    fs::remove(broken.tile(5));
    run = run_program(folder.path(), {QUORVANE_FARM_PATH, "merge", broken.root().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("the merge failed: /data/$(x).qvs: cannot read '" + broken.tile(5).string() + "'"),
              std::string::npos)
        << run.output;
    // Only the two job folders remain beside them: there is no picture of the first scene, even
    // though all of its tiles were there, and no partly written file.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder.path() / "out")) beside.insert(entry.path().filename());
    EXPECT_EQ(beside, (std::set<std::string>{"job one", "job two"}));
    EXPECT_TRUE(fs::exists(broken.merge_failed()));
    EXPECT_TRUE(fs::exists(broken.tile(0)));  // kept for a look: nothing was joined
}

// A merge cancelled before its pictures are in place leaves none of them, whole or partial: here
// the cancel is already waiting when it starts (a signal held back stays pending across exec).
TEST(FarmMerge, ACancelledMergeLeavesNoPicture) {
    ScratchFolder folder;
    farm::JobPlan plan;
    plan.farm = QUORVANE_FARM_PATH;
    plan.renderer = "/bin/true";
    plan.working = "/";
    plan.scenes.push_back({"/s.qvs", (folder.path() / "s.png").string(), 8, 8, farm::split_into_strips(8, 8, 2)});
    const farm::JobFolder job = make_job(folder.path() / "job", plan);
    std::string error;
    const farm::RgbPicture whole = pattern_picture(8, 8);
    for (int t = 0; t < 2; ++t)
        ASSERT_TRUE(farm::write_png(job.tile(t).string(), cut(whole, plan.scenes[0].regions[std::size_t(t)]), error));
    // The child blocks SIGTERM and raises it, so the signal stays pending. Blocked and pending
    // signals survive execl, so the merge holds a cancel from the moment it begins.
    const pid_t child = ::fork();
    if (child == 0) {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        ::raise(SIGTERM);
        ::execl(QUORVANE_FARM_PATH, QUORVANE_FARM_PATH, "merge", job.root().c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A normal exit with 128 + SIGTERM means the farm caught the signal and left on its own; a
    // process killed outright would fail the WIFEXITED assertion.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder.path())) beside.push_back(entry.path().filename());
    // Only the job folder remains: s.png was never put in place. The tiles are kept and the
    // results folder stays empty.
    EXPECT_EQ(beside, std::vector<std::string>{"job"});
    EXPECT_EQ(files_below(job.tiles()), (std::vector<std::string>{"0.png", "1.png"}));
    EXPECT_TRUE(fs::is_empty(job.results()));
}

TEST(FarmSlurm, ReadsWhatSlurmPrints) {
    struct IdCase {
        const char* printed;
        const char* id;
    };
    // As the cases show, the id is the number on the last line, taken before any ";cluster" part.
    // Empty output, or a line that is not a number, gives an empty id.
    for (const IdCase& c : {IdCase{"12\n", "12"}, IdCase{"345;cluster\n", "345"},
                            IdCase{"sbatch: warning: something\n77\n", "77"}, IdCase{"", ""},
                            IdCase{"sbatch: error: Batch job submission failed\n", ""}})
        EXPECT_EQ(farm::submitted_job_id(c.printed), c.id) << c.printed;

    // Each line is job|task|state. Job 120 must not count as job 12, "N/A" marks a job that is not
    // an array (kNotAnArray), and "CANCELLED by 0" is shortened to its first word.
    const std::string queue = "12|0|COMPLETED\n12|1|RUNNING\n12|2|PENDING\n13|N/A|PENDING\n120|3|FAILED\n12|4|CANCELLED by 0\n";
    EXPECT_EQ(farm::parse_squeue("12", queue),
              (farm::QueueStates{{0, "COMPLETED"}, {1, "RUNNING"}, {2, "PENDING"}, {4, "CANCELLED"}}));
    EXPECT_EQ(farm::parse_squeue("13", queue), (farm::QueueStates{{farm::kNotAnArray, "PENDING"}}));
    EXPECT_TRUE(farm::parse_squeue("14", queue).empty());

    // sacct's line "12_[2-5]" covers tasks that have not yet started and is left out, so job 12
    // yields only tasks 0 and 1.
    const std::string accounts = "12_0|COMPLETED\n12_1|FAILED\n12_[2-5]|PENDING\n13|CANCELLED by 0\n120_3|FAILED\n";
    EXPECT_EQ(farm::parse_sacct("12", accounts), (farm::QueueStates{{0, "COMPLETED"}, {1, "FAILED"}}));
    EXPECT_EQ(farm::parse_sacct("13", accounts), (farm::QueueStates{{farm::kNotAnArray, "CANCELLED"}}));
}

TEST(FarmStatus, TheTasksOwnRecordsComeFirstAndSlurmTellsTheRest) {
    ScratchFolder folder;
    const farm::JobPlan plan = sample_plan();  // seven tasks
    const farm::JobFolder job = make_job(folder.path() / "job", plan);
    write_bytes(job.done(0), "{}");
    write_bytes(job.failed(1), R"({"message":"INI File Error: Camera location and look_at point must be different."})");
    write_bytes(job.failed(6), "not json");
    // Slurm still lists task 0 as running (the record came after the look at the queue), has
    // task 2 running, 3 waiting, 4 ended by a time limit, and has forgotten task 5.
    const farm::QueueStates array = {{0, "RUNNING"}, {1, "FAILED"}, {2, "RUNNING"}, {3, "PENDING"}, {4, "TIMEOUT"}, {6, "FAILED"}};
    farm::JobStatus status = farm::job_status(job, plan, array, {{farm::kNotAnArray, "PENDING"}});
    using S = farm::TaskState;
    std::vector<S> states;
    for (const auto& t : status.tasks) states.push_back(t.state);
    // Task 0's done record outweighs RUNNING, and task 1 has its failure record. Task 4 ended by
    // TIMEOUT without a tile, so it failed. Task 5 has neither a record nor a Slurm entry and
    // counts as cancelled. Task 6's record is not JSON, but it still marks a failure.
    EXPECT_EQ(states, (std::vector<S>{S::done, S::failed, S::running, S::waiting, S::failed, S::cancelled, S::failed}));
    EXPECT_EQ(status.merge, farm::MergeState::waiting);
    EXPECT_FALSE(status.finished());
    const std::string report = farm::status_report(job, plan, {"41", "42"}, status);
    // Worked count: 1 done, 1 running, 1 waiting, 3 failed (tasks 1, 4, 6) and 1 cancelled (task
    // 5) add up to the 7 tasks.
    EXPECT_NE(report.find("Array job 41: 7 tasks: 1 done, 1 running, 1 waiting, 3 failed, 1 cancelled\n"),
              std::string::npos)
        << report;
    // Task 1 is the first scene's second strip, 0,10,40,20. Task 4 is the second scene's square
    // 4,0,8,4, and task 6 is its square 4,4,8,8.
    EXPECT_NE(report.find("Task 1 failed: /data/a b.qvs, region 0,10,40,20: INI File Error: Camera location and "
                          "look_at point must be different.\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Task 4 failed: /data/$(x).qvs, region 4,0,8,4: the task ended (TIMEOUT) without a tile"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Task 6 failed: /data/$(x).qvs, region 4,4,8,8: the task's record"), std::string::npos) << report;
    EXPECT_NE(report.find("Merge job 42: waiting for the tasks\n"), std::string::npos) << report;
    EXPECT_NE(report.find("/out/a b.png: not written\n"), std::string::npos) << report;

    // Once nothing runs or waits and the merge was taken back, the job has finished, badly.
    status = farm::job_status(job, plan, {{2, "COMPLETED"}, {3, "CANCELLED"}, {4, "TIMEOUT"}}, {{farm::kNotAnArray, "CANCELLED"}});
    EXPECT_TRUE(status.finished());
    EXPECT_FALSE(status.succeeded());
    EXPECT_EQ(status.tasks[2].state, S::failed);  // it ended without leaving a tile
    EXPECT_EQ(status.tasks[3].state, S::cancelled);
    EXPECT_NE(farm::status_report(job, plan, {"41", "42"}, status).find("Merge job 42: cancelled"), std::string::npos);

    // The merge's own record wins over anything Slurm still says.
    write_bytes(job.merge_done(), "{}");
    // The merge_done record makes the job succeed, even though the merge job is listed as RUNNING
    // and the array has no states at all.
    status = farm::job_status(job, plan, {}, {{farm::kNotAnArray, "RUNNING"}});
    EXPECT_TRUE(status.succeeded());
    EXPECT_NE(farm::status_report(job, plan, {"41", "42"}, status).find("/out/a b.png: written\n"), std::string::npos);
}

TEST(FarmTask, AFailureIsToldByTheTracersErrorLinesAndTheRenderersComplaints) {
    struct Case {
        const char* output;
        const char* message;
    };
    // As the cases show, the message keeps the tracer's "... Error:" lines and the renderer's own
    // "quorvane-render:" complaint, joined with "; " and with trailing spaces trimmed. Warnings,
    // "Possible Parse Error" lines and progress output are dropped, so progress alone gives an
    // empty message.
    const Case cases[] = {
        {"Rendering with 1 thread\nWarning: Reading 'x.ini' not implemented on this platform.\n"
         "INI File Error: Camera location and look_at point must be different.\n\f\n"
         "quorvane-render: the render did not finish\n",
         "INI File Error: Camera location and look_at point must be different.; quorvane-render: the render did not "
         "finish"},
        {"Possible Parse Error: odd but harmless\n\fRendering Error: Out of memory.  \n", "Rendering Error: Out of memory."},
        {"0:00:01 Rendering line 3 of 48\r0:00:02 Rendering line 4 of 48\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(farm::failure_message(c.output), c.message) << c.output;
}

TEST(FarmCommand, RefusesBadCommandLinesAndFoldersThatAreNoJobs) {
    ScratchFolder folder;
    write_bytes(folder.path() / "a.qvs", "{}");
    write_bytes(folder.path() / "lit.qvs", lit_scene());
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    // Status 2 marks every refusal here. The bare "{}" in a.qvs is not a scene, so the reader's
    // message names the file, and lit.qvs has only the view camera "Prespective".
    const Case cases[] = {
        {{}, 2, "subcommand"},
        {{"submit"}, 2, "SCENES is required"},
        {{"submit", "a.qvs", "--tiles", "0"}, 2, "bad tile count '0'"},
        {{"submit", "a.qvs", "--tiles", "2", "--tile-size", "5"}, 2, "excludes"},
        {{"submit", "a.qvs", "--antialias", "--no-antialias"}, 2, "excludes"},
        {{"submit", "a.qvs", "-w", "0"}, 2, "bad image size '0'"},
        {{"submit", "a.qvs", "--threads-per-task", "x"}, 2, "bad thread count 'x'"},
        {{"submit", "a.qvs", "--aa-depth", "10"}, 2, "bad antialiasing depth '10'"},
        {{"submit", "a.qvs", "--aa-threshold", "1.5"}, 2, "bad antialiasing threshold '1.5'"},
        {{"submit", "a.qvs", "-o", "a.jpg"}, 2, "does not end in .png"},
        {{"submit", "a.qvs", "--renderer", "/nowhere/quorvane-render"}, 2, "cannot find quorvane-render at"},
        {{"submit", "a.qvs"}, 2, "a.qvs"},  // "{}" is no scene: the reader's message names the file
        {{"submit", "lit.qvs", "--camera", "Nope"}, 2, "has no camera named 'Nope'"},
        {{"status", "."}, 2, "is not a submitted farm job"},
        {{"wait", "missing"}, 2, "is not a submitted farm job"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {QUORVANE_FARM_PATH};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_program(folder.path(), arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    // Nothing was submitted or made: the folder holds only the scenes.
    EXPECT_EQ(files_below(folder.path()), (std::vector<std::string>{"a.qvs", "lit.qvs"}));
    // --help exits with 0 and describes the options, including --tile-size.
    const ProgramRun help = run_program(folder.path(), {QUORVANE_FARM_PATH, "submit", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--tile-size"), std::string::npos);
}

// A job folder for the scenes with the real farm and renderer, as submit makes it, without Slurm.
farm::JobFolder job_for(const fs::path& root, const std::vector<farm::ScenePlan>& scenes, bool antialias,
                        const std::string& working = "/") {
    // A plan made like this has no Slurm ids of its own, but make_job still writes 41 and 42 into
    // the job folder.
    farm::JobPlan plan;
    plan.farm = QUORVANE_FARM_PATH;
    plan.renderer = QUORVANE_RENDER_PATH;
    plan.working = working;
    plan.antialias = antialias;
    plan.scenes = scenes;
    return make_job(root, plan);
}

ProgramRun run_task_by_hand(const farm::JobFolder& job, int task) {
    // The arguments have the same shape the task script passes: "task", the job folder and the
    // task index, run from inside the job folder.
    return run_program(job.root(), {QUORVANE_FARM_PATH, "task", job.root().string(), std::to_string(task)});
}

// The tasks and the merge run by hand, one after another, give the single render's file.
TEST(FarmTask, TasksAndTheMergeRunByHandGiveTheSingleRender) {
    ScratchFolder folder;
    const fs::path scene = folder.path() / "lit.qvs";
    write_bytes(scene, lit_scene());
    const fs::path single = folder.path() / "single.png";
    const ProgramRun whole = run_program(folder.path(), {QUORVANE_RENDER_PATH, scene.string(), "-w", "48", "-h", "36",
                                                         "--antialias", "-o", single.string()});
    ASSERT_EQ(whole.status, 0) << whole.output;
    const fs::path output = folder.path() / "farm.png";
    const farm::JobFolder job =
        job_for(folder.path() / "job", {{scene.string(), output.string(), 48, 36, farm::split_into_squares(48, 36, 20)}}, true);
    for (int task = 0; task < 6; ++task) {
        const ProgramRun run = run_task_by_hand(job, task);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(fs::exists(job.done(task)));
    }
    EXPECT_EQ(files_below(job.tiles()), (std::vector<std::string>{"0.png", "1.png", "2.png", "3.png", "4.png", "5.png"}));
    // Each task leaves nothing behind in the work folder once its tile is in place.
    EXPECT_TRUE(fs::is_empty(job.work()));
    // A task run again replaces its tile with an equal one.
    const std::string tile = read_bytes(job.tile(4));
    ASSERT_EQ(run_task_by_hand(job, 4).status, 0);
    EXPECT_EQ(read_bytes(job.tile(4)), tile);
    const ProgramRun merged = run_program(folder.path(), {QUORVANE_FARM_PATH, "merge", job.root().string()});
    ASSERT_EQ(merged.status, 0) << merged.output;
    EXPECT_EQ(read_bytes(output), read_bytes(single));
    // Task indexes run from 0 to 5, so index 6 is refused as a bad command line, with status 2.
    EXPECT_EQ(run_task_by_hand(job, 6).status, 2);  // there is no seventh task
}

TEST(FarmTask, AFailedTaskRecordsItsSceneRegionAndTheTracersMessage) {
    ScratchFolder folder;
    const fs::path scene = folder.path() / "stuck.qvs";
    // This scene's camera sits on its target, so the tracer refuses to start and the task records
    // that message.
    write_bytes(scene, camera_on_target_scene());
    const farm::JobFolder job = job_for(folder.path() / "job", {{scene.string(), (folder.path() / "x.png").string(), 20,
                                                                 10, farm::split_into_strips(20, 10, 2)}},
                                        false);
    const ProgramRun run = run_task_by_hand(job, 1);
    EXPECT_NE(run.status, 0);
    // The second of two 5-row strips of the 20 x 10 picture is region 0,5,20,10.
    EXPECT_NE(run.output.find("task 1 failed: " + scene.string() + ", region 0,5,20,10: "), std::string::npos) << run.output;
    const std::string record = read_bytes(job.failed(1));
    EXPECT_NE(record.find("Camera location and look_at point must be different"), std::string::npos) << record;
    EXPECT_FALSE(fs::exists(job.done(1)));
    EXPECT_TRUE(fs::is_empty(job.tiles()));
    EXPECT_TRUE(fs::is_empty(job.work()));

    // The renderer runs where the job was submitted; a folder that is gone fails the task.
    const farm::JobFolder moved = job_for(folder.path() / "moved", {{scene.string(), (folder.path() / "y.png").string(),
                                                                     20, 10, farm::split_into_strips(20, 10, 1)}},
                                          false, (folder.path() / "gone").string());
    EXPECT_EQ(run_task_by_hand(moved, 0).status, 1);
    EXPECT_NE(read_bytes(moved.failed(0)).find("cannot enter the folder the job was submitted from, '" +
                                               (folder.path() / "gone").string() + "'"),
              std::string::npos)
        << read_bytes(moved.failed(0));
    EXPECT_TRUE(fs::is_empty(moved.work()));
}

// Slurm cancels a task by signalling all of its processes; the task then leaves neither a tile
// nor a record nor its work, whatever the renderer had written so far.
TEST(FarmTask, ASignalledTaskLeavesNothingBehind) {
    ScratchFolder folder;
    const fs::path scene = folder.path() / "slow.qvs";
    // An area light of 12 by 12 samples over a single 640 x 480 strip keeps the renderer busy long
    // enough to be signalled mid-render.
    write_bytes(scene, lit_scene(0, 12));
    const farm::JobFolder job = job_for(folder.path() / "job", {{scene.string(), (folder.path() / "x.png").string(), 640,
                                                                 480, farm::split_into_strips(640, 480, 1)}},
                                        false);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        ::execl(QUORVANE_FARM_PATH, QUORVANE_FARM_PATH, "task", job.root().c_str(), "0", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::setpgid(child, child);
    // Once the renderer has written its first lines, it is at work.
    for (int look = 0; look < 400 && read_bytes(job.task_log(0)).find("Rendering") == std::string::npos; ++look)
        ::usleep(25000);
    // The renderer's unfinished picture is there by now.
    EXPECT_EQ(files_below(job.work()).size(), 1u);
    ::kill(-child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The task caught SIGTERM and exited with 128 + SIGTERM. Its tile, its record and the
    // renderer's partial picture must all be gone.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_TRUE(fs::is_empty(job.tiles()));
    EXPECT_TRUE(fs::is_empty(job.work()));
    EXPECT_TRUE(fs::is_empty(job.results()));
}

}  // namespace
