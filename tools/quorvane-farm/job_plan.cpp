/*
 * Reads, writes and expands farm job plans. A JobPlan holds shared renderer settings and a list of
 * scenes, each with its picture size and the regions it is cut into, which split_into_strips or
 * split_into_squares can produce. plan_text turns a plan into JSON, and read_plan turns it back,
 * checking every field through helpers that throw BadPlan. tasks lists one task per scene and
 * region, and renderer_arguments turns one task into the renderer's command line. Submitted job
 * ids get their own reader, and files get a reader and an atomic writer.
 */
#include "job_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

namespace farm {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kPlanFormat = "Quorvane Farm Job";
constexpr int kPlanVersion = 1;

// Thrown by the field helpers and caught in read_plan and read_jobs, which put its text after
// their own prefix.
struct BadPlan {
    std::string what;
};

// A missing member and a value that is not an object both give the same "is missing" message.
const json& member(const json& object, const char* name) {
    if (!object.is_object() || !object.contains(name)) throw BadPlan{std::string("\"") + name + "\" is missing"};
    return object[name];
}

std::string text_member(const json& object, const char* name) {
    const json& value = member(object, name);
    if (!value.is_string()) throw BadPlan{std::string("\"") + name + "\" is not a text"};
    return value.get<std::string>();
}

// The value is read as a 64-bit number, so out-of-range input is reported before it is narrowed to
// int. Both bounds are inclusive.
int whole_member(const json& object, const char* name, int low, int high) {
    const json& value = member(object, name);
    if (!value.is_number_integer()) throw BadPlan{std::string("\"") + name + "\" is not a whole number"};
    const auto number = value.get<std::int64_t>();
    if (number < low || number > high)
        throw BadPlan{std::string("\"") + name + "\" is " + std::to_string(number) + ", not between " +
                      std::to_string(low) + " and " + std::to_string(high)};
    return int(number);
}

// Only the leading slash is checked; the path is neither normalised nor looked up.
std::string absolute_member(const json& object, const char* name) {
    std::string path = text_member(object, name);
    if (path.empty() || path.front() != '/') throw BadPlan{std::string("\"") + name + "\" is not an absolute path"};
    return path;
}

}  // namespace

std::string region_text(const Region& region) {
    return std::to_string(region.x0) + "," + std::to_string(region.y0) + "," + std::to_string(region.x1) + "," +
           std::to_string(region.y1);
}

// Shares height rows among count strips, the first height % count of them one row taller. For
// example, height 10 and count 3 give rows 4, 3 and 3, that is y 0–4, 4–7 and 7–10. A count above
// height drops to height so no strip is empty. Any size or count below 1 gives no strips.
std::vector<Region> split_into_strips(int width, int height, int count) {
    std::vector<Region> strips;
    if (width < 1 || height < 1 || count < 1) return strips;
    if (count > height) count = height;
    const int base = height / count, taller = height % count;
    int y = 0;
    for (int i = 0; i < count; ++i) {
        const int rows = base + (i < taller ? 1 : 0);
        strips.push_back({0, y, width, y + rows});
        y += rows;
    }
    return strips;
}

// Cuts row by row from the top left, clipping the squares at the right and bottom edges. For
// example, width 5, height 3 and side 2 give six regions, the last one (4, 2, 5, 3).
std::vector<Region> split_into_squares(int width, int height, int side) {
    std::vector<Region> squares;
    if (width < 1 || height < 1 || side < 1) return squares;
    for (int y = 0; y < height; y += side)
        for (int x = 0; x < width; x += side)
            squares.push_back({x, y, std::min(width, x + side), std::min(height, y + side)});
    return squares;
}

// Tasks come in scene-major order: every region of scene 0 before any region of scene 1.
std::vector<Task> JobPlan::tasks() const {
    std::vector<Task> all;
    for (std::size_t s = 0; s < scenes.size(); ++s)
        for (std::size_t r = 0; r < scenes[s].regions.size(); ++r) all.push_back({int(s), int(r)});
    return all;
}

