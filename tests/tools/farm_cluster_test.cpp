// quorvane-farm against a real one-node Slurm cluster: the one test.sh started (SLURM_CONF), or
// else one this suite starts in a scratch folder for its run and stops at the end.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "farm_scenes.h"
#include "farm_support.h"
#include "job_plan.h"
#include "png_file.h"

namespace {

using namespace farm_test;

const char* const kRenderer = QUORVANE_RENDER_PATH;
const char* const kFarm = QUORVANE_FARM_PATH;
const char* const kClusterScript = QUORVANE_SOURCE_DIR "/scripts/local-slurm.sh";

bool installed(const char* program) {
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"})
        if (::access((std::string(folder) + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

class LocalCluster : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* program : {"sbatch", "squeue", "scancel", "sinfo", "slurmctld", "slurmd", "munged"})
            if (!installed(program)) {
                skip_reason_ = std::string("Slurm is not installed (") + program +
                               " is missing): the farm's cluster tests need slurmctld, slurmd, slurm-client and "
                               "munge, which ./test.sh installs";
                return;
            }
        const char* given = std::getenv("SLURM_CONF");
        if (given != nullptr && *given != '\0') {
            const ProgramRun answer = run_program("/", {"sinfo", "--noheader"});
            ASSERT_EQ(answer.status, 0) << "the cluster in SLURM_CONF=" << given << " does not answer: " << answer.output;
            ready_ = true;
            return;
        }
        folder_ = std::make_unique<ScratchFolder>("slurm");
        const ProgramRun start = run_program("/", {kClusterScript, "start", folder_->path().string()});
        ASSERT_EQ(start.status, 0) << start.output;
        ::setenv("SLURM_CONF", (folder_->path() / "slurm.conf").c_str(), 1);
        started_ = true;
        ready_ = true;
    }
    void TearDown() override {
        if (started_) {
            const ProgramRun stop = run_program("/", {kClusterScript, "stop", folder_->path().string()});
            EXPECT_EQ(stop.status, 0) << stop.output;
        }
        folder_.reset();
    }
    bool ready() const { return ready_; }
    const std::string& skip_reason() const { return skip_reason_; }

private:
    std::unique_ptr<ScratchFolder> folder_;
    bool started_ = false;
    bool ready_ = false;
    std::string skip_reason_;
};

LocalCluster* g_cluster = nullptr;

#define REQUIRE_CLUSTER()                                                              \
    do {                                                                               \
        if (!g_cluster->skip_reason().empty()) GTEST_SKIP() << g_cluster->skip_reason(); \
        ASSERT_TRUE(g_cluster->ready()) << "the local Slurm cluster did not start";   \
    } while (false)

struct Submission {
    fs::path job;
    std::string array, merge;
};

// Submits and reads the job folder and the ids from what submit printed.
Submission submit(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {kFarm, "submit"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramRun run = run_program(folder, command);
    Submission s;
    EXPECT_EQ(run.status, 0) << run.output;
    std::smatch found;
    if (std::regex_search(run.output, found, std::regex("Job folder (.*)\n"))) s.job = found[1].str();
    if (std::regex_search(run.output, found, std::regex("Submitted array job ([0-9]+) \\([0-9]+ tasks?\\) and merge job ([0-9]+)\n"))) {
        s.array = found[1].str();
        s.merge = found[2].str();
    }
    EXPECT_FALSE(s.job.empty()) << run.output;
    EXPECT_FALSE(s.array.empty()) << run.output;
    return s;
}

// Waits as a user would; a job of this suite that has not finished after two minutes has hung.
ProgramRun wait_for(const fs::path& folder, const Submission& s) {
    return run_program(folder, {kFarm, "wait", s.job.string(), "--poll", "0.2", "--timeout", "120"});
}

// The picture one quorvane-render run gives for the scene at that size.
std::string single_render(const fs::path& folder, const fs::path& scene, int width, int height) {
    const fs::path out = folder / ("single-" + scene.stem().string() + ".png");
    const ProgramRun run = run_program(folder, {kRenderer, scene.string(), "-w", std::to_string(width), "-h",
                                                std::to_string(height), "--threads", "2", "-o", out.string()});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string bytes = read_bytes(out);
    fs::remove(out);
    return bytes;
}

// What is left in the job folder's tiles and work folders, and every file beside the pictures
// that is neither a picture nor part of a job folder: the half-written leftovers a job must not leave.
std::vector<std::string> leftovers(const fs::path& job) {
    std::vector<std::string> found;
    for (const char* sub : {"tiles", "work"})
        for (const std::string& name : files_below(job / sub)) found.push_back(std::string(sub) + "/" + name);
    return found;
}

// The example scene as it ships (its render settings ask for antialiasing) and a copy without.
TEST(FarmCluster, TilesJoinIntoTheSingleRenderByteForByte) {
    REQUIRE_CLUSTER();
    ScratchFolder folder;
    const std::string example = read_bytes(fs::path(QUORVANE_SOURCE_DIR) / "examples" / "first-scene.qvs");
    const std::string antialiased = "\"antialiasing\": 1";
    const auto at = example.find(antialiased);
    ASSERT_NE(at, std::string::npos) << "the example scene no longer asks for antialiasing";
    std::string plain = example;
    plain.replace(at, antialiased.size(), "\"antialiasing\": 0");
    write_bytes(folder.path() / "smooth.qvs", example);
    write_bytes(folder.path() / "plain.qvs", plain);
    constexpr int kWidth = 80, kHeight = 60;
    struct Case {
        const char* scene;
        std::vector<std::string> tiling;
        const char* output;
        bool antialiased;
    };
    const Case cases[] = {
        {"plain.qvs", {"--tiles", "4"}, "four.png", false},
        {"plain.qvs", {"--tiles", "7"}, "seven.png", false},
        {"smooth.qvs", {"--tiles", "4"}, "four-aa.png", true},
        {"smooth.qvs", {"--tiles", "7"}, "seven-aa.png", true},
        {"smooth.qvs", {"--tile-size", "32"}, "squares-aa.png", true},  // 3 × 2 squares: columns meet too
        {"smooth.qvs", {"--tiles", "3", "--no-antialias"}, "three-off.png", false},  // over the scene's settings
    };
    // All jobs at once, as a cluster would run them; then each is waited for.
    std::vector<Submission> jobs;
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {c.scene, "-o", c.output, "-w", std::to_string(kWidth), "-h",
                                              std::to_string(kHeight)};
        arguments.insert(arguments.end(), c.tiling.begin(), c.tiling.end());
        jobs.push_back(submit(folder.path(), arguments));
    }
    const std::string plain_picture = single_render(folder.path(), folder.path() / "plain.qvs", kWidth, kHeight);
    const std::string smooth_picture = single_render(folder.path(), folder.path() / "smooth.qvs", kWidth, kHeight);
    ASSERT_NE(plain_picture, smooth_picture);  // the antialiasing does change pixels here
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(cases[i].output);
        const ProgramRun waited = wait_for(folder.path(), jobs[i]);
        ASSERT_EQ(waited.status, 0) << waited.output;
        EXPECT_NE(waited.output.find("Merge job " + jobs[i].merge + ": done"), std::string::npos) << waited.output;
        EXPECT_EQ(read_bytes(folder.path() / cases[i].output), cases[i].antialiased ? smooth_picture : plain_picture);
        EXPECT_EQ(leftovers(jobs[i].job), std::vector<std::string>{});
    }
    // Nothing else beside the pictures: the scenes, six pictures and six job folders.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (!entry.is_directory()) beside.push_back(entry.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"four-aa.png", "four.png", "plain.qvs", "seven-aa.png", "seven.png",
                                                "smooth.qvs", "squares-aa.png", "three-off.png"}));
}

