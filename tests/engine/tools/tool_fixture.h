#pragma once
// A scene seen by an orthographic camera through a 200 × 200 pixel viewport, with its
// selection, for driving the tools with window coordinates as a pane does.

#include <utility>

#include "engine/meshes/primitive_meshes.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_selector.h"
#include "engine/view/camera.h"
#include "engine/view/viewport.h"
#include "engine_fixture.h"

namespace engine {

struct RedrawCounter : KRedrawListener {
    int redraws = 0;
    void redraw() override { ++redraws; }
};

struct RecordingObserver : KSelectionObserver {
    std::vector<std::string> seen;
    void selection_changed(KSceneSelector&, const std::string& what) override {
        seen.push_back(what);
    }
};

class ToolTest : public EngineTest {
protected:
    ToolTest() {
        viewport.camera = &camera;
        look_from({0, -20, 0});
        engine.add_redraw_listener(&redraws);
        selector.add_observer(&observer);
    }
    ~ToolTest() override { engine.remove_redraw_listener(&redraws); }

    // An orthographic view of ±10 units at 0.1 unit per pixel; from −y, x runs to the right
    // and z up the window.
    void look_from(const KVector& eye) {
        camera.look_at(eye, {0, 0, 0});
        camera.set_projection_kind(kOrthographic);
        camera.set_projection(90, 1, 10, 1000);
    }

    // Window pixels (y downwards) of a world point.
    std::pair<float, float> pixel_of(const KVector& p) const {
        const KMatrix c = camera.projection_matrix() * camera.view_matrix();
        const float x = c[0] * p.x + c[4] * p.y + c[8] * p.z + c[12];
        const float y = c[1] * p.x + c[5] * p.y + c[9] * p.z + c[13];
        const float w = c[3] * p.x + c[7] * p.y + c[11] * p.z + c[15];
        return {(x / w + 1) * 100, 200 - (y / w + 1) * 100};
    }

    void press(const std::pair<float, float>& at) {
        selector.set_view(&camera, &viewport);
        selector.press(at.first, at.second);
    }
    void move(const std::pair<float, float>& at) {
        selector.set_view(&camera, &viewport);
        selector.move(at.first, at.second, 1);
    }
    void release(const std::pair<float, float>& at) {
        selector.set_view(&camera, &viewport);
        selector.release(at.first, at.second);
    }
    // Press at from, move along the path, release at its end.
    void drag(const std::pair<float, float>& from,
              std::initializer_list<std::pair<float, float>> path) {
        press(from);
        auto last = from;
        for (const auto& p : path) {
            move(p);
            last = p;
        }
        release(last);
    }
    // The window point of a handle of the active tool.
    std::pair<float, float> handle(int which) const {
        return pixel_of(selector.active_tool()->handle_matrix(which).translation_part());
    }
    static std::pair<float, float> offset(std::pair<float, float> p, float dx, float dy) {
        return {p.first + dx, p.second + dy};
    }

    template <class Kind>
    Kind* add(const KVector& at = {0, 0, 0}) {
        auto* entity = new Kind();
        entity->transforms().push(KMatrix::translation(at));
        scene.add(entity);
        return entity;
    }
    // Selects what lies under the world point by clicking it.
    void click(const KVector& at) {
        press(pixel_of(at));
        release(pixel_of(at));
    }
    static const KMatrix& last_matrix(KEntity* entity) {
        return entity->transforms().at(entity->transforms().count() - 1);
    }

    KScene scene;
    KSceneSelector selector{&scene};
    KCamera camera{"Front"};
    KViewport viewport{nullptr, {0, 0, 200, 200}, false};
    RedrawCounter redraws;
    RecordingObserver observer;
};

}  // namespace engine
