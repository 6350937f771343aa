#include "test_support.h"

#include <fstream>
#include <iterator>

#include "tracer/render/camera.h"
#include "tracer/render/options.h"

namespace tracer_test {

namespace {

TestHost* as_test_host(tracer::RenderHost* host) { return static_cast<TestHost*>(host); }

}  // namespace

TestHost::TestHost() {
    setup_options = [](tracer::RenderHost* host) {
        TestHost* self = as_test_host(host);
        tracer::g_scene.width = self->width;
        tracer::g_scene.height = self->height;
        if (self->options) self->options();
    };
    build_scene = [](tracer::RenderHost* host) {
        make_default_camera();
        TestHost* self = as_test_host(host);
        if (self->scene) self->scene();
    };
    plot_pixel = [](tracer::RenderHost* host, int x, int y, int r, int g, int b, int a) {
        TestHost* self = as_test_host(host);
        const PlottedPixel pixel{x, y, r, g, b, a};
        self->plotted.push_back(pixel);
        if (self->on_plot) self->on_plot(pixel);
    };
    status_text = [](tracer::RenderHost* host, const char* text) { as_test_host(host)->statuses.emplace_back(text); };
    on_abort = [](tracer::RenderHost* host) { ++as_test_host(host)->aborts; };
    on_display_close = [](tracer::RenderHost* host) { ++as_test_host(host)->display_closes; };
}

tracer::Texture* plain_texture(const tracer::Colour& colour) {
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = colour;
    texture->finish = tracer::create_finish();
    return texture;
}

void make_default_camera() {
    tracer::Camera* camera = tracer::create_camera();
    camera->right = {double(tracer::g_scene.width) / tracer::g_scene.height, 0.0, 0.0};
    tracer::g_scene.camera = camera;
}

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tracer_test
