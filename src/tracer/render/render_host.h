#pragma once
// The one door between the application and the tracer: a host record with callbacks,
// handed to run_render on the render thread.

#include <atomic>

namespace tracer {

struct Camera;

// The application's objects behind a host; only the application's own build_scene uses them.
class SceneHostSource {
public:
    virtual ~SceneHostSource() = default;
    virtual void fill_scene() = 0;
};

class CameraSource {
public:
    virtual ~CameraSource() = default;
    virtual Camera* make_camera() = 0;
};

struct RenderHost {
    using TextCallback = void (*)(RenderHost* host, const char* text);
    using ProgressCallback = void (*)(RenderHost* host, const char* text, int done, int total);
    using HostCallback = void (*)(RenderHost* host);
    using PlotCallback = void (*)(RenderHost* host, int x, int y, int red, int green, int blue, int alpha);

    RenderHost(SceneHostSource* scene = nullptr, CameraSource* camera = nullptr)
        : scene_host(scene), camera_source(camera) {}
    virtual ~RenderHost() = default;

    // Runs a whole render and returns when it finished, was stopped or failed.
    virtual void run_render();

    SceneHostSource* scene_host = nullptr;
    CameraSource* camera_source = nullptr;
    void* host_context = nullptr;
    TextCallback status_text = nullptr;
    ProgressCallback progress_text = nullptr;
    HostCallback on_abort = nullptr;
    HostCallback on_display_close = nullptr;
    HostCallback setup_options = nullptr;
    HostCallback build_scene = nullptr;
    PlotCallback plot_pixel = nullptr;
};

// Written by the application thread to stop a render; polled once per pixel.
extern std::atomic<int> stop_requested;

// The render thread waits here while a render is paused (checked where stop_requested is).
void set_render_paused(bool paused);
bool render_paused();
// Asks the render to stop from any thread; a render held at the pause gate stops too.
void request_render_stop();

void run_render(RenderHost* host);

}  // namespace tracer