// Each picture has its scene's own size: the first two the renderer's default, the third the
// one its render settings give, with antialiasing.
TEST(FarmCluster, ThreeScenesInOneSubmissionGiveThreePictures) {
    REQUIRE_CLUSTER();
    ScratchFolder folder;
    const char* const names[] = {"first.qvs", "second.qvs", "third one.qvs"};
    write_bytes(folder.path() / names[0], lit_scene(0));
    write_bytes(folder.path() / names[1], lit_scene(0.3));
    write_bytes(folder.path() / names[2], with_render_settings(lit_scene(0.6), 72, 40, true));
    const Submission job = submit(folder.path(), {names[0], names[1], names[2], "-o", "pictures", "--tiles", "3"});
    const ProgramRun waited = wait_for(folder.path(), job);
    ASSERT_EQ(waited.status, 0) << waited.output;
    EXPECT_NE(waited.output.find("Array job " + job.array + ": 9 tasks: 9 done"), std::string::npos) << waited.output;
    std::vector<std::string> pictures;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path picture = folder.path() / "pictures" / fs::path(name).replace_extension(".png");
        pictures.push_back(read_bytes(picture));
        const fs::path single = folder.path() / "single.png";
        const ProgramRun run = run_program(folder.path(), {kRenderer, name, "-o", single.string()});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(pictures.back(), read_bytes(single));
        EXPECT_NE(waited.output.find(picture.string() + ": written"), std::string::npos) << waited.output;
    }
    farm::RgbPicture third;
    std::string error;
    ASSERT_TRUE(farm::read_png((folder.path() / "pictures" / "third one.png").string(), third, error)) << error;
    EXPECT_EQ(third.width, 72);
    EXPECT_EQ(third.height, 40);
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_EQ(job.job.parent_path(), folder.path() / "pictures");
}

