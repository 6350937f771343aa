// Pane redraw time of an imported mesh of 500,000 triangles (250,002 vertices) in an 800 × 600
// pane drawn by the GL device into an offscreen framebuffer: through the vertex buffer objects
// the device keeps per render target, and, for comparison, from client-side arrays.
// Needs a display (run under xvfb-run with Mesa).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>

#include "engine/core/engine.h"
#include "engine/meshes/mesh_import.h"
#include "engine/render/gl_render_device.h"
#include "engine/render/render_target.h"
#include "engine/scene/light.h"
#include "engine/scene/scene.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"

namespace {

// rings × columns vertices between two poles: 2·columns·rings triangles.
io::TriangleMesh sphere(int rings, int columns) {
    // Vertex 0 is the north pole at (0, 0, 1); rings run from θ = π/(rings + 1) to π·rings/(rings
    // + 1), and the south pole comes last.
    io::TriangleMesh mesh;
    const double pi = std::numbers::pi;
    auto point = [&](double theta, double phi) {
        mesh.vertices.push_back(float(std::sin(theta) * std::cos(phi)));
        mesh.vertices.push_back(float(std::sin(theta) * std::sin(phi)));
        mesh.vertices.push_back(float(std::cos(theta)));
    };
    point(0, 0);
    for (int i = 1; i <= rings; ++i)
        for (int j = 0; j < columns; ++j) point(pi * i / (rings + 1), 2 * pi * j / columns);
    point(pi, 0);
    // For 500 × 500 that is 250,001, making 250,002 vertices.
    const auto south = std::uint32_t(mesh.vertex_count() - 1);
    auto at = [&](int ring, int column) {
        // Rings count from 1; column % columns makes column = columns wrap to 0, closing each
        // ring.
        return std::uint32_t(1 + (ring - 1) * columns + column % columns);
    };
    // Caps: a fan from each pole to its nearest ring, wound in opposite directions.
    for (int j = 0; j < columns; ++j) {
        mesh.indices.insert(mesh.indices.end(), {0, at(1, j), at(1, j + 1)});
        mesh.indices.insert(mesh.indices.end(), {south, at(rings, j + 1), at(rings, j)});
    }
    // Bands between neighbouring rings, two triangles per column. For 500 × 500: 2·500 cap
    // triangles plus 2·499·500 band triangles = 500,000.
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < columns; ++j) {
            mesh.indices.insert(mesh.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.indices.insert(mesh.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    io::compute_vertex_normals(mesh);
    return mesh;
}

// A render surface with no window: an offscreen surface with a context and an 800 × 600
// framebuffer with a depth attachment. The compatibility profile keeps client-side vertex arrays
// usable for the second benchmark.
class OffscreenPane : public engine::KRenderSurface {
public:
    OffscreenPane() {
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        surface_.setFormat(format);
        surface_.create();
        context_.setFormat(format);
        // ok_ stays false if the context cannot be created or made current; the framebuffer is
        // then never made, and both benchmarks check ok() first.
        ok_ = context_.create() && context_.makeCurrent(&surface_);
        if (!ok_) return;
        QOpenGLFramebufferObjectFormat fbo_format;
        fbo_format.setAttachment(QOpenGLFramebufferObject::Depth);
        framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, fbo_format);
    }
    bool ok() const { return ok_; }
    // Binding the framebuffer on every make_current sends each frame's drawing offscreen.
    bool make_current() override { return context_.makeCurrent(&surface_) && framebuffer_->bind(); }
    // Nothing is presented, so swapping does nothing.
    bool swap_buffers() override { return true; }
    void done_current() override {}

    static constexpr int kWidth = 800, kHeight = 600;

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
    bool ok_ = false;
};

// Members are built in declaration order: the context is current once pane is built, before scene,
// target and viewport exist. The destructor body clears the current engine before the members are
// destroyed in reverse order.
struct MeshPane {
    MeshPane() {
        engine::KEngine::set_current(&engine);
        // The mesh is released from its unique_ptr and handed to the scene.
        engine::KMesh* mesh = engine::make_mesh(sphere(500, 500)).release();
        scene.add(mesh);
        auto light = std::make_unique<engine::KLight>();
        light->name = "DefaultLight";
        light->position = {10, 10, 10};
        scene.lights().insert("light1", std::move(light));
        // 45° vertical field and 4/3 aspect, matching 800 × 600.
        camera.set_projection(45.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
        camera.look_at({2.5f, 2.5f, 2.5f}, {0, 0, 0});
        viewport.camera = &camera;
        viewport.scene = &scene;
        viewport.clear = 1;
        viewport.grid = 1;
        target.add_viewport(&viewport);
    }
    ~MeshPane() { engine::KEngine::set_current(nullptr); }

    engine::KEngine engine;
    engine::KGLRenderDevice device;
    OffscreenPane pane;
    engine::KScene scene;
    engine::KCamera camera{"Bench"};
    engine::KRenderTarget target{&pane, OffscreenPane::kWidth, OffscreenPane::kHeight};
    // The viewport covers the whole target.
    engine::KViewport viewport{&target, {0, 0, 1, 1}, true};
};

// Made after the GUI application and gone before it.
std::unique_ptr<MeshPane> g_pane;

// CPU time of the whole process, the GL driver's own threads included.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds converted to milliseconds.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

MeshPane& mesh_pane() {
    if (!g_pane) g_pane = std::make_unique<MeshPane>();
    return *g_pane;
}

void BM_PaneRedrawStoredBuffers(benchmark::State& state) {
    MeshPane& p = mesh_pane();
    if (!p.pane.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Outside the timing loop, so the upload is not counted.
    p.target.paint(p.device);  // the first frame uploads the mesh
    const double cpu_before = process_cpu_ms();
    for (auto _ : state) p.target.paint(p.device);
    // Process CPU per frame, which can exceed wall time when driver threads run alongside.
    state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu_before) / double(state.iterations());
    state.counters["triangles"] = 500000;
}
// At least two seconds of frames per run.
BENCHMARK(BM_PaneRedrawStoredBuffers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PaneRedrawClientArrays(benchmark::State& state) {
    MeshPane& p = mesh_pane();
    if (!p.pane.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Without a frame of a target the device draws straight from the arrays in memory.
    p.pane.make_current();
    const double cpu_before = process_cpu_ms();
    for (auto _ : state) {
        p.viewport.render(p.device);
        p.device.finish();
    }
    state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu_before) / double(state.iterations());
}
BENCHMARK(BM_PaneRedrawClientArrays)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Created before any benchmark and destroyed after g_pane, since the GL objects need it.
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_pane.reset();
    return 0;
}
