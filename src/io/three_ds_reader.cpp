#include "io/three_ds_reader.h"

#include <fcntl.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace io {

namespace {

// lib3ds 1.x keeps a chunk nesting string in a fixed static buffer and does not unwind it when
// a load fails, so every refused file leaves it longer; after a hundred or so the library
// aborts the process, and damaged files can take it down sooner. The library therefore only
// ever reads a file in a child process, which hands the cameras back through a pipe.

constexpr std::uint16_t kMainChunk = 0x4D4D;
constexpr auto kLoadTimeout = std::chrono::seconds(20);

// One camera as it crosses the pipe.
struct CameraRecord {
    char name[64];
    float position[3];
    float target[3];
    float fov, near_range, far_range;
};

// The file starts with the main chunk of a 3D Studio file; anything else is never handed to
// the library at all.
bool starts_like_3ds(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    unsigned char head[6];
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head) return false;
    return (head[0] | (head[1] << 8)) == kMainChunk;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

// In the child: load, evaluate at frame 0 unless the frame count is below it, send the camera
// list; the exit status says whether the file loaded.
[[noreturn]] void load_in_child(const std::string& path, int fd) {
    Lib3dsFile* file = lib3ds_file_load(path.c_str());
    if (file == nullptr) ::_exit(1);
    constexpr float kFrame = 0.0f;
    if (!(file->frames < kFrame)) lib3ds_file_eval(file, kFrame);
    std::uint32_t count = 0;
    for (const Lib3dsCamera* c = file->cameras; c != nullptr; c = c->next) ++count;
    bool sent = write_all(fd, &count, sizeof count);
    for (const Lib3dsCamera* c = file->cameras; sent && c != nullptr; c = c->next) {
        CameraRecord record{};
        std::memcpy(record.name, c->name, sizeof record.name);
        for (int i = 0; i < 3; ++i) {
            record.position[i] = c->position[i];
            record.target[i] = c->target[i];
        }
        record.fov = c->fov;
        record.near_range = c->near_range;
        record.far_range = c->far_range;
        sent = write_all(fd, &record, sizeof record);
    }
    lib3ds_file_free(file);
    ::_exit(sent ? 0 : 2);
}

// Reads what the child sends until it closes its end or the time is up.
bool read_from_child(int fd, std::string& received) {
    const auto deadline = std::chrono::steady_clock::now() + kLoadTimeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        received.append(buffer, std::size_t(got));
    }
}

std::optional<std::vector<Camera3ds>> decode(const std::string& received) {
    std::uint32_t count = 0;
    if (received.size() < sizeof count) return std::nullopt;
    std::memcpy(&count, received.data(), sizeof count);
    if (received.size() != sizeof count + std::size_t(count) * sizeof(CameraRecord))
        return std::nullopt;
    std::vector<Camera3ds> cameras(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        CameraRecord r;
        std::memcpy(&r, received.data() + sizeof count + i * sizeof r, sizeof r);
        Camera3ds& c = cameras[i];
        c.name.assign(r.name, strnlen(r.name, sizeof r.name));
        c.position = {r.position[0], r.position[1], r.position[2]};
        c.target = {r.target[0], r.target[1], r.target[2]};
        c.field_of_view = r.fov;
        c.near_range = r.near_range;
        c.far_range = r.far_range;
    }
    return cameras;
}

}  // namespace

std::optional<std::vector<Camera3ds>> read_3ds_cameras(const std::string& path) {
    if (!starts_like_3ds(path)) return std::nullopt;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::fflush(nullptr);  // nothing buffered is written twice by the child
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(fds[0]);
        load_in_child(path, fds[1]);
    }
    ::close(fds[1]);
    std::string received;
    const bool complete = read_from_child(fds[0], received);
    ::close(fds[0]);
    if (!complete) ::kill(child, SIGKILL);  // a load that hangs is given up
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return decode(received);
}

}  // namespace io
