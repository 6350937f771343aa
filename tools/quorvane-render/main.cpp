// quorvane-render: renders a scene without the modeller window and writes a BMP file.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_scenes.h"
#include "demo_scene.h"
#include "tracer/core/messages.h"
#include "tracer/output/bmp_writer.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_host.h"

namespace {

struct Settings {
    int width = 320;
    int height = 240;
    std::string output = "demo.bmp";
    bool antialias = false;
    std::string bench_scene;  // empty: the demonstration scene
    int threads = 0;          // 0: every core
};

Settings g_settings;
bool g_aborted = false;

// On a terminal a status line is rewritten in place with carriage returns. A log has no such
// thing, so there every status line becomes one physical line: text is gathered until a
// carriage return or newline ends it, and written without the spaces that blanked the rest of
// the terminal line.
class LogLines {
public:
    void add(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c == '\r') {
                if (!pending_.empty()) end_line();
            } else if (*c == '\n') {
                end_line();
            } else {
                pending_ += *c;
            }
        }
    }
    // Writes what is left of an unfinished line.
    void finish() {
        if (!pending_.empty()) end_line();
    }

private:
    void end_line() {
        const std::size_t end = pending_.find_last_not_of(' ');
        pending_.erase(end == std::string::npos ? 0 : end + 1);
        pending_ += '\n';
        std::fputs(pending_.c_str(), stdout);
        std::fflush(stdout);
        pending_.clear();
    }

    std::string pending_;
};

LogLines g_log;
bool g_to_log = false;

void write_log(int, const char* text, void*) { g_log.add(text); }

void write_text(const char* text) {
    if (g_to_log) {
        g_log.add(text);
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: quorvane-render (--demo | --bench-scene NAME) [-o FILE] [-w WIDTH] [-h HEIGHT]\n"
                 "                       [--antialias]\n"
                 "  --demo      render the built-in demonstration scene\n"
                 "  --bench-scene NAME\n"
                 "              render a fixed benchmark scene: spheres, spheres10k or torus\n"
                 "              (640 x 480 unless -w, -h say otherwise)\n"
                 "  -o FILE     write the picture to FILE (default demo.bmp)\n"
                 "  -w, -h      image size in pixels (default 320 x 240)\n"
                 "  --antialias supersample pixels that differ from their neighbours\n"
                 "  --threads N render with N threads (default: every core)\n");
}

bool parse_size(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 16384) return false;
    out = int(value);
    return true;
}

void setup_options(tracer::RenderHost*) {
    tracer::g_scene.width = g_settings.width;
    tracer::g_scene.height = g_settings.height;
    tracer::g_options.antialias = g_settings.antialias;
    if (g_settings.threads > 0) tracer::g_options.threads = g_settings.threads;
}

void build_scene(tracer::RenderHost*) {
    if (g_settings.bench_scene.empty())
        demo::build_demo_scene();
    else
        bench_scenes::build_bench_scene(g_settings.bench_scene);
}

// Follows the elapsed time the tracer prints at the start of each line.
void progress(tracer::RenderHost*, const char* text, int, int) { write_text(text); }

void on_abort(tracer::RenderHost*) { g_aborted = true; }

}  // namespace

int main(int argc, char** argv) {
    bool demo = false;
    bool width_given = false, height_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") {
            demo = true;
        } else if (arg == "--bench-scene" && i + 1 < argc) {
            g_settings.bench_scene = argv[++i];
            if (!bench_scenes::is_bench_scene(g_settings.bench_scene)) {
                std::fprintf(stderr, "quorvane-render: unknown benchmark scene '%s'\n", argv[i]);
                return 2;
            }
            demo = true;
        } else if (arg == "-o" && i + 1 < argc) {
            g_settings.output = argv[++i];
        } else if ((arg == "-w" || arg == "-h") && i + 1 < argc) {
            int& target = arg == "-w" ? g_settings.width : g_settings.height;
            (arg == "-w" ? width_given : height_given) = true;
            if (!parse_size(argv[++i], target)) {
                std::fprintf(stderr, "quorvane-render: bad image size '%s'\n", argv[i]);
                return 2;
            }
        } else if (arg == "--threads" && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < 1 || value > tracer::kMaxRenderThreads) {
                std::fprintf(stderr, "quorvane-render: bad thread count '%s' (1 to %d)\n", argv[i],
                             tracer::kMaxRenderThreads);
                return 2;
            }
            g_settings.threads = int(value);
        } else if (arg == "--antialias") {
            g_settings.antialias = true;
        } else if (arg == "--help") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quorvane-render: unknown argument '%s'\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (!demo) {
        usage(stderr);
        return 2;
    }
    if (!g_settings.bench_scene.empty()) {
        const bench_scenes::SceneSize size = bench_scenes::bench_scene_size(g_settings.bench_scene);
        if (!width_given) g_settings.width = size.width;
        if (!height_given) g_settings.height = size.height;
    }

    const int threads = g_settings.threads > 0 ? g_settings.threads : tracer::available_cores();
    std::printf("Rendering with %d thread%s\n", threads, threads == 1 ? "" : "s");

    g_to_log = isatty(fileno(stdout)) == 0;
    if (g_to_log) tracer::set_message_output(write_log, nullptr);

    tracer::RenderHost host;
    host.setup_options = setup_options;
    host.build_scene = build_scene;
    host.progress_text = progress;
    host.on_abort = on_abort;
    host.run_render();
    if (g_to_log)
        g_log.finish();
    else
        std::printf("\n");
    if (g_aborted) {
        std::fprintf(stderr, "quorvane-render: the render did not finish\n");
        return 1;
    }

    // The tracer always writes ".bmp" in the working directory; move it where asked.
    const std::string written = tracer::build_output_name().path;
    std::error_code error;
    std::filesystem::rename(written, g_settings.output, error);
    if (error) {
        std::filesystem::copy_file(written, g_settings.output,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (!error) std::filesystem::remove(written, error);
    }
    if (error) {
        std::fprintf(stderr, "quorvane-render: cannot write '%s': %s\n", g_settings.output.c_str(),
                     error.message().c_str());
        return 1;
    }
    std::printf("Wrote %s (%d x %d)\n", g_settings.output.c_str(), g_settings.width, g_settings.height);
    const tracer::RayCounts rays = tracer::ray_counts();
    std::printf("Rays: %ld camera, %ld shadow, %ld reflected, %ld refracted\n", rays.camera, rays.shadow,
                rays.reflected, rays.refracted);
    return 0;
}
