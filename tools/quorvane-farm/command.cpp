/*
 * Runs a program directly through fork and execvp, with its standard output and standard error
 * both sent into one pipe. The parent reads that pipe to the end, then waits for the child and
 * turns its wait status into a CommandResult.
 */
#include "command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace farm {

CommandResult run_command(const std::vector<std::string>& arguments) {
    CommandResult result;
    if (arguments.empty()) return result;
    int pipe_ends[2];
    // Close-on-exec keeps the pipe's own ends out of the program, while the dup2 copies made in
    // the child stay open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        result.output = std::string("cannot run ") + arguments[0] + ": " + std::strerror(errno);
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::dup2(pipe_ends[1], STDERR_FILENO);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
        ::execvp(argv[0], argv.data());
        const std::string why = std::string("cannot run ") + arguments[0] + ": " + std::strerror(errno) + "\n";
        (void)!::write(STDERR_FILENO, why.data(), why.size());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    if (child < 0) {
        result.output = std::string("cannot run ") + arguments[0] + ": " + std::strerror(errno);
        ::close(pipe_ends[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, std::size_t(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The child exits with 127 when execvp fails, so a program that itself exits with 127 also
    // reads as not started.
    result.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace farm
