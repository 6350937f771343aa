// quorvane-render: renders a scene without the modeller window and writes a PNG or BMP file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench_scenes.h"
#include "caustics_scene.h"
#include "demo_scene.h"
#include "framework/messages.h"
#include "engine/scene/entity.h"
#include "materials/colour_panel.h"
#include "materials/material_tree.h"
#include "materials/texture_tree_parser.h"
#include "scene/conversion/converted_materials.h"
#include "scene/conversion/scene_builder.h"
#include "scene/document.h"
#include "scene/headless_windows.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"
#include "scene/items/light_items.h"
#include "scene/object_tree.h"
#include "scene/scene_file.h"
#include "tracer/core/messages.h"
#include "tracer/output/bmp_writer.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_host.h"

namespace {

struct Settings {
    int width = 320;
    int height = 240;
    std::string output;
    std::string temporary;
    bool antialias = false;
    std::string bench_scene;  // empty: the demonstration scene
    std::string demo;         // which demonstration scene: empty (the basic one), "basic", "atmosphere" or "caustics"
    int threads = 0;          // 0: every core
    std::vector<int> region;  // empty: the whole frame; else x0, y0, x1, y1
    int aa_depth = 0;         // 0: as the scene says
    double aa_threshold = -1.0;  // negative: as the scene says
};

Settings g_settings;
bool g_aborted = false;

// Text that arrives in pieces, written as whole lines: a carriage return or a newline ends a
// line, and the spaces that blanked the rest of a terminal line are dropped.
class LogLines {
public:
    explicit LogLines(std::FILE* stream) : stream_(stream) {}
    void add(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c == '\r') {
                if (!pending_.empty()) end_line();
            } else if (*c == '\n') {
                end_line();
            } else if (static_cast<unsigned char>(*c) >= 0x20 || *c == '\t') {
                // Form feeds and the like mean nothing in a log.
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
        if (!pending_.empty()) {
            pending_ += '\n';
            std::fputs(pending_.c_str(), stream_);
            std::fflush(stream_);
        }
        pending_.clear();
    }

