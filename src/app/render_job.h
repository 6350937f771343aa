#pragma once
// One render of the document's scene on its own thread. The thread only converts the scene,
// runs the tracer and writes pixels into the render picture (under the picture's lock); every
// text for the windows leaves it as a signal, which Qt delivers on the interface thread. Pause
// holds the render at the tracer's pause gate; a stop request also opens the gate.

#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "scene/settings/render_settings.h"
#include "scene/settings/scene_settings.h"

namespace scene {
class EngGenScene;
class EngGenCamera;
class MaterialSource;
}  // namespace scene

namespace app {

class RenderPicture;

// The tracer keeps one scene in its globals, so the process runs one render at a time: a scene
// render or a material preview. Whoever starts one claims the tracer first.
enum class TracerUser { none, scene_render, material_preview };
// Takes the tracer for user; false (and nothing taken) when someone has it already.
bool claim_tracer(TracerUser user);
void release_tracer();
TracerUser tracer_user();
// What the user is told when the tracer is busy with what another one runs.
std::string tracer_busy_message(TracerUser running);

// What a render reads, gathered on the interface thread before it starts. The settings are
// copies: the render sees the values it was started with.
struct RenderRequest {
    scene::EngGenScene* scene = nullptr;    // none: only the ground plane
    scene::EngGenCamera* camera = nullptr;  // none: the render stops with a tracer error
    scene::SceneSettings settings;
    scene::RenderSettings render;
    const scene::MaterialSource* materials = nullptr;
    std::string output_path;  // where the picture file goes
    RenderPicture* picture = nullptr;
};

class RenderJob : public QObject {
    Q_OBJECT
public:
    explicit RenderJob(RenderRequest request, QObject* parent = nullptr);
    // Stops a render still running and waits for its thread.
    ~RenderJob() override;

    // Starts the thread; false when another render is running in this process.
    bool start();
    // Asks the render to stop as soon as it can, paused or not.
    void request_stop();
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    // Waits for the thread to end (interface thread).
    void wait();

    bool running() const { return running_; }
    // After the end: whether the render stopped early, and the tracer's error text if one
    // stopped it.
    bool aborted() const { return aborted_; }
    bool stop_was_requested() const { return stop_requested_; }
    QString error_text() const;
    const RenderRequest& request() const { return request_; }

    // Whether any render of this process (a scene render or a preview) is running.
    static bool any_running();

signals:
    void status(const QString& text);
    void progress(const QString& text, int done, int total);
    // The render returned (finished, stopped or failed); the thread is about to end.
    void finished();

private:
    struct Host;
    void run();
    void add_error_text(const char* text);

    RenderRequest request_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<bool> stop_requested_{false};
    bool paused_ = false;
    mutable std::mutex error_mutex_;
    std::string error_text_;
};

}  // namespace app
