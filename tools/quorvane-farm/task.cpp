#include "task.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>

namespace farm {

namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_signal = 0;

// Slurm cancels a task by signalling every process of it, so the renderer has its own signal
// already; passing it on covers a signal sent to this process alone.
void on_signal(int signal) {
    g_signal = signal;
    if (g_child > 0) ::kill(pid_t(g_child), signal);
}

void catch_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) ::sigaction(signal, &action, nullptr);
}

// Runs the renderer with its output in the log; the exit status, or 128 + signal.
int run_renderer(const std::string& program, const std::vector<std::string>& arguments, const fs::path& log,
                 std::string& error) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        error = "cannot write '" + log.string() + "': " + std::strerror(errno);
        return -1;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        const std::string why = "quorvane-render: cannot run '" + program + "': " + std::strerror(errno) + "\n";
        (void)!::write(STDERR_FILENO, why.data(), why.size());
        ::_exit(127);
    }
    ::close(out);
    if (child < 0) {
        error = std::string("cannot start the renderer: ") + std::strerror(errno);
        return -1;
    }
    g_child = child;
    if (g_signal != 0) ::kill(child, g_signal);  // a signal that came before the renderer did
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    g_child = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool write_result(const fs::path& path, const nlohmann::json& record, std::string& error) {
    return write_file_atomically(path, record.dump() + "\n", error);
}

// Printable text of a line, without the tracer's form feeds and the spaces around it.
std::string clean_line(const std::string& line) {
    std::string clean;
    for (char c : line)
        if (static_cast<unsigned char>(c) >= ' ' || c == '\t') clean += c;
    const auto start = clean.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    return clean.substr(start, clean.find_last_not_of(" \t") - start + 1);
}

// The last thing the renderer said, for a failure that printed no error line (a command line
// it refused, say); its pointer to --help is no help here.
std::string last_line(const std::string& output) {
    std::istringstream lines(output);
    std::string line, last;
    while (std::getline(lines, line)) {
        const std::string clean = clean_line(line);
        if (!clean.empty() && clean.rfind("Run with --help", 0) != 0) last = clean;
    }
    return last;
}

}  // namespace

std::string failure_message(const std::string& output) {
    std::istringstream lines(output);
    std::string line, message;
    while (std::getline(lines, line)) {
        const std::string clean = clean_line(line);
        if (clean.empty()) continue;
        const bool tracer_error = clean.find("Error: ") != std::string::npos && clean.rfind("Possible ", 0) != 0;
        const bool renderer_complaint = clean.rfind("quorvane-render: ", 0) == 0;
        if (!tracer_error && !renderer_complaint) continue;
        if (!message.empty()) message += "; ";
        message += clean;
    }
    return message;
}

int run_task(const JobFolder& folder, int task) {
    catch_signals();
    std::string error, text;
    JobPlan plan;
    if (!read_file(folder.plan(), text, error) || !read_plan(text, plan, error)) {
        std::fprintf(stderr, "quorvane-farm: %s\n", error.c_str());
        return 2;
    }
    const std::vector<Task> tasks = plan.tasks();
    if (task < 0 || std::size_t(task) >= tasks.size()) {
        std::fprintf(stderr, "quorvane-farm: the job has no task %d (it has %zu)\n", task, tasks.size());
        return 2;
    }
    const ScenePlan& scene = plan.scenes[std::size_t(tasks[std::size_t(task)].scene)];
    const Region& region = scene.regions[std::size_t(tasks[std::size_t(task)].region)];
    nlohmann::json record = {{"task", task}, {"scene", scene.scene}, {"region", region_text(region)}};

    std::error_code ignored;
    fs::remove(folder.done(task), ignored);
    fs::remove(folder.failed(task), ignored);
    const auto fail = [&](const std::string& message, int status) {
        record["message"] = message;
        record["status"] = status;
        std::string write_error;
        if (!write_result(folder.failed(task), record, write_error))
            std::fprintf(stderr, "quorvane-farm: %s\n", write_error.c_str());
        std::fprintf(stderr, "quorvane-farm: task %d failed: %s, region %s: %s\n", task, scene.scene.c_str(),
                     region_text(region).c_str(), message.c_str());
        return status == 0 ? 1 : status;
    };

    // A folder of this run's own: a task Slurm runs again never meets the leftovers of another.
    fs::create_directories(folder.work(), ignored);
    std::string work = (folder.work() / ("task-" + std::to_string(task) + "-XXXXXX")).string();
    if (::mkdtemp(work.data()) == nullptr)
        return fail("cannot make a work folder in '" + folder.work().string() + "': " + std::strerror(errno), 1);
    // Every path of the job is absolute; only what the scene itself names relatively depends on this.
    if (::chdir(plan.working.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        fs::remove_all(work, ignored);
        return fail("cannot enter the folder the job was submitted from, '" + plan.working + "': " + why, 1);
    }
    const fs::path tile = fs::path(work) / "tile.png";
    const int status = run_renderer(plan.renderer, renderer_arguments(plan, tasks[std::size_t(task)], tile.string()),
                                    folder.task_log(task), error);
    int result = 0;
    if (g_signal != 0) {
        // Cancelled: nothing is recorded, so the task counts as Slurm says it ended.
        result = 128 + g_signal;
    } else if (status < 0) {
        result = fail(error, 1);
    } else if (status != 0) {
        std::string output;
        std::string log_error;
        read_file(folder.task_log(task), output, log_error);
        std::string message = failure_message(output);
        if (message.empty()) {
            message = status > 128 ? "quorvane-render was ended by signal " + std::to_string(status - 128)
                                   : "quorvane-render ended with status " + std::to_string(status);
            const std::string said = last_line(output);
            if (!said.empty()) message += ": " + said;
        }
        result = fail(message, status);
    } else if (!fs::exists(tile, ignored)) {
        result = fail("quorvane-render finished but wrote no picture", 1);
    } else {
        fs::create_directories(folder.tiles(), ignored);
        std::error_code moved;
        fs::rename(tile, folder.tile(task), moved);
        if (moved) {
            result = fail("cannot move the tile to '" + folder.tile(task).string() + "': " + moved.message(), 1);
        } else if (!write_result(folder.done(task), record, error)) {
            std::fprintf(stderr, "quorvane-farm: %s\n", error.c_str());
            result = 1;
        }
    }
    fs::remove_all(work, ignored);
    return result;
}

}  // namespace farm
