// quorvane-render run as a separate program, its standard output going to a file as in a log.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <png.h>
#include <pty.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec unit(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/quorvane-render-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs the renderer in the folder with the arguments, standard output and error to log (or
// error apart to errors); returns its exit status (−1 when it did not exit normally).
int run_renderer(const fs::path& folder, const std::vector<std::string>& arguments, const fs::path& log,
                 const fs::path& errors = {}) {
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = errors.empty() ? out : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        std::string program = QUORVANE_RENDER_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr int kWidth = 64, kHeight = 48;

// The demo's camera: at (0, 1, −6), direction (0, 0, 1.5), up (0, 1, 0), right (width/height,
// 0, 0); the ray of pixel (x, y) goes through ((x + ½)/w − ½, ½ − (y + ½)/h) of that frame.
Vec demo_ray(int x, int y) {
    const double across = (x + 0.5) / kWidth - 0.5, up = 0.5 - (y + 0.5) / kHeight;
    return unit(Vec{0, 0, 1.5} + across * Vec{double(kWidth) / kHeight, 0, 0} + up * Vec{0, 1, 0});
}

// Channel bytes of pixel (x, y) of a 24-bit bottom-up BMP: red, green, blue.
std::vector<int> pixel(const std::string& bmp, int x, int y) {
    const int stride = (kWidth * 3 + 3) / 4 * 4;
    const std::size_t at = 54 + std::size_t(kHeight - 1 - y) * stride + 3 * std::size_t(x);
    return {std::uint8_t(bmp[at + 2]), std::uint8_t(bmp[at + 1]), std::uint8_t(bmp[at])};
}

TEST(RenderTool, DemoWritesThePictureAndALogLineForEveryTenthOfTheRows) {
    ScratchFolder folder;
    const fs::path log = folder.path() / "log.txt";
    const int status = run_renderer(folder.path(),
                                    {"--demo", "-w", std::to_string(kWidth), "-h", std::to_string(kHeight), "-o", "out.bmp"}, log);
    const std::string text = read_text(log);
    ASSERT_EQ(status, 0) << text;

    const std::string bmp = read_text(folder.path() / "out.bmp");
    const int stride = (kWidth * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), std::size_t(54 + stride * kHeight));
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_FALSE(fs::exists(folder.path() / ".bmp"));  // moved, not copied

    // The top-left ray climbs away from everything: the sky colour (0.55, 0.7, 0.9) × 255,
    // truncated.
    ASSERT_GT(demo_ray(0, 0).y, 0.0);
    EXPECT_EQ(pixel(bmp, 0, 0), (std::vector<int>{140, 178, 229}));

    // The ray just above the middle meets the red ball (centre (0, 1, 0), radius 1, colour (0.85, 0.2, 0.15)):
    // ambient 0.12, diffuse 0.75 and phong 0.8 (size 60) from both lights, which nothing
    // shadows there (the area light's samples all reach it, so it counts as its centre), and a
    // reflection of 0.15 of the sky behind the camera (the mirrored ray climbs; one just below
    // the middle would come down on the floor far behind).
    const int x = kWidth / 2, y = kHeight / 2 - 1;
    const Vec camera{0, 1, -6}, d = demo_ray(x, y);
    const Vec to_centre = Vec{0, 1, 0} - camera;
    const double along = dot(to_centre, d);
    const double t = along - std::sqrt(1.0 - (dot(to_centre, to_centre) - along * along));
    const Vec hit = camera + t * d;
    const Vec normal = hit - Vec{0, 1, 0};
    const Vec mirrored = d - 2.0 * dot(d, normal) * normal;
    ASSERT_GT(mirrored.y, 0.0);
    const double colour[3] = {0.85, 0.2, 0.15}, sky[3] = {0.55, 0.7, 0.9};
    struct Light {
        Vec centre;
        double intensity;
    };
    const Light lights[] = {{{-6, 9, -7}, 1.0}, {{7, 5, -3}, 0.35}};
    const std::vector<int> lit = pixel(bmp, x, y);
    for (int k = 0; k < 3; ++k) {
        double value = 0.12 * colour[k] + 0.15 * sky[k];
        for (const Light& light : lights) {
            const Vec l = unit(light.centre - hit);
            value += 0.75 * dot(l, normal) * light.intensity * colour[k];
            value += 0.8 * std::pow(std::max(0.0, dot(mirrored, l)), 60.0) * light.intensity;
        }
        EXPECT_NEAR(lit[k], std::floor(value * 255.0), 1.0) << "channel " << k;
    }

    // Standard output is a file here: no bar, but a line each time another tenth of the 48 rows
    // is done (5, 10, 15, 20, 24, 29, 34, 39, 44 and 48 rows), with the rate and the time left.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> progress;
    while (std::getline(lines, line))
        if (line.rfind("Rendered ", 0) == 0) progress.push_back(line);
    ASSERT_EQ(progress.size(), 10u) << text;
    const int rows[10] = {5, 10, 15, 20, 24, 29, 34, 39, 44, 48};
    for (int k = 0; k < 10; ++k) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "Rendered %3d%% (%d of %d rows), ", 10 * (k + 1), rows[k], kHeight);
        EXPECT_EQ(progress[std::size_t(k)].rfind(expected, 0), 0u) << progress[std::size_t(k)];
        EXPECT_NE(progress[std::size_t(k)].find(" rays/s, "), std::string::npos) << progress[std::size_t(k)];
        EXPECT_NE(progress[std::size_t(k)].find(" left"), std::string::npos) << progress[std::size_t(k)];
    }
    EXPECT_EQ(text.find("Rendering line"), std::string::npos) << text;
    EXPECT_NE(text.find("Wrote out.bmp (64 x 48)\n"), std::string::npos) << text;
}

