/*
 * Runs one scene render on a worker thread through the tracer's host callbacks, and keeps a
 * process-wide claim so that only one tracer user runs at a time. start claims the tracer and
 * spawns run, which points Host's static callbacks at this job and runs the render. wait joins the
 * thread and releases the claim, so the claim lasts from start until wait, not just until run
 * returns.
 */
#include "app/render_job.h"

#include "app/render_picture.h"
#include "scene/conversion/scene_builder.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"

namespace app {

namespace {

// Holds a TracerUser as an int, and none means the tracer is free.
std::atomic<int> g_tracer_user{int(TracerUser::none)};
// The job whose render is on: the tracer's error stream has no context of its own.
std::atomic<RenderJob*> g_current_job{nullptr};

}  // namespace

bool claim_tracer(TracerUser user) {
    int expected = int(TracerUser::none);
    // The tracer is taken only if it is free; a second claim while someone holds it fails and
    // leaves the first holder in place.
    return g_tracer_user.compare_exchange_strong(expected, int(user));
}

// Frees the tracer whoever holds it.
void release_tracer() { g_tracer_user = int(TracerUser::none); }

TracerUser tracer_user() { return TracerUser(g_tracer_user.load()); }

std::string tracer_busy_message(TracerUser running) {
    switch (running) {
        case TracerUser::scene_render:
            return "A scene render is running: wait for it to end or stop it, then preview the material.";
        case TracerUser::material_preview:
            return "A material preview is running: stop it in the Texture Editor, then render the scene.";
        case TracerUser::none:
            break;
    }
    return {};
}

struct RenderJob::Host : tracer::RenderHost {
    Host(RenderJob& job, tracer::SceneHostSource* scene, tracer::CameraSource* camera)
        : tracer::RenderHost(scene, camera), job(job) {}
    RenderJob& job;

    // The downcast holds because run builds every host it passes to the tracer as a Host.
    static RenderJob& of(tracer::RenderHost* host) { return static_cast<Host*>(host)->job; }

    static void do_setup_options(tracer::RenderHost* host) {
        RenderJob& job = of(host);
        scene::apply_render_settings(job.request_.render);
        tracer::g_options.output_file_name = job.request_.output_path;
        // The options reset cleared any stop asked for while the render was starting.
        if (job.stop_requested_) tracer::stop_requested = 1;
        // The lambda captures nothing, so fatal text reaches the job through g_current_job.
        tracer::set_stream_callback(tracer::kFatalStream, [](int, const char* text) {
            if (RenderJob* current = g_current_job) current->add_error_text(text);
        });
    }
    static void do_build_scene(tracer::RenderHost* host) {
        RenderJob& job = of(host);
        scene::build_tracer_scene(*host, job.request_.settings, job.request_.render, job.request_.materials);
    }
    static void do_status_text(tracer::RenderHost* host, const char* text) {
        emit of(host).status(QString::fromUtf8(text));
    }
    static void do_progress_text(tracer::RenderHost* host, const char* text, int done, int total) {
        emit of(host).progress(QString::fromUtf8(text), done, total);
    }
    static void do_plot_pixel(tracer::RenderHost* host, int x, int y, int red, int green, int blue, int) {
        of(host).request_.picture->set_pixel(x, y, red, green, blue);
    }
    static void do_on_abort(tracer::RenderHost* host) { of(host).aborted_ = true; }
    static void nothing(tracer::RenderHost*) {}
};

RenderJob::RenderJob(RenderRequest request, QObject* parent) : QObject(parent), request_(std::move(request)) {}

RenderJob::~RenderJob() {
    request_stop();
    wait();
}

bool RenderJob::any_running() { return tracer_user() != TracerUser::none; }

bool RenderJob::start() {
    // A second start on a running job, or a start while another user holds the tracer, returns
    // false and starts no thread.
    if (running_ || !claim_tracer(TracerUser::scene_render)) return false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void RenderJob::run() {
    g_current_job = this;
    scene::NoMaterials no_materials;
    // Without a material source, the local NoMaterials stands in and lives until run returns.
    const scene::MaterialSource& materials = request_.materials != nullptr ? *request_.materials : no_materials;
    std::unique_ptr<scene::ObjectPass> pass;
    // Without a scene the pass stays null, and the host gets a null scene source.
    if (request_.scene != nullptr) pass = std::make_unique<scene::ObjectPass>(*request_.scene, materials);
    Host host(*this, pass.get(), request_.camera);
    host.host_context = this;
    host.setup_options = &Host::do_setup_options;
    host.build_scene = &Host::do_build_scene;
    host.status_text = &Host::do_status_text;
    host.progress_text = &Host::do_progress_text;
    host.plot_pixel = &Host::do_plot_pixel;
    host.on_abort = &Host::do_on_abort;
    host.on_display_close = &Host::nothing;
    host.run_render();
    // g_current_job is cleared after the render and the stream reset, so later fatal text can't
    // land in this job.
    tracer::reset_message_streams();
    g_current_job = nullptr;
    // running_ drops before finished is emitted, but the tracer claim stays held until wait joins
    // the thread.
    running_ = false;
    emit finished();
}

void RenderJob::request_stop() {
    stop_requested_ = true;
    // Before the thread runs, only the flag is recorded; do_setup_options hands it to the tracer
    // once the render starts.
    if (!running_) return;
    tracer::request_render_stop();
    // A paused render waits at the gate; it must get there to see the stop.
    if (paused_) set_paused(false);
}

void RenderJob::set_paused(bool paused) {
    paused_ = paused;
    tracer::set_render_paused(paused);
}

void RenderJob::wait() {
    if (thread_.joinable()) {
        thread_.join();
        // The gate is open again for whatever renders next.
        if (paused_) set_paused(false);
        // The tracer is released only after a thread has been joined, so a wait on a job that
        // never started can't free another user's claim.
        release_tracer();
    }
}

QString RenderJob::error_text() const {
    std::lock_guard lock(error_mutex_);
    return QString::fromStdString(error_text_).trimmed();
}

void RenderJob::add_error_text(const char* text) {
    std::lock_guard lock(error_mutex_);
    error_text_ += text;
}

}  // namespace app
