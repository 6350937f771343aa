#pragma once
// Shared helpers of the tracer tests: message capture, a scratch working directory, and a
// host that renders a small scene made in code.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

#include "tracer/core/messages.h"
#include "tracer/materials/texture.h"
#include "tracer/math/colour.h"
#include "tracer/objects/object.h"
#include "tracer/render/render_host.h"

namespace tracer_test {

// Records every text the tracer's streams write, by kind, while alive.
class MessageRecorder {
public:
    MessageRecorder() { tracer::set_message_output(&MessageRecorder::record, this); }
    ~MessageRecorder() { tracer::set_message_output(nullptr, nullptr); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::string all() const {
        std::string out;
        for (const auto& [kind, text] : entries) out += text;
        return out;
    }
    std::string of_kind(int kind) const {
        std::string out;
        for (const auto& [k, text] : entries)
            if (k == kind) out += text;
        return out;
    }
    bool contains(const std::string& text) const { return all().find(text) != std::string::npos; }
    int count(const std::string& text) const {
        const std::string s = all();
        int n = 0;
        for (auto pos = s.find(text); pos != std::string::npos; pos = s.find(text, pos + 1)) ++n;
        return n;
    }

    std::vector<std::pair<int, std::string>> entries;

private:
    static void record(int kind, const char* text, void* self) {
        static_cast<MessageRecorder*>(self)->entries.emplace_back(kind, text);
    }
};

// Runs the test in a fresh directory, since every render writes ".bmp" in the working one.
class ScratchDirectory {
public:
    ScratchDirectory() {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/quorvane-test-XXXXXX";
        path_ = mkdtemp(pattern);
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path output_file() const { return path_ / ".bmp"; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

struct PlottedPixel {
    int x, y, red, green, blue, alpha;
};

// A host whose scene is made by a test function; records what the tracer hands back.
struct TestHost : tracer::RenderHost {
    int width = 8;
    int height = 6;
    std::function<void()> options;  // extra option settings after the size
    std::function<void()> scene;    // fills g_scene (a camera is made before it runs)
    std::function<void(const PlottedPixel&)> on_plot;
    std::vector<PlottedPixel> plotted;
    std::vector<std::string> statuses;
    int aborts = 0;
    int display_closes = 0;

    TestHost();
};

// A scene object that no ray ever hits but that records every ray asked to meet it; casts no
// shadow. add_ray_probe links one into the scene.
// The count is atomic and the direction kept under a lock, since workers trace at once.
struct RayProbe : tracer::SceneObject {
    static constexpr int kKept = 16;
    tracer::Vector3 last_direction;
    std::atomic<long> rays{0};
    tracer::Vector3 directions[kKept];  // the first kKept rays, in the order they came
    tracer::Vector3 origins[kKept];
    std::mutex mutex;
};
RayProbe* add_ray_probe();

// A plain texture with a solid pigment colour and the default finish.
tracer::Texture* plain_texture(const tracer::Colour& colour);
// An opaque colour (filter and transmit 0).
inline tracer::Colour rgb(double r, double g, double b) { return {float(r), float(g), float(b), 0.0f, 0.0f}; }

// A sphere whose texture shows its pigment colour exactly under the scene's default white
// ambient light (ambient 1, no diffuse), post-processed and linked into the scene.
tracer::SceneObject* add_glowing_sphere(const tracer::Vector3& centre, double radius, const tracer::Colour& colour);

// Camera at the origin looking down +z with the default image plane.
void make_default_camera();

// Runs a 1 × 1 render without output file whose scene is made by scene(), and calls body once
// inside it (at the first plotted pixel), with every render structure in place. Adds a test
// failure when the render did not reach the body or ended in an abort.
void within_render(const std::function<void()>& scene, const std::function<void()>& body);

// Traces one ray from the origin along direction, as a primary ray.
tracer::Colour trace_from_origin(const tracer::Vector3& direction, double* depth = nullptr);

// Reads a whole file.
std::vector<unsigned char> read_file(const std::filesystem::path& path);

}  // namespace tracer_test