// The atmosphere demo: a sky graded from pale at the horizon to deep blue, a rainbow arching
// over the top of the picture, and a ground fog that greys the floor towards the horizon.
TEST(RenderTool, AtmosphereDemoShowsSkyRainbowAndFog) {
    ScratchFolder folder;
    const fs::path log = folder.path() / "log.txt";
    ASSERT_EQ(run_renderer(folder.path(), {"--demo", "atmosphere", "-w", "160", "-h", "120", "-o", "sky.bmp"}, log), 0)
        << read_text(log);
    const std::string bmp = read_text(folder.path() / "sky.bmp");
    const int width = 160, height = 120, stride = (width * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), std::size_t(54 + stride * height));
    auto at = [&](int x, int y) {
        const std::size_t i = 54 + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3;
        return std::vector<int>{(unsigned char)bmp[i + 2], (unsigned char)bmp[i + 1], (unsigned char)bmp[i]};
    };
    // Sky in a corner, clear of the bow: bluer than it is red.
    const std::vector<int> corner = at(0, height / 3);
    EXPECT_GT(corner[2], corner[0] + 20);
    // Across the top of the picture, above the glass ball, the bow runs through its hues:
    // somewhere red leads clearly, and somewhere green does.
    bool red_band = false, cool_band = false;
    for (int y = 0; y < height / 5; ++y)
        for (int x = 0; x < width; ++x) {
            const std::vector<int> p = at(x, y);
            if (p[0] > p[1] + 40 && p[0] > p[2] + 40) red_band = true;
            if (p[1] > p[0] + 40) cool_band = true;
        }
    EXPECT_TRUE(red_band);
    EXPECT_TRUE(cool_band);
    // Far floor near the horizon is fog: almost grey.
    const std::vector<int> far_floor = at(5, height / 2 + 8);
    EXPECT_LT(std::abs(far_floor[0] - far_floor[1]), 20);
    // No other built-in scene by another name.
    EXPECT_EQ(run_renderer(folder.path(), {"--demo", "weather"}, log), 2);
}

TEST(RenderTool, RefusesBadArgumentsWithoutRendering) {
    ScratchFolder folder;
    const fs::path log = folder.path() / "log.txt";
    EXPECT_EQ(run_renderer(folder.path(), {"--demo", "-w", "0"}, log), 2);
    EXPECT_NE(read_text(log).find("bad image size '0'"), std::string::npos);
    EXPECT_EQ(run_renderer(folder.path(), {}, log), 2);
    EXPECT_EQ(run_renderer(folder.path(), {"--bogus"}, log), 2);
    EXPECT_FALSE(fs::exists(folder.path() / "demo.bmp"));
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--demo", "--threads", "0"}, "bad thread count '0'"},
        {{"--demo", "--threads", "two"}, "bad thread count 'two'"},
        {{"--demo", "--threads", "100000"}, "bad thread count '100000'"},
        {{"--bench-scene", "cubes"}, "unknown benchmark scene 'cubes'"},
        {{"--demo", "cubes"}, "cubes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_renderer(folder.path(), c.arguments, log), 2) << c.message;
        EXPECT_NE(read_text(log).find(c.message), std::string::npos) << read_text(log);
        EXPECT_FALSE(fs::exists(folder.path() / "demo.bmp"));
    }
}

