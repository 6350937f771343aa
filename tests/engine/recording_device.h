/*
 * Stands in for the GL device in tests by recording calls instead of drawing. Most overridden
 * calls append one text entry to calls, and those that carry data also keep it in typed vectors
 * (matrices, lines, last_vertices, colours, lights), so tests can compare geometry as well as call
 * order. add_light writes only to lights, and polygon mode is the only state the device reads
 * back. from() lets a test skip set-up calls and compare just the tail that begins at a chosen
 * entry.
 */
#pragma once
// A render device that writes down what it is asked to do, for checking frames and custom
// drawing without a GL context. Each call is one line: its name and, where it matters, its
// arguments.

#include <sstream>
#include <string>
#include <vector>

#include "engine/render/render_device.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/vertex_buffer.h"
#include "engine/view/camera.h"

namespace engine {

struct RecordedLine {
    KVector from, to;
    KColour colour;
};

class RecordingDevice : public KRenderDevice {
public:
    // One entry per call, in call order. Tests compare this vector whole, so the exact text of
    // each entry is part of what they check.
    std::vector<std::string> calls;
    std::vector<KMatrix> matrices;  // every multiplied matrix, in order
    std::vector<RecordedLine> lines;
    // Replaced by each draw_vertices call, so it only ever holds the latest buffer's vertices.
    std::vector<float> last_vertices;
    // All bits set until the first draw_vertices call, then that call's colour.
    std::uint32_t last_colour = 0xFFFFFFFF;
    std::vector<std::uint32_t> colours;  // of every draw_vertices call
    std::vector<std::string> lights;
    // Whatever set_polygon_mode last stored, returned by polygon_mode(); it is 3 before any call.
    int mode = 3;

    void push_model_view() override { calls.push_back("push"); }
    void pop_model_view() override { calls.push_back("pop"); }
    void multiply_model_view(const KMatrix& m) override {
        calls.push_back("multiply");
        matrices.push_back(m);
    }
    void load_model_view(const KMatrix&) override { calls.push_back("load model-view"); }
    void load_projection(const KMatrix&) override { calls.push_back("load projection"); }
    // Recorded by name only, so two cameras sharing a name give identical entries.
    void load_camera(const KCamera& camera) override { calls.push_back("camera " + camera.name()); }
    void set_viewport(int x, int y, int w, int h, bool scissor) override {
        std::ostringstream s;
        // Example: set_viewport(0, 0, 64, 48, true) gives "viewport 0 0 64 48 scissor"; with
        // scissor false the last word is left off.
        s << "viewport " << x << " " << y << " " << w << " " << h << (scissor ? " scissor" : "");
        calls.push_back(s.str());
    }
    void clear(const KColour& c) override {
        std::ostringstream s;
        // Only red, green and blue are written, so two clears that differ only in alpha record the
        // same entry.
        s << "clear " << c.r << " " << c.g << " " << c.b;
        calls.push_back(s.str());
    }
    void set_polygon_mode(int m) override {
        mode = m;
        calls.push_back("mode " + std::to_string(m));
    }
    int polygon_mode() const override { return mode; }
    void enable_lighting(bool on) override { calls.push_back(on ? "lighting on" : "lighting off"); }
    void enable_depth_test(bool on) override { calls.push_back(on ? "depth on" : "depth off"); }
    void force_material() override { calls.push_back("force"); }
    int apply_material(const KMaterial& m, int pass) override {
        calls.push_back("material " + m.name);
        // Returns how many texture layers remain after this pass, never below zero: with 3 layers,
        // pass 0 gives 2, pass 2 gives 0, and pass 5 also gives 0.
        return std::max(0, int(m.texture_layers.size()) - pass - 1);
    }
    // Adds nothing to calls. The returned index is the light's position in lights, counting from
    // 0, and a repeated light gets a new index.
    int add_light(const KLight& light) override {
        lights.push_back(light.name);
        return int(lights.size()) - 1;
    }
    void set_up_lights() override { calls.push_back("lights"); }
    void draw_line(const KVector& from, const KVector& to, const KColour& colour) override {
        calls.push_back("line");
        lines.push_back({from, to, colour});
    }
    void draw_buffer(const KVertexBuffer& b) override {
        calls.push_back("draw " + std::to_string(b.vertex_count));
    }
    void draw_vertices(const KVertexBuffer& b, std::uint32_t colour) override {
        std::ostringstream s;
        s << "vertices " << b.vertex_count;
        calls.push_back(s.str());
        last_vertices = b.vertices;
        last_colour = colour;
        colours.push_back(colour);
    }
    void set_line_width(float width) override {
        std::ostringstream s;
        s << "line width " << width;
        calls.push_back(s.str());
    }
    void finish() override { calls.push_back("finish"); }

    // The calls from the first one starting with prefix onwards (empty when there is none).
    std::vector<std::string> from(const std::string& prefix) const {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // rfind(prefix, 0) == 0 is a starts-with test, since it can only match at position 0.
            // An empty prefix matches the first call, so the whole list comes back.
            if (calls[i].rfind(prefix, 0) == 0) return {calls.begin() + long(i), calls.end()};
        }
        return {};
    }
};

}  // namespace engine