TEST(FarmCluster, AFailedTaskFailsTheWaitWithItsMessageAndNoPictureIsWritten) {
    REQUIRE_CLUSTER();
    ScratchFolder folder;
    write_bytes(folder.path() / "good.qvs", lit_scene());
    write_bytes(folder.path() / "stuck.qvs", camera_on_target_scene());
    const Submission job =
        submit(folder.path(), {"good.qvs", "stuck.qvs", "-o", "out", "-w", "40", "-h", "30", "--tiles", "2"});
    const ProgramRun waited = wait_for(folder.path(), job);
    EXPECT_EQ(waited.status, 1) << waited.output;
    // Tasks 0 and 1 render the good scene, 2 and 3 the one that cannot be rendered.
    const std::string stuck = (folder.path() / "stuck.qvs").string();
    for (const char* region : {"0,0,40,15", "0,15,40,30"}) {
        const std::string line = std::string("failed: ") + stuck + ", region " + region + ": ";
        const auto at = waited.output.find(line);
        ASSERT_NE(at, std::string::npos) << waited.output;
        EXPECT_NE(waited.output.substr(at, waited.output.find('\n', at) - at).find("Camera location and look_at point must be different"),
                  std::string::npos)
            << waited.output;
    }
    EXPECT_NE(waited.output.find("2 done, 0 running, 0 waiting, 2 failed, 0 cancelled"), std::string::npos) << waited.output;
    EXPECT_NE(waited.output.find("Merge job " + job.merge + ": cancelled"), std::string::npos) << waited.output;
    // Slurm took the merge back: it never ran.
    const ProgramRun queue = run_program(folder.path(), {"squeue", "--noheader", "--states=all", "--jobs=" + job.merge, "--format=%T"});
    EXPECT_EQ(queue.output, "CANCELLED\n");
    // No picture, whole or partial, for either scene: only the job folder is in the output folder.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder.path() / "out")) beside.push_back(entry.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{job.job.filename().string()});
    // status says the same as the wait did.
    const ProgramRun status = run_program(folder.path(), {kFarm, "status", job.job.string()});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.output, waited.output.substr(waited.output.find("Job folder")));
}