// The same picture, byte for byte, whatever the number of threads; the log says how many.
TEST(RenderTool, ThreadCountChangesNothingInThePicture) {
    ScratchFolder folder;
    std::string first, first_rays;
    for (const char* threads : {"1", "2", "5"}) {
        const fs::path log = folder.path() / "log.txt";
        ASSERT_EQ(run_renderer(folder.path(),
                               {"--bench-scene", "spheres", "-w", "80", "-h", "60", "--antialias", "--threads", threads,
                                "-o", "out.bmp"},
                               log),
                  0)
            << read_text(log);
        const std::string text = read_text(log);
        const std::string said = std::string("Rendering with ") + threads + (threads == std::string("1") ? " thread\n" : " threads\n");
        EXPECT_NE(text.find(said), std::string::npos) << text;
        // The rays traced are the same too (supersamples included in the camera rays).
        const auto rays_at = text.find("Rays: ");
        ASSERT_NE(rays_at, std::string::npos) << text;
        const std::string rays = text.substr(rays_at, text.find('\n', rays_at) - rays_at);
        const std::string picture = read_text(folder.path() / "out.bmp");
        ASSERT_EQ(picture.size(), std::size_t(54 + 240 * 60));
        if (first.empty()) {
            first = picture;
            first_rays = rays;
        } else {
            EXPECT_EQ(picture, first) << threads << " threads";
            EXPECT_EQ(rays, first_rays) << threads << " threads";
        }
    }
}

// One sphere at the origin, seen from the perspective view camera.
constexpr char kSphereScene[] =
    R"({"format":"Quorvane Scene","version":1,"items":[{"kind":"sphere","name":"MeshSphere_1",)"
    R"("transforms":[],"material_name":"","generate_caustics":0,"receive_caustics":0,"photon_reflection":0,)"
    R"("photon_refraction":0,"casts_shadow":1,"panels":{}}],"cameras":[],"view_cameras":{},"materials":[]})";

std::pair<int, int> bmp_size(const std::string& bmp) {
    if (bmp.size() < 26) return {0, 0};
    const auto le32 = [&](std::size_t at) {
        return int(std::uint8_t(bmp[at]) | std::uint8_t(bmp[at + 1]) << 8 | std::uint8_t(bmp[at + 2]) << 16 |
                   std::uint8_t(bmp[at + 3]) << 24);
    };
    return {le32(18), le32(22)};
}

