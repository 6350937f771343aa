// Running the farm and the renderer as separate programs, and scratch folders, for the farm suites.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace farm_test {

namespace fs = std::filesystem;

// Each object makes a new folder with mkdtemp, named /tmp/quorvane-KIND-test- plus six characters
// that mkdtemp picks, and deletes the whole tree when the object goes out of scope, so every file
// a test writes inside it goes with the test.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* kind = "farm") {
        // mkdtemp writes the chosen characters over the trailing XXXXXX of the buffer it is given,
        // which is why the pattern is a mutable std::string passed through data().
        std::string pattern = std::string("/tmp/quorvane-") + kind + "-test-XXXXXX";
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        // The error_code overload of remove_all reports failure instead of throwing, so the
        // destructor never throws, even when the folder is already partly gone.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// status stays -1 whenever run_program returns early because pipe, fork or waitpid did not
// succeed.
struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string output;
};

// Runs the program in the folder with the arguments (no shell); standard output and error are
// gathered together.
inline ProgramRun run_program(const fs::path& folder, const std::vector<std::string>& arguments) {
    ProgramRun run;
    int ends[2];
    // Without a pipe nothing is started: the run keeps status -1 and empty output.
    if (::pipe(ends) != 0) return run;
    const pid_t child = ::fork();
    // In the child, the pipe's write end becomes both standard output and standard error, so the
    // two streams arrive interleaved in the order they were written. A failed chdir exits with
    // 127, the same status as a failed exec.
    if (child == 0) {
        ::close(ends[0]);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        // execvp needs non-const char pointers, so the arguments are copied into writable strings.
        // The array ends with nullptr, and argv[0] is both the program looked up on PATH and the
        // first argument it receives.
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    char buffer[4096];
    // The read loop ends at end of file. That comes only after every copy of the write end is
    // closed, which is why the parent closes its own copy before reading. A read interrupted by a
    // signal is retried.
    for (;;) {
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(buffer, std::size_t(n));
    }
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
    // A child killed by a signal is reported as 128 plus the signal number; for example SIGTERM,
    // which is 15, gives 143.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// A file that cannot be opened reads as an empty string.
inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream truncates any existing file and is closed at the end of the statement.
inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file below the folder, as paths relative to it, sorted.
inline std::vector<std::string> files_below(const fs::path& folder) {
    // Errors are ignored, so a missing folder gives an empty list. Sorting makes the result
    // independent of the order the directory happens to list its entries in.
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) names.push_back(fs::relative(it->path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace farm_test
