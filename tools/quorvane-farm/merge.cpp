#include "merge.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace farm {

namespace fs = std::filesystem;

namespace {

// Holds back the signals that cancel a job while the merge runs, so that a cancel can be
// answered between steps: before the pictures are renamed into place it removes what was
// written so far; after, the merge finishes and the signal ends the process on the way out.
class HeldSignals {
public:
    HeldSignals() {
        sigemptyset(&held_);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&held_, signal);
        ::sigprocmask(SIG_BLOCK, &held_, &before_);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    // The first held signal that has come, or 0.
    int pending() const {
        sigset_t waiting;
        sigpending(&waiting);
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            if (sigismember(&waiting, signal) == 1) return signal;
        return 0;
    }

private:
    sigset_t held_, before_;
};

}  // namespace

bool join_tiles(const ScenePlan& scene, const std::vector<fs::path>& tiles, RgbPicture& picture, std::string& error) {
    if (tiles.size() != scene.regions.size()) {
        error = "the scene has " + std::to_string(scene.regions.size()) + " regions but " +
                std::to_string(tiles.size()) + " tiles";
        return false;
    }
    RgbPicture whole;
    whole.width = scene.width;
    whole.height = scene.height;
    whole.rgb.assign(3 * std::size_t(scene.width) * std::size_t(scene.height), 0);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Region& region = scene.regions[i];
        RgbPicture tile;
        if (!read_png(tiles[i].string(), tile, error)) return false;
        if (tile.width != region.width() || tile.height != region.height()) {
            error = "the tile '" + tiles[i].string() + "' is " + std::to_string(tile.width) + " x " +
                    std::to_string(tile.height) + ", not the " + std::to_string(region.width()) + " x " +
                    std::to_string(region.height()) + " of region " + region_text(region);
            return false;
        }
        for (int y = 0; y < region.height(); ++y)
            std::memcpy(whole.row(region.y0 + y) + 3 * std::size_t(region.x0), tile.row(y), 3 * std::size_t(tile.width));
    }
    picture = std::move(whole);
    return true;
}

int run_merge(const JobFolder& folder) {
    std::string error, text;
    JobPlan plan;
    if (!read_file(folder.plan(), text, error) || !read_plan(text, plan, error)) {
        std::fprintf(stderr, "quorvane-farm: %s\n", error.c_str());
        return 2;
    }
    const HeldSignals signals;
    std::error_code ignored;
    fs::remove(folder.merge_done(), ignored);
    fs::remove(folder.merge_failed(), ignored);

    // Every picture is written to its temporary name first: a fault in any leaves no output.
    std::vector<std::string> temporaries;
    const auto fail = [&](const std::string& message) {
        for (const std::string& t : temporaries) ::unlink(t.c_str());
        std::string write_error;
        if (!write_file_atomically(folder.merge_failed(), nlohmann::json{{"message", message}}.dump() + "\n", write_error))
            std::fprintf(stderr, "quorvane-farm: %s\n", write_error.c_str());
        std::fprintf(stderr, "quorvane-farm: the merge failed: %s\n", message.c_str());
        return 1;
    };
    const std::vector<Task> tasks = plan.tasks();
    std::vector<fs::path> used;
    for (std::size_t s = 0; s < plan.scenes.size(); ++s) {
        const ScenePlan& scene = plan.scenes[s];
        std::vector<fs::path> tiles;
        for (std::size_t t = 0; t < tasks.size(); ++t)
            if (tasks[t].scene == int(s)) tiles.push_back(folder.tile(int(t)));
        RgbPicture picture;
        if (signals.pending() != 0) break;
        if (!join_tiles(scene, tiles, picture, error)) return fail(scene.scene + ": " + error);
        std::string temporary = scene.output + ".XXXXXX";
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0) return fail("cannot write '" + scene.output + "': " + std::strerror(errno));
        // mkstemp makes a private file; the picture gets the permissions any new file would.
        ::fchmod(fd, 0666 & ~current_umask());
        ::close(fd);
        temporaries.push_back(temporary);
        if (!write_png(temporary, picture, error)) return fail(error);
        used.insert(used.end(), tiles.begin(), tiles.end());
    }
    if (const int signal = signals.pending()) {
        for (const std::string& t : temporaries) ::unlink(t.c_str());
        return 128 + signal;
    }
    for (std::size_t s = 0; s < plan.scenes.size(); ++s) {
        if (std::rename(temporaries[s].c_str(), plan.scenes[s].output.c_str()) != 0) {
            const std::string why = std::strerror(errno);
            temporaries.erase(temporaries.begin(), temporaries.begin() + std::ptrdiff_t(s));
            return fail("cannot write '" + plan.scenes[s].output + "': " + why);
        }
    }
    for (const fs::path& tile : used) fs::remove(tile, ignored);
    // What is left in work/ belongs to runs that died without cleaning up (a node lost, a task
    // Slurm ran again elsewhere): their tiles are replaced by now.
    for (const auto& entry : fs::directory_iterator(folder.work(), ignored)) fs::remove_all(entry.path(), ignored);
    nlohmann::json outputs = nlohmann::json::array();
    for (const ScenePlan& scene : plan.scenes) outputs.push_back(scene.output);
    if (!write_file_atomically(folder.merge_done(), nlohmann::json{{"pictures", outputs}}.dump() + "\n", error)) {
        std::fprintf(stderr, "quorvane-farm: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace farm
