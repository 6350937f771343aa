// quorvane-render: renders a scene without the modeller window and writes a BMP file.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "demo_scene.h"
#include "tracer/core/messages.h"
#include "tracer/output/bmp_writer.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"

namespace {

struct Settings {
    int width = 320;
    int height = 240;
    std::string output = "demo.bmp";
    bool antialias = false;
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
                 "usage: quorvane-render --demo [-o FILE] [-w WIDTH] [-h HEIGHT] [--antialias]\n"
                 "  --demo      render the built-in demonstration scene\n"
                 "  -o FILE     write the picture to FILE (default demo.bmp)\n"
                 "  -w, -h      image size in pixels (default 320 x 240)\n"
                 "  --antialias supersample pixels that differ from their neighbours\n");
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
}

void build_scene(tracer::RenderHost*) { demo::build_demo_scene(); }

// Follows the elapsed time the tracer prints at the start of each line.
void progress(tracer::RenderHost*, const char* text, int, int) { write_text(text); }

void on_abort(tracer::RenderHost*) { g_aborted = true; }

}  // namespace

int main(int argc, char** argv) {
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") {
            demo = true;
        } else if (arg == "-o" && i + 1 < argc) {
            g_settings.output = argv[++i];
        } else if ((arg == "-w" || arg == "-h") && i + 1 < argc) {
            int& target = arg == "-w" ? g_settings.width : g_settings.height;
            if (!parse_size(argv[++i], target)) {
                std::fprintf(stderr, "quorvane-render: bad image size '%s'\n", argv[i]);
                return 2;
            }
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
    return 0;
}