TEST(RenderTool, SceneFilesRenderAndTwoRendersInOneFolderKeepTheirOwnPictures) {
    ScratchFolder folder;
    std::ofstream(folder.path() / "ball.qvs") << kSphereScene;
    // Both at once in the same folder, of different sizes.
    std::vector<pid_t> children;
    const std::vector<std::vector<std::string>> runs = {{"ball.qvs", "-o", "a.bmp", "-w", "160", "-h", "120"},
                                                        {"ball.qvs", "-o", "b.bmp", "-w", "320", "-h", "240"}};
    std::vector<int> statuses(runs.size(), -1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] {
            statuses[i] = run_renderer(folder.path(), runs[i], folder.path() / ("log" + std::to_string(i) + ".txt"));
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
    EXPECT_EQ(bmp_size(read_text(folder.path() / "a.bmp")), std::make_pair(160, 120));
    EXPECT_EQ(bmp_size(read_text(folder.path() / "b.bmp")), std::make_pair(320, 240));
    // Nothing else was left behind: the scene, the two pictures and the two logs.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 5);
}

// A camera whose look-at point is where it stands.
std::string scene_with_camera_on_its_target() {
    std::string text = kSphereScene;
    const std::string camera =
        R"({"kind":"camera","name":"Camera_1","transforms":[],"source_transforms":[],"target_transforms":[],)"
        R"("material_name":"","generate_caustics":0,"receive_caustics":0,"photon_reflection":0,)"
        R"("photon_refraction":0,"casts_shadow":1,"camera":{"position":[0,-5,1],"direction":[0,0,0],)"
        R"("up":[0,0,1],"projection":1,"field_of_view":45,"aspect":1.333,"near":1,"far":1000},)"
        R"("focal_blur":{"aperture":0,"blur_samples":0,"confidence":0.9,"variance":0.008,"focal_point":[0,0,0]},)"
        R"("panels":{}})";
    text.replace(text.find(R"("cameras":[])"), 12, R"("cameras":[)" + camera + "]");
    return text;
}

TEST(RenderTool, ExitCodesAndMessagesOnTheErrorOutput) {
    ScratchFolder folder;
    std::ofstream(folder.path() / "ball.qvs") << kSphereScene;
    std::ofstream(folder.path() / "on-target.qvs") << scene_with_camera_on_its_target();
    std::ofstream(folder.path() / "broken.qvs") << R"({"format":"Quorvane Scene","version":1,"items":[)";
    const fs::path out = folder.path() / "out.txt", err = folder.path() / "err.txt";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> errors;  // each in the error output
    };
    const Case cases[] = {
        {{"missing.qvs", "-o", "p.png"}, 2, {"\"missing.qvs\"", "cannot be opened"}},
        {{"broken.qvs", "-o", "p.png"}, 2, {"\"broken.qvs\"", "not a scene"}},
        {{"ball.qvs", "-o", "p.png", "--bogus"}, 2, {"--bogus"}},
        {{"ball.qvs", "-o", "p.png", "--aa-depth", "10"}, 2, {"--aa-depth"}},
        {{"ball.qvs", "-o", "p.png", "--aa-threshold", "-0.5"}, 2, {"--aa-threshold"}},
        {{"ball.qvs", "-o", "p.png", "--camera", "Nope"}, 2, {"no camera named 'Nope'"}},
        // The tracer refuses the camera: a render error, its message first, on the error
        // output even when quiet.
        {{"on-target.qvs", "-o", "p.png", "--camera", "Camera_1", "-w", "8", "-h", "8"},
         1,
         {"Camera location and look_at point must be different.", "the render did not finish"}},
        {{"on-target.qvs", "-o", "p.png", "--camera", "Camera_1", "-w", "8", "-h", "8", "--quiet"},
         1,
         {"Camera location and look_at point must be different.", "the render did not finish"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_renderer(folder.path(), c.arguments, out, err), c.status) << c.arguments[0] << read_text(err);
        const std::string errors = read_text(err);
        for (const std::string& words : c.errors) EXPECT_NE(errors.find(words), std::string::npos) << errors;
        EXPECT_EQ(read_text(out).find("Camera location"), std::string::npos);
        // Nothing is left behind: no picture, no temporary file.
        for (const auto& entry : fs::directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().string().find("p.png"), std::string::npos) << entry.path();
    }
}

// With a threshold of 0 every pixel is supersampled, so the camera rays count the first pass
// (the rows of the picture and the one above it) and the grid of each pixel: depth 1 adds
// nothing, 2 adds the 4 corners of a 2 × 2 grid, 3 the 8 others of 3 × 3, 5 the 24 of 5 × 5.
TEST(RenderTool, AntialiasingDepthAndThresholdFromTheCommandLine) {
    ScratchFolder folder;
    const fs::path log = folder.path() / "log.txt";
    struct Case {
        const char* depth;
        long extra_samples;
    };
    const Case cases[] = {{"1", 0}, {"2", 4}, {"3", 8}, {"5", 24}};
    std::string depth_one;
    for (const Case& c : cases) {
        ASSERT_EQ(run_renderer(folder.path(),
                               {"--demo", "-w", std::to_string(kWidth), "-h", std::to_string(kHeight), "--antialias",
                                "--aa-threshold", "0", "--aa-depth", c.depth, "-o", "aa.bmp"},
                               log),
                  0)
            << read_text(log);
        const long camera = long(kWidth) * (kHeight + 1) + c.extra_samples * kWidth * kHeight;
        EXPECT_NE(read_text(log).find("Rays: " + std::to_string(camera) + " camera"), std::string::npos)
            << c.depth << "\n" << read_text(log);
        if (c.extra_samples == 0) depth_one = read_text(folder.path() / "aa.bmp");
    }
    // One sample a pixel is the picture without antialiasing.
    ASSERT_EQ(run_renderer(folder.path(), {"--demo", "-w", std::to_string(kWidth), "-h", std::to_string(kHeight), "-o", "plain.bmp"},
                           log),
              0);
    EXPECT_EQ(read_text(folder.path() / "plain.bmp"), depth_one);
}

TEST(RenderTool, ExitCodesForAMissingFileABadOptionAndAnUnknownCamera) {
    ScratchFolder folder;
    std::ofstream(folder.path() / "ball.qvs") << kSphereScene;
    const fs::path log = folder.path() / "log.txt";
    EXPECT_EQ(run_renderer(folder.path(), {"missing.qvs"}, log), 2);
    EXPECT_NE(read_text(log).find("\"missing.qvs\""), std::string::npos);
    EXPECT_EQ(run_renderer(folder.path(), {"ball.qvs", "--bogus"}, log), 2);
    EXPECT_EQ(run_renderer(folder.path(), {"ball.qvs", "--camera", "Nope"}, log), 2);
    EXPECT_NE(read_text(log).find("Nope"), std::string::npos);
    EXPECT_EQ(run_renderer(folder.path(), {"ball.qvs", "-o", "x.tif"}, log), 2);
    EXPECT_NE(read_text(log).find("'x.tif' ends in neither .png nor .bmp"), std::string::npos) << read_text(log);
    EXPECT_EQ(run_renderer(folder.path(), {"ball.qvs", "--quiet", "-w", "8", "-h", "8"}, log), 0);
    EXPECT_EQ(read_text(log), "");
    EXPECT_TRUE(fs::exists(folder.path() / "ball.bmp"));
    EXPECT_EQ(run_renderer(folder.path(), {"--version"}, log), 0);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

Picture read_png(const fs::path& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return picture;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb = std::move(rgb);
    return picture;
}

// A 24-bit bottom-up BMP as red, green, blue rows from the top.
Picture decode_bmp(const std::string& bmp) {
    Picture picture;
    const auto [width, height] = bmp_size(bmp);
    const std::size_t stride = std::size_t(width * 3 + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || bmp.size() < 54 + stride * std::size_t(height)) return picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 2; k >= 0; --k)
                picture.rgb.push_back(std::uint8_t(bmp[54 + std::size_t(height - 1 - y) * stride + 3 * std::size_t(x) + k]));
    return picture;
}

struct Tile {
    int x0, y0, x1, y1;
};

// Tiles that cover the frame once each, with seams at odd places and tiles one pixel wide at
// the edges, where a region's neighbours lie partly outside the picture.
const std::vector<Tile> kFourTiles = {{0, 0, 23, 17}, {23, 0, 64, 17}, {0, 17, 23, 48}, {23, 17, 64, 48}};
const std::vector<Tile> kSevenTiles = {{0, 0, 64, 10},  {0, 10, 5, 31},  {5, 10, 40, 31}, {40, 10, 64, 31},
                                       {0, 31, 1, 48},  {1, 31, 63, 48}, {63, 31, 64, 48}};

TEST(RenderTool, RegionTilesPutTogetherEqualTheWholeFrame) {
    ScratchFolder folder;
    const fs::path log = folder.path() / "log.txt";
    const std::vector<std::string> size = {"--demo", "-w", std::to_string(kWidth), "-h", std::to_string(kHeight)};
    auto arguments = [&](std::vector<std::string> more, bool antialias) {
        std::vector<std::string> all = size;
        if (antialias) all.push_back("--antialias");
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    std::vector<std::uint8_t> plain_frame;
    for (const bool antialias : {false, true}) {
        ASSERT_EQ(run_renderer(folder.path(), arguments({"-o", "whole.png", "--threads", "2"}, antialias), log), 0)
            << read_text(log);
        const Picture whole = read_png(folder.path() / "whole.png");
        ASSERT_EQ(whole.width, kWidth);
        ASSERT_EQ(whole.height, kHeight);
        // The PNG holds the pixels the BMP of the same render holds.
        ASSERT_EQ(run_renderer(folder.path(), arguments({"-o", "whole.bmp"}, antialias), log), 0) << read_text(log);
        EXPECT_EQ(decode_bmp(read_text(folder.path() / "whole.bmp")).rgb, whole.rgb);
        // Antialiasing changes the demo's edges, so the tiles below test its decisions too.
        if (antialias)
            EXPECT_NE(whole.rgb, plain_frame);
        else
            plain_frame = whole.rgb;

        for (const std::vector<Tile>* tiles : {&kFourTiles, &kSevenTiles}) {
            std::vector<std::uint8_t> joined(whole.rgb.size(), 0);
            std::vector<int> covered(std::size_t(kWidth * kHeight), 0);
            for (const Tile& t : *tiles) {
                const std::string region = std::to_string(t.x0) + "," + std::to_string(t.y0) + "," +
                                           std::to_string(t.x1) + "," + std::to_string(t.y1);
                ASSERT_EQ(run_renderer(folder.path(),
                                       arguments({"-o", "tile.png", "--threads", "1", "--region", region}, antialias),
                                       log),
                          0)
                    << region << read_text(log);
                const Picture tile = read_png(folder.path() / "tile.png");
                ASSERT_EQ(tile.width, t.x1 - t.x0) << region;
                ASSERT_EQ(tile.height, t.y1 - t.y0) << region;
                EXPECT_NE(read_text(log).find("Wrote tile.png (" + std::to_string(t.x1 - t.x0) + " x " +
                                              std::to_string(t.y1 - t.y0) + ")"),
                          std::string::npos)
                    << read_text(log);
                for (int y = t.y0; y < t.y1; ++y)
                    for (int x = t.x0; x < t.x1; ++x) {
                        ++covered[std::size_t(y * kWidth + x)];
                        for (int k = 0; k < 3; ++k)
                            joined[std::size_t(3 * (y * kWidth + x) + k)] =
                                tile.rgb[std::size_t(3 * ((y - t.y0) * tile.width + (x - t.x0)) + k)];
                    }
            }
            ASSERT_EQ(covered, std::vector<int>(covered.size(), 1)) << tiles->size() << " tiles";
            EXPECT_EQ(joined, whole.rgb) << tiles->size() << " tiles, antialias " << antialias;
        }
    }
}

TEST(RenderTool, RefusesARegionOutsideThePictureOrBadlyWritten) {
    ScratchFolder folder;
    const fs::path log = folder.path() / "log.txt";
    struct Case {
        std::vector<std::string> region;
        const char* message;
    };
    const Case cases[] = {
        {{"0,0,65,48"}, "the region 0,0,65,48 is not inside the 64 x 48 picture"},
        {{"0,0,64,49"}, "the region 0,0,64,49 is not inside the 64 x 48 picture"},
        {{"-1,0,4,4"}, "the region -1,0,4,4 is not inside"},
        {{"5,5,5,10"}, "the region 5,5,5,10 is not inside"},
        {{"5,9,8,3"}, "the region 5,9,8,3 is not inside"},
        {{"1,2,3"}, "--region"},
        {{"a,b,c,d"}, "--region"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--demo", "-w", "64", "-h", "48", "-o", "r.png", "--region"};
        arguments.insert(arguments.end(), c.region.begin(), c.region.end());
        EXPECT_EQ(run_renderer(folder.path(), arguments, log), 2) << c.region[0];
        EXPECT_NE(read_text(log).find(c.message), std::string::npos) << read_text(log);
        EXPECT_FALSE(fs::exists(folder.path() / "r.png"));
    }
    // The region's numbers may also come as four words; the picture has ordinary permissions.
    umask(022);
    ASSERT_EQ(run_renderer(folder.path(), {"--demo", "-w", "64", "-h", "48", "-o", "r.png", "--region", "2", "3", "9", "7"},
                           log),
              0)
        << read_text(log);
    const Picture tile = read_png(folder.path() / "r.png");
    EXPECT_EQ(std::make_pair(tile.width, tile.height), std::make_pair(7, 4));
    EXPECT_EQ(fs::status(folder.path() / "r.png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// The sphere scene with render settings of its own: 40 × 30, a low antialiasing threshold,
// antialiased or not.
std::string sphere_scene_with_render_settings(bool antialias) {
    std::string text = kSphereScene;
    text.insert(text.size() - 1, std::string(R"(,"render_settings":{"width":40,"height":30,"antialiasing":)") +
                                     (antialias ? "1" : "0") + R"(,"threshold":0.05})");
    return text;
}

TEST(RenderTool, TheScenesRenderSettingsHoldUnlessTheCommandLineSaysOtherwise) {
    ScratchFolder folder;
    std::ofstream(folder.path() / "plain.qvs") << sphere_scene_with_render_settings(false);
    std::ofstream(folder.path() / "smooth.qvs") << sphere_scene_with_render_settings(true);
    const fs::path log = folder.path() / "log.txt";
    struct Case {
        std::vector<std::string> arguments;
        int width, height;
    };
    const Case cases[] = {
        {{"plain.qvs", "-o", "a.png"}, 40, 30},
        {{"plain.qvs", "-o", "a.png", "-w", "20"}, 20, 30},
        {{"plain.qvs", "-o", "a.png", "--height", "12"}, 40, 12},
        {{"plain.qvs", "-o", "a.png", "-w", "16", "-h", "8", "--region", "8,0,16,8"}, 8, 8},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run_renderer(folder.path(), c.arguments, log), 0) << read_text(log);
        const Picture picture = read_png(folder.path() / "a.png");
        EXPECT_EQ(std::make_pair(picture.width, picture.height), std::make_pair(c.width, c.height)) << c.arguments[3];
    }
    // The region is checked against the scene's size.
    EXPECT_EQ(run_renderer(folder.path(), {"plain.qvs", "-o", "b.png", "--region", "0,0,41,30"}, log), 2);
    EXPECT_NE(read_text(log).find("not inside the 40 x 30 picture"), std::string::npos) << read_text(log);

    // Antialiasing asked for by the file is the same as asked for on the command line, and
    // differs from none.
    ASSERT_EQ(run_renderer(folder.path(), {"smooth.qvs", "-o", "file.png"}, log), 0) << read_text(log);
    ASSERT_EQ(run_renderer(folder.path(), {"plain.qvs", "-o", "option.png", "--antialias"}, log), 0) << read_text(log);
    ASSERT_EQ(run_renderer(folder.path(), {"plain.qvs", "-o", "none.png"}, log), 0) << read_text(log);
    const Picture from_file = read_png(folder.path() / "file.png");
    ASSERT_EQ(from_file.width, 40);
    EXPECT_EQ(from_file.rgb, read_png(folder.path() / "option.png").rgb);
    EXPECT_NE(from_file.rgb, read_png(folder.path() / "none.png").rgb);
    // And turned off from the command line, over the file.
    ASSERT_EQ(run_renderer(folder.path(), {"smooth.qvs", "-o", "off.png", "--no-antialias"}, log), 0) << read_text(log);
    EXPECT_EQ(read_png(folder.path() / "off.png").rgb, read_png(folder.path() / "none.png").rgb);
    EXPECT_EQ(run_renderer(folder.path(), {"smooth.qvs", "-o", "x.png", "--antialias", "--no-antialias"}, log), 2);
}

// The example scene of the README is what --save-demo writes, and renders with its own
// settings: a blue ball in the middle, a red one to the right, a gold one to the left.
TEST(RenderTool, TheExampleSceneIsTheSavedDemoAndRenders) {
    ScratchFolder folder;
    const fs::path log = folder.path() / "log.txt";
    const std::string example = std::string(QUORVANE_EXAMPLES_DIR) + "/first-scene.qvs";
    ASSERT_EQ(run_renderer(folder.path(), {"--save-demo", "first.qvs"}, log), 0) << read_text(log);
    EXPECT_EQ(read_text(log), "Wrote first.qvs\n");
    EXPECT_EQ(read_text(folder.path() / "first.qvs"), read_text(example));

    ASSERT_EQ(run_renderer(folder.path(), {example, "-o", "first.png"}, log), 0) << read_text(log);
    const Picture picture = read_png(folder.path() / "first.png");
    ASSERT_EQ(std::make_pair(picture.width, picture.height), std::make_pair(320, 240));
    auto at = [&](int x, int y) {
        const std::size_t i = 3 * std::size_t(y * picture.width + x);
        return std::vector<int>{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
    };
    const std::vector<int> blue = at(160, 72), red = at(295, 62), gold = at(10, 112);
    EXPECT_GT(blue[2], 2 * blue[0]) << blue[0] << " " << blue[1] << " " << blue[2];
    EXPECT_GT(red[0], 2 * red[2]) << red[0] << " " << red[1] << " " << red[2];
    EXPECT_GT(gold[0], 2 * gold[2]) << gold[0] << " " << gold[1] << " " << gold[2];
    EXPECT_GT(gold[1], 2 * gold[2]) << gold[0] << " " << gold[1] << " " << gold[2];
}

// Runs the renderer with a terminal as its standard output and error; answers its exit status
// and everything it wrote there.
std::pair<int, std::string> run_on_terminal(const fs::path& folder, const std::vector<std::string>& arguments) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<std::string> copies = arguments;
        std::string program = QUORVANE_RENDER_PATH;
        std::vector<char*> argv{program.data()};
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) return {-1, ""};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // the child has gone and the terminal is closed
        text.append(buffer, std::size_t(n));
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(RenderTool, OnATerminalAProgressBarIsRedrawnInPlace) {
    ScratchFolder folder;
    const std::vector<std::string> demo = {"--demo", "-w", std::to_string(kWidth), "-h", std::to_string(kHeight), "-o", "t.png"};
    const auto [status, text] = run_on_terminal(folder.path(), demo);
    ASSERT_EQ(status, 0) << text;
    // The last drawing of the bar: full, 100 %, a rate and no time left; then the bar's line ends.
    const std::string full = "\r[" + std::string(30, '#') + "] 100%  ";
    const auto at = text.rfind(full);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string rest = text.substr(at + full.size());
    EXPECT_NE(rest.find(" rays/s  0:00:00 left"), std::string::npos) << rest;
    EXPECT_NE(rest.find("Wrote t.png (64 x 48)"), std::string::npos) << rest;
    EXPECT_EQ(text.find("Rendered "), std::string::npos);  // no log lines on a terminal
    EXPECT_EQ(text.find("Rendering line"), std::string::npos);

    auto quiet = demo;
    quiet.push_back("--quiet");
    const auto [quiet_status, quiet_text] = run_on_terminal(folder.path(), quiet);
    EXPECT_EQ(quiet_status, 0);
    EXPECT_EQ(quiet_text, "");
}

}  // namespace

namespace {

// Where the caustics demo's camera sees a floor point: at (0, 5.2, −5.6), direction
// (0, −4.9, 5.9) scaled to 1.3, right (w/h, 0, 0), up at right angles to both.
std::pair<int, int> caustics_pixel(Vec point, int width, int height) {
    const Vec camera{0.0, 5.2, -5.6};
    const Vec d = unit({0.0, -4.9, 5.9});
    const Vec up{0.0, d.z, -d.y};
    const Vec v = point - camera;
    const double ahead = dot(v, d);
    const double across = dot(v, {1.0, 0.0, 0.0}) / ahead * 1.3 / (double(width) / height);
    const double above = dot(v, up) / ahead * 1.3;
    return {int(std::floor((across + 0.5) * width)), int(std::floor((0.5 - above) * height))};
}

}  // namespace

TEST(RenderTool, CausticsDemoFocusesLightUnderTheGlassBall) {
    ScratchFolder folder;
    const fs::path log = folder.path() / "log.txt";
    const int width = 160, height = 120;
    const int status = run_renderer(folder.path(),
                                    {"--demo", "caustics", "-w", std::to_string(width), "-h", std::to_string(height),
                                     "-o", "caustics.bmp"},
                                    log);
    const std::string text = read_text(log);
    ASSERT_EQ(status, 0) << text;
    long shot = 0;
    int stored = 0;
    const auto at = text.find("Photon maps: ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Photon maps: %ld photons shot, %d surface photons", &shot, &stored), 2);
    EXPECT_GT(stored, 100000);

    const std::string bmp = read_text(folder.path() / "caustics.bmp");
    const int stride = (width * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), std::size_t(54 + stride * height));
    auto brightness = [&](int x, int y) {
        // A place off the picture is the test's own fault, and must not read past the file.
        if (x < 0 || x >= width || y < 0 || y >= height) {
            ADD_FAILURE() << "pixel " << x << "," << y << " is off the picture";
            return 0;
        }
        const std::size_t p = 54 + std::size_t(height - 1 - y) * stride + 3 * std::size_t(x);
        return int(std::uint8_t(bmp[p])) + std::uint8_t(bmp[p + 1]) + std::uint8_t(bmp[p + 2]);
    };
    // The ball (centre (−1.45, 0.8, −0.9), radius 0.75, IOR 1.5) focuses the spot light at
    // (−3.2, 4.2, 2.6) about 1.5 radii beyond its centre: where the ray from the light through
    // the centre meets the floor.
    const Vec light{-3.2, 4.2, 2.6}, centre{-1.45, 0.8, -0.9};
    const Vec d = unit(centre - light);
    const Vec focus = centre + (centre.y / -d.y) * d;
    const auto [fx, fy] = caustics_pixel(focus, width, height);
    int brightest = 0;
    for (int y = fy - 3; y <= fy + 3; ++y)
        for (int x = fx - 3; x <= fx + 3; ++x) brightest = std::max(brightest, brightness(x, y));
    // Plain floor beside the ball, lit straight by the spot light.
    const auto [px, py] = caustics_pixel({-0.4, 0.0, -1.0}, width, height);
    const int plain = brightness(px, py);
    EXPECT_GT(plain, 150);
    EXPECT_GT(brightest, plain + 150) << "focus at " << fx << "," << fy << ", plain floor at " << px << "," << py;
    // Around the focus the ball's shadow is dark.
    EXPECT_LT(brightness(fx, fy + 10), plain);
}