std::string plan_text(const JobPlan& plan) {
    json scenes = json::array();
    for (const ScenePlan& scene : plan.scenes) {
        json regions = json::array();
        for (const Region& r : scene.regions) regions.push_back({r.x0, r.y0, r.x1, r.y1});
        scenes.push_back({{"scene", scene.scene},
                          {"output", scene.output},
                          {"width", scene.width},
                          {"height", scene.height},
                          {"regions", regions}});
    }
    const json out = {{"format", kPlanFormat},
                      {"version", kPlanVersion},
                      {"farm", plan.farm},
                      {"renderer", plan.renderer},
                      {"working", plan.working},
                      {"camera", plan.camera},
                      {"antialias", plan.antialias},
                      {"no_antialias", plan.no_antialias},
                      {"aa_depth", plan.aa_depth},
                      {"aa_threshold", plan.aa_threshold},
                      {"threads_per_task", plan.threads_per_task},
                      {"partition", plan.partition},
                      {"scenes", scenes}};
    return out.dump(1, '\t') + "\n";
}

// The plan is built in a separate JobPlan and moved into plan only when every check passes. On
// failure plan is left untouched and error holds the reason.
bool read_plan(const std::string& text, JobPlan& plan, std::string& error) {
    try {
        const json in = json::parse(text, nullptr, true);
        // A missing or different format string is rejected before any other field is looked at.
        if (!in.is_object() || !in.contains("format") || in["format"] != kPlanFormat)
            throw BadPlan{"it is not a farm job"};
        // Any whole number is first accepted as a version, so a wrong version gets its own message
        // rather than a range error.
        if (whole_member(in, "version", 0, std::numeric_limits<int>::max()) != kPlanVersion)
            throw BadPlan{"its version is not " + std::to_string(kPlanVersion)};
        JobPlan read;
        read.farm = absolute_member(in, "farm");
        read.renderer = absolute_member(in, "renderer");
        read.working = absolute_member(in, "working");
        read.camera = text_member(in, "camera");
        const json& antialias = member(in, "antialias");
        if (!antialias.is_boolean()) throw BadPlan{"\"antialias\" is not true or false"};
        read.antialias = antialias.get<bool>();
        // Plans written before the option existed have no entry: the scene's own settings.
        if (in.contains("no_antialias")) {
            const json& no_antialias = in["no_antialias"];
            if (!no_antialias.is_boolean()) throw BadPlan{"\"no_antialias\" is not true or false"};
            read.no_antialias = no_antialias.get<bool>();
        }
        // Both flags may be false, which leaves antialiasing to the scene, but they may not both
        // be true.
        if (read.antialias && read.no_antialias) throw BadPlan{"it asks for antialiasing both on and off"};
        // Depth 0 is allowed, and renderer_arguments then leaves --aa-depth out.
        read.aa_depth = whole_member(in, "aa_depth", 0, 9);
        read.aa_threshold = text_member(in, "aa_threshold");
        read.threads_per_task = whole_member(in, "threads_per_task", 1, 4096);
        read.partition = text_member(in, "partition");
        const json& scenes = member(in, "scenes");
        if (!scenes.is_array() || scenes.empty()) throw BadPlan{"\"scenes\" is not a list of scenes"};
        for (const json& entry : scenes) {
            ScenePlan scene;
            scene.scene = absolute_member(entry, "scene");
            scene.output = absolute_member(entry, "output");
            scene.width = whole_member(entry, "width", 1, kLargestSide);
            scene.height = whole_member(entry, "height", 1, kLargestSide);
            const json& regions = member(entry, "regions");
            if (!regions.is_array() || regions.empty()) throw BadPlan{"\"regions\" is not a list of regions"};
            for (const json& r : regions) {
                // A region is exactly four whole numbers, x0, y0, x1, y1, in the order plan_text
                // writes them.
                if (!r.is_array() || r.size() != 4) throw BadPlan{"a region is not four numbers"};
                for (const json& v : r)
                    if (!v.is_number_integer()) throw BadPlan{"a region is not four whole numbers"};
                const Region region{r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()};
                // The region must lie within the picture and must not be empty. x1 and y1 are end
                // bounds, so they may equal width and height.
                if (region.x0 < 0 || region.y0 < 0 || region.x1 > scene.width || region.y1 > scene.height ||
                    region.width() < 1 || region.height() < 1)
                    throw BadPlan{"region " + region_text(region) + " is not inside the " + std::to_string(scene.width) +
                                  " x " + std::to_string(scene.height) + " picture"};
                scene.regions.push_back(region);
            }
            read.scenes.push_back(std::move(scene));
        }
        plan = std::move(read);
        return true;
    } catch (const json::exception& e) {
        error = std::string("the job plan is damaged: ") + e.what();
    } catch (const BadPlan& bad) {
        error = "the job plan is damaged: " + bad.what;
    }
    return false;
}