TEST(FarmCluster, CancellingTheArrayLeavesNoHalfTiles) {
    REQUIRE_CLUSTER();
    ScratchFolder folder;
    // Slow enough that tasks are still rendering when the cancel comes: an area light of 12 × 12.
    write_bytes(folder.path() / "slow.qvs", lit_scene(0, 12));
    constexpr int kWidth = 640, kHeight = 480;
    const Submission job = submit(folder.path(), {"slow.qvs", "-o", "slow.png", "-w", std::to_string(kWidth), "-h",
                                                  std::to_string(kHeight), "--tiles", "4"});
    // As soon as a renderer is at work, the whole array is cancelled.
    const auto rendering = [&] { return !fs::is_empty(job.job / "work"); };
    for (int look = 0; look < 600 && !rendering(); ++look) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(rendering()) << "no task started";
    const ProgramRun cancel = run_program(folder.path(), {"scancel", job.array});
    ASSERT_EQ(cancel.status, 0) << cancel.output;

    const ProgramRun waited = wait_for(folder.path(), job);
    EXPECT_EQ(waited.status, 1) << waited.output;
    EXPECT_NE(waited.output.find("Merge job " + job.merge + ": cancelled"), std::string::npos) << waited.output;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(waited.output, counts,
                                  std::regex("4 tasks: ([0-9]) done, 0 running, 0 waiting, 0 failed, ([0-9]) cancelled")))
        << waited.output;
    EXPECT_GE(std::stoi(counts[2].str()), 1) << waited.output;
    // Every tile left is whole: a picture of exactly its region, equal to that part of the frame.
    const std::vector<farm::Region> strips = farm::split_into_strips(kWidth, kHeight, 4);
    EXPECT_TRUE(fs::is_empty(job.job / "work")) << "a cancelled task left its work behind";
    for (const std::string& name : files_below(job.job / "tiles")) {
        SCOPED_TRACE(name);
        const int task = std::stoi(name);
        ASSERT_TRUE(name == std::to_string(task) + ".png");
        farm::RgbPicture tile;
        std::string error;
        ASSERT_TRUE(farm::read_png((job.job / "tiles" / name).string(), tile, error)) << error;
        EXPECT_EQ(tile.width, strips[std::size_t(task)].width());
        EXPECT_EQ(tile.height, strips[std::size_t(task)].height());
    }
    EXPECT_EQ(int(files_below(job.job / "tiles").size()), std::stoi(counts[1].str()));
    // No picture and nothing half-written beside it.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder.path())) beside.push_back(entry.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{job.job.filename().string(), "slow.qvs"}));
    // And no renderer of the job is still at work: the cluster is idle again.
    const ProgramRun queue = run_program(folder.path(), {"squeue", "--noheader", "--jobs=" + job.array + "," + job.merge});
    EXPECT_EQ(queue.output, "");
}

TEST(FarmCluster, ARefusedSubmissionLeavesNothingBehind) {
    REQUIRE_CLUSTER();
    ScratchFolder folder;
    write_bytes(folder.path() / "lit.qvs", lit_scene());
    const ProgramRun run =
        run_program(folder.path(), {kFarm, "submit", "lit.qvs", "-w", "8", "-h", "8", "--partition", "no-such-partition"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("sbatch refused the render tasks: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("partition"), std::string::npos) << run.output;
    EXPECT_EQ(files_below(folder.path()), std::vector<std::string>{"lit.qvs"});
    for (const auto& entry : fs::directory_iterator(folder.path())) EXPECT_FALSE(entry.is_directory()) << entry.path();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_cluster = new LocalCluster;
    ::testing::AddGlobalTestEnvironment(g_cluster);  // gtest owns it from here
    return RUN_ALL_TESTS();
}