    std::FILE* stream_;
    std::string pending_;
};

std::string clock_text(double seconds) {
    const long s = std::lround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

std::string rate_text(double rays_per_second) {
    char text[32];
    if (rays_per_second >= 1e6)
        std::snprintf(text, sizeof text, "%.2f M", rays_per_second / 1e6);
    else if (rays_per_second >= 1e3)
        std::snprintf(text, sizeof text, "%.1f k", rays_per_second / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f", rays_per_second);
    return std::string(text) + " rays/s";
}

// How far the render is: on a terminal a bar rewritten in place, in a log one line each time
// another tenth of the rows is done; nothing at all when quiet.
class Progress {
public:
    enum class Mode { quiet, bar, log };
    Mode mode() const { return mode_; }
    void set_mode(Mode mode) { mode_ = mode; }

    void start() { start_ = std::chrono::steady_clock::now(); }

    // done of total rows are finished.
    void update(int done, int total) {
        if (mode_ == Mode::quiet || total <= 0) return;
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rays = elapsed > 0.0 ? double(tracer::rays_so_far()) / elapsed : 0.0;
        const int percent = int(100L * done / total);
        const std::string left = done > 0 ? clock_text(elapsed * (total - done) / done) : "-:--:--";
        if (mode_ == Mode::log) {
            if (percent / 10 <= logged_tenths_) return;
            logged_tenths_ = percent / 10;
            std::printf("Rendered %3d%% (%d of %d rows), %s, %s left\n", logged_tenths_ * 10, done, total,
                        rate_text(rays).c_str(), left.c_str());
            std::fflush(stdout);
            return;
        }
        // A terminal is redrawn at most ten times a second, and always at the end.
        if (drawn_ && done < total && now - last_draw_ < std::chrono::milliseconds(100)) return;
        last_draw_ = now;
        constexpr int kCells = 30;
        const int full = int(long(kCells) * done / total);
        std::string bar(std::size_t(full), '#');
        bar.append(std::size_t(kCells - full), '.');
        std::printf("\r[%s] %3d%%  %s  %s left  ", bar.c_str(), percent, rate_text(rays).c_str(), left.c_str());
        std::fflush(stdout);
        drawn_ = true;
    }

    // Moves past the bar before other text is written on the terminal.
    void break_line() {
        if (mode_ == Mode::bar && drawn_) {
            std::fputc('\n', stdout);
            drawn_ = false;
        }
    }

private:
    Mode mode_ = Mode::quiet;
    std::chrono::steady_clock::time_point start_, last_draw_;
    int logged_tenths_ = 0;
    bool drawn_ = false;
};

Progress g_progress;
LogLines g_out(stdout);
LogLines g_errors(stderr);

// The tracer's messages: fatal errors always go to the error output; its status lines are
// replaced by the progress report; the rest is shown unless quiet.
void write_message(int stream, const char* text, void*) {
    if (stream == tracer::kFatalStream) {
        g_progress.break_line();
        g_errors.add(text);
        return;
    }
    if (stream == tracer::kStatusStream || g_progress.mode() == Progress::Mode::quiet) return;
    g_progress.break_line();
    g_out.add(text);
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
    // The picture goes to a file of its own, never a shared name in the working directory.
    tracer::g_options.output_file_name = g_settings.temporary;
    if (g_settings.threads > 0) tracer::g_options.threads = g_settings.threads;
    if (g_settings.aa_depth > 0) tracer::g_options.antialias_depth = g_settings.aa_depth;
    if (g_settings.aa_threshold >= 0.0) tracer::g_options.antialias_threshold = g_settings.aa_threshold;
    if (g_settings.region.size() == 4) {
        tracer::g_options.use_region = true;
        tracer::g_options.region = {g_settings.region[0], g_settings.region[1], g_settings.region[2],
                                    g_settings.region[3]};
    }
}

void build_scene(tracer::RenderHost*) {
    if (g_settings.demo == "caustics")
        demo::build_caustics_scene();
    else if (g_settings.demo == "atmosphere")
        demo::build_atmosphere_demo_scene();
    else if (g_settings.bench_scene.empty())
        demo::build_demo_scene();
    else
        bench_scenes::build_bench_scene(g_settings.bench_scene);
}


scene::SceneDocument* g_document = nullptr;
scene::RenderSettings g_render;

// The scene's own render settings, with what the command line gave over them (already in
// g_render and g_settings).
void setup_scene_options(tracer::RenderHost* host) {
    scene::apply_render_settings(g_render);
    setup_options(host);
}

void build_document_scene(tracer::RenderHost* host) {
    scene::build_tracer_scene(*host, g_document->settings, g_render);
}

// A first scene for a new user, as a document: three coloured balls on the floor under a white
// light, with render settings for an antialiased 320 × 240 picture.
void build_demo_document(scene::SceneDocument& document, materials::MaterialTree& tree) {
    document.new_document();
    auto add_colour = [&](const std::string& name, int red, int green, int blue) {
        // A material: a standard texture (command 25680) with a pigment (25301) of one solid
        // colour (25310).
        materials::MaterialTreeItem* material = tree.add_material(materials::kMaterialNode, name);
        materials::MaterialTreeItem* texture = tree.run_add_command(material, 25680);
        materials::MaterialTreeItem* pigment = texture ? tree.run_add_command(texture, 25301) : nullptr;
        materials::MaterialTreeItem* solid = pigment ? tree.run_add_command(pigment, 25310) : nullptr;
        if (solid != nullptr)
            if (auto* colour = solid->node->panel<materials::CSelectColor>())
                colour->colour = materials::pack_rgb(red, green, blue);
    };
    struct Ball {
        const char* material;
        float x, y, z, size;
    };
    // Resting on the floor (z = 0): each centre is its radius above it.
    const Ball balls[] = {{"Blue", 0, 0, 1, 1}, {"Red", -2.4f, 1.6f, 1, 1}, {"Gold", 2.2f, -1.2f, 0.6f, 0.6f}};
    add_colour("Blue", 40, 90, 250);
    add_colour("Red", 230, 50, 40);
    add_colour("Gold", 240, 190, 60);
    for (const Ball& ball : balls) {
        scene::EngGenItem* item = document.create_item(scene::ItemType::sphere);
        item->material_name = ball.material;
        item->entity()->transforms().push(engine::KMatrix::translation(ball.x, ball.y, ball.z) *
                                          engine::KMatrix::scale(ball.size, ball.size, ball.size));
    }
    auto* light = dynamic_cast<scene::EngGenPointLight*>(document.create_item(scene::ItemType::point_light));
    if (light != nullptr) {
        light->light.colour = scene::pack_rgb(255, 255, 255);
        light->light.power = 1.5f;
        light->entity()->transforms().push(engine::KMatrix::translation(4, 4, 5));
    }
    scene::RenderSettings& render = document.render_settings;
    render.width = 320;
    render.height = 240;
    render.antialiasing = 1;
    render.antialias_depth = 3;
    render.antialias_threshold = 0.2f;
}

// Called as a row is begun (the rows before it are done), and as the photons of a light are
// shot: those counts are no rows, so they are told as they come, in a log only.
void progress(tracer::RenderHost*, const char* text, int done, int total) {
    if (std::strncmp(text, "Rendering line", 14) == 0) {
        g_progress.update(std::max(done - 1, 0), total);
    } else if (g_progress.mode() == Progress::Mode::log) {
        g_out.add(text);
        g_out.add("\n");
    }
}

void on_abort(tracer::RenderHost*) { g_aborted = true; }

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Renders a Quorvane scene file (or the built-in demonstration scene) to a PNG or BMP picture."};
    cli.set_version_flag("--version", "quorvane-render 1.0");
    std::string scene_path;
    std::string camera_name = "Prespective";
    bool demo = false;
    bool quiet = false;
    cli.add_option("SCENE", scene_path, "Scene file (.qvs) to render");
    cli.add_option("--demo", g_settings.demo,
                   "Render a built-in demonstration scene: the basic one, 'atmosphere' (fog, media, rainbow, sky) "
                   "or 'caustics' (glass and metal caustics)")
        ->expected(0, 1)
        ->check(CLI::IsMember({"basic", "atmosphere", "caustics"}));
    std::string save_demo;
    cli.add_option("--save-demo", save_demo,
                   "Write a first scene (three coloured balls under a light) as a scene file to open in the "
                   "modeller, and leave");
    cli.add_option("-o,--output", g_settings.output,
                   "Picture file to write: .png or .bmp (default: the scene's name with .bmp)");
    // -h is the height, as it has always been; --help alone asks for the usage.
    cli.set_help_flag("--help", "Show this help and leave");
    const auto size_check = CLI::Validator(
        [](std::string& text) {
            int value = 0;
            return parse_size(text.c_str(), value) ? std::string() : "bad image size '" + text + "'";
        },
        "1 to 16384");
    cli.add_option("-w,--width", g_settings.width, "Picture width in pixels")->check(size_check);
    cli.add_option("-h,--height", g_settings.height, "Picture height in pixels")->check(size_check);
    cli.add_option("--camera", camera_name, "Camera to render from (default: the perspective view)");
    bool no_antialias = false;
    CLI::Option* antialias_flag =
        cli.add_flag("--antialias", g_settings.antialias, "Supersample pixels that differ from their neighbours");
    cli.add_flag("--no-antialias", no_antialias, "One sample a pixel, whatever the scene's render settings say")
        ->excludes(antialias_flag);
    cli.add_option("--aa-depth", g_settings.aa_depth,
                   "Antialiasing depth: a pixel that differs from its neighbours is sampled on an N x N grid "
                   "(default: the scene's render settings; 3 for --demo)")
        ->check(CLI::Range(1, 9));
    cli.add_option("--aa-threshold", g_settings.aa_threshold,
                   "Colour difference from a neighbour at which a pixel is supersampled "
                   "(default: the scene's render settings; 0.3 for --demo)")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_flag("--quiet", quiet, "Write nothing but errors");
    const auto thread_check = CLI::Validator(
        [](std::string& text) {
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            const bool good = end != text.c_str() && *end == '\0' && value >= 1 && value <= tracer::kMaxRenderThreads;
            return good ? std::string()
                        : "bad thread count '" + text + "' (1 to " + std::to_string(tracer::kMaxRenderThreads) + ")";
        },
        "1 to the most render threads");
    cli.add_option("--threads", g_settings.threads, "Render threads (default: every core)")->check(thread_check);
    const auto bench_check = CLI::Validator(
        [](std::string& text) {
            return bench_scenes::is_bench_scene(text) ? std::string() : "unknown benchmark scene '" + text + "'";
        },
        "spheres, spheres10k or torus");
    cli.add_option("--bench-scene", g_settings.bench_scene,
                   "Render a fixed benchmark scene: spheres, spheres10k or torus (640 x 480 unless -w, -h say otherwise)")
        ->check(bench_check);
    cli.add_option("--region", g_settings.region,
                   "Render only the pixels X0 <= x < X1, Y0 <= y < Y1 of the frame (0,0 is the top left "
                   "corner; X1 and Y1 are not included), written as a picture of that size: "
                   "--region X0,Y0,X1,Y1 or --region X0 Y0 X1 Y1. Pictures of regions that tile a "
                   "frame put together equal the whole frame's picture.")
        ->expected(4)
        ->delimiter(',')
        ->type_name("X0,Y0,X1,Y1");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = cli.exit(error);
        return code == 0 ? 0 : 2;
    }
    demo = cli.count("--demo") > 0;
    if (!g_settings.bench_scene.empty()) {
        demo = true;
        const bench_scenes::SceneSize size = bench_scenes::bench_scene_size(g_settings.bench_scene);
        if (cli.count("--width") == 0) g_settings.width = size.width;
        if (cli.count("--height") == 0) g_settings.height = size.height;
    }
    if (!save_demo.empty()) {
        framework::set_message_handler([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
        scene::HeadlessWindows windows;
        scene::SceneDocument document(windows);
        materials::MaterialTree tree;
        build_demo_document(document, tree);
        if (!scene::save_scene_file(save_demo, document, tree)) return 1;
        if (!quiet) std::printf("Wrote %s\n", save_demo.c_str());
        return 0;
    }
    if (demo == !scene_path.empty()) {
        std::fprintf(stderr, "quorvane-render: give either a scene file or --demo\n%s", cli.help().c_str());
        return 2;
    }
    if (g_settings.output.empty()) {
        g_settings.output = demo ? "demo.bmp"
                                 : std::filesystem::path(scene_path).replace_extension(".bmp").filename().string();
    }
    const std::string extension = std::filesystem::path(g_settings.output).extension().string();
    if (extension != ".bmp" && extension != ".png") {
        std::fprintf(stderr, "quorvane-render: the picture is written as PNG or BMP: '%s' ends in neither .png nor .bmp\n",
                     g_settings.output.c_str());
        return 2;
    }
    framework::set_message_handler([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    scene::HeadlessWindows windows;
    scene::SceneDocument document(windows);
    materials::MaterialTree materials;
    scene::EngGenCamera* camera = nullptr;
    if (!demo) {
        if (!scene::open_scene_file(scene_path, document, materials)) return 2;
        camera = scene::find_render_camera(document.current_scene(), document.engine(), camera_name);
        if (camera == nullptr) {
            std::fprintf(stderr, "quorvane-render: the scene has no camera named '%s'\n", camera_name.c_str());
            return 2;
        }
        scene::prepare_scene_for_render(*document.current_scene());
        g_document = &document;
        // The file's render settings, unless the command line says otherwise.
        g_render = document.render_settings;
        if (cli.count("--width") != 0) g_render.width = g_settings.width;
        if (cli.count("--height") != 0) g_render.height = g_settings.height;
        if (g_settings.antialias) g_render.antialiasing = 1;
        if (no_antialias) g_render.antialiasing = 0;
        g_settings.width = g_render.width;
        g_settings.height = g_render.height;
        g_settings.antialias = g_render.antialiasing != 0;
    }
    if (!g_settings.region.empty()) {
        const std::vector<int>& r = g_settings.region;
        if (r[0] < 0 || r[1] < 0 || r[0] >= r[2] || r[1] >= r[3] || r[2] > g_settings.width ||
            r[3] > g_settings.height) {
            std::fprintf(stderr,
                         "quorvane-render: the region %d,%d,%d,%d is not inside the %d x %d picture "
                         "(0 <= X0 < X1 <= width, 0 <= Y0 < Y1 <= height)\n",
                         r[0], r[1], r[2], r[3], g_settings.width, g_settings.height);
            return 2;
        }
    }

    // A unique temporary file beside the output, renamed over it at the end: two renders in one
    // directory never write into the same file. It keeps the extension, which picks the format.
    {
        std::string pattern = g_settings.output + ".XXXXXX" + extension;
        const int fd = ::mkstemps(pattern.data(), int(extension.size()));
        if (fd < 0) {
            std::fprintf(stderr, "quorvane-render: cannot write '%s': %s\n", g_settings.output.c_str(),
                         std::strerror(errno));
            return 1;
        }
        // mkstemps makes a private file; the picture gets the permissions any new file would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
        g_settings.temporary = pattern;
    }
    const auto drop_temporary = [] {
        std::error_code ignored;
        std::filesystem::remove(g_settings.temporary, ignored);
    };

    if (!quiet) {
        const int threads = g_settings.threads > 0 ? g_settings.threads : tracer::available_cores();
        std::printf("Rendering with %d thread%s\n", threads, threads == 1 ? "" : "s");
    }
    g_progress.set_mode(quiet ? Progress::Mode::quiet
                              : isatty(fileno(stdout)) ? Progress::Mode::bar : Progress::Mode::log);
    tracer::set_message_output(write_message, nullptr);

    // The scene's materials through the same conversion the modeller runs before its renders.
    scene::ConvertedMaterials converted_materials;
    std::unique_ptr<scene::ObjectPass> pass;
    if (!demo) {
        materials::TextureTreeParser::instance().ConvertAll(materials);
        pass = std::make_unique<scene::ObjectPass>(*document.current_scene(), converted_materials);
    }
    tracer::RenderHost host(pass.get(), camera);
    host.setup_options = demo ? setup_options : setup_scene_options;
    host.build_scene = demo ? build_scene : build_document_scene;
    host.progress_text = progress;
    host.on_abort = on_abort;
    g_progress.start();
    host.run_render();
    g_out.finish();
    g_errors.finish();
    if (!g_aborted) {
        const int rows = g_settings.region.size() == 4 ? g_settings.region[3] - g_settings.region[1] : g_settings.height;
        g_progress.update(rows, rows);
    }
    g_progress.break_line();
    if (g_aborted) {
        std::fprintf(stderr, "quorvane-render: the render did not finish\n");
        drop_temporary();
        return 1;
    }

    std::error_code error;
    std::filesystem::rename(g_settings.temporary, g_settings.output, error);
    if (error) {
        std::fprintf(stderr, "quorvane-render: cannot write '%s': %s\n", g_settings.output.c_str(),
                     error.message().c_str());
        drop_temporary();
        return 1;
    }
    if (!quiet) {
        int width = g_settings.width, height = g_settings.height;
        if (g_settings.region.size() == 4) {
            width = g_settings.region[2] - g_settings.region[0];
            height = g_settings.region[3] - g_settings.region[1];
        }
        std::printf("Wrote %s (%d x %d)\n", g_settings.output.c_str(), width, height);
        const tracer::RayCounts rays = tracer::ray_counts();
        std::printf("Rays: %ld camera, %ld shadow, %ld reflected, %ld refracted\n", rays.camera, rays.shadow,
                    rays.reflected, rays.refracted);
    }
    return 0;
}