// Out-of-range task indices throw from at(). Options come first, and the scene path follows "--"
// so the renderer reads it as a file. A zero depth, or an empty threshold or camera, leaves that
// option out.
std::vector<std::string> renderer_arguments(const JobPlan& plan, const Task& task, const std::string& tile) {
    const ScenePlan& scene = plan.scenes.at(std::size_t(task.scene));
    std::vector<std::string> arguments = {"-o",       tile,
                                          "-w",       std::to_string(scene.width),
                                          "-h",       std::to_string(scene.height),
                                          "--region", region_text(scene.regions.at(std::size_t(task.region))),
                                          "--threads", std::to_string(plan.threads_per_task)};
    if (plan.antialias) arguments.push_back("--antialias");
    if (plan.no_antialias) arguments.push_back("--no-antialias");
    if (plan.aa_depth > 0) {
        arguments.push_back("--aa-depth");
        arguments.push_back(std::to_string(plan.aa_depth));
    }
    if (!plan.aa_threshold.empty()) {
        arguments.push_back("--aa-threshold");
        arguments.push_back(plan.aa_threshold);
    }
    if (!plan.camera.empty()) {
        arguments.push_back("--camera");
        arguments.push_back(plan.camera);
    }
    arguments.push_back("--");
    arguments.push_back(scene.scene);
    return arguments;
}

std::string jobs_text(const SubmittedJobs& jobs) {
    return json{{"array", jobs.array}, {"merge", jobs.merge}}.dump() + "\n";
}

// Both ids must be non-empty strings of digits, and jobs is replaced only when both are.
bool read_jobs(const std::string& text, SubmittedJobs& jobs, std::string& error) {
    try {
        const json in = json::parse(text);
        const auto id = [&](const char* name) {
            const std::string value = text_member(in, name);
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                throw BadPlan{std::string("\"") + name + "\" is not a job id"};
            return value;
        };
        SubmittedJobs read{id("array"), id("merge")};
        jobs = read;
        return true;
    } catch (const json::exception& e) {
        error = std::string("the job ids are damaged: ") + e.what();
    } catch (const BadPlan& bad) {
        error = "the job ids are damaged: " + bad.what;
    }
    return false;
}

// umask can only be read by setting it, so it is set to 0 and at once restored to the value that
// call returned.
unsigned current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool read_file(const fs::path& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read '" + path.string() + "': " + std::strerror(errno);
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A failed open was reported above; bad() here catches a read error partway through the file.
    if (in.bad()) {
        error = "cannot read '" + path.string() + "'";
        return false;
    }
    return true;
}

// The temporary file gets a unique name beside the target, so the final rename stays in one
// directory. The rename then replaces the target whole.
bool write_file_atomically(const fs::path& path, const std::string& text, std::string& error) {
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write '" + path.string() + "': " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    // A write may store only part of the text or be interrupted, so the loop repeats until
    // everything is written or an error stops it.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += std::size_t(n);
    }
    // fsync makes the contents reach the disk before the new name can point at them.
    const bool whole = written == text.size() && ::fsync(fd) == 0;
    // errno is saved before fchmod and close can change it, so a write or fsync failure reports
    // its own cause.
    const int saved = errno;
    // mkstemp makes the file private; these files are read by whoever looks at the job.
    ::fchmod(fd, 0666 & ~current_umask());
    ::close(fd);
    // On any failure the temporary file is removed and the target is left as it was.
    if (!whole || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write '" + path.string() + "': " + std::strerror(whole ? errno : saved);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace farm
