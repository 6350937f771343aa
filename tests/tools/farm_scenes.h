// Small scene files for the farm suites: balls and a block on the checkered floor under one
// light, seen by the perspective view camera, and a scene whose camera sits on its target.
#pragma once

#include <cstdio>
#include <string>

namespace farm_test {

inline std::string transform(double x, double y, double z, double scale) {
    // Column-major, as the engine keeps its matrices: the translation is the last column.
    char text[256];
    std::snprintf(text, sizeof text, "[%g,0,0,0,0,%g,0,0,0,0,%g,0,%g,%g,%g,1]", scale, scale, scale, x, y, z);
    return text;
}

inline std::string object(const char* kind, const char* name, const std::string& matrix) {
    return std::string(R"({"kind":")") + kind + R"(","name":")" + name + R"(","transforms":[)" + matrix +
           R"(],"material_name":"","generate_caustics":0,"receive_caustics":0,"photon_reflection":0,)"
           R"("photon_refraction":0,"casts_shadow":1,"panels":{}})";
}

// A point light; with `area_samples` above 0 an area light of that many samples a side, which
// makes the scene slow to render.
inline std::string light(double x, double y, double z, int area_samples) {
    const int samples = area_samples > 0 ? area_samples : 2;
    return R"({"kind":"point_light","name":"Lamp_1","transforms":[)" + transform(x, y, z, 1) +
           R"(],"material_name":"","generate_caustics":0,"receive_caustics":0,"photon_reflection":0,)"
           R"("photon_refraction":0,"casts_shadow":1,"panels":{},"area":{"enabled":)" +
           std::to_string(area_samples > 0 ? 1 : 0) + R"(,"samples_1":)" + std::to_string(samples) +
           R"(,"samples_2":)" + std::to_string(samples) +
           R"(,"axis_1":[1,0,0],"axis_2":[0,1,0]},"light":{"media_interaction":0,"media_attenuation":0,)"
           R"("colour":16777215,"power":1.0}})";
}

// `shift` moves the small ball, so that scenes made with different shifts give different pictures.
inline std::string lit_scene(double shift = 0, int area_samples = 0, const std::string& view_cameras = "{}") {
    return R"({"format":"Quorvane Scene","version":1,"items":[)" + object("sphere", "Ball_1", transform(0, 0, 0, 0.5)) +
           "," + object("sphere", "Ball_2", transform(0.7, -0.3 + shift, 0, 0.25)) + "," +
           object("box", "Block_1", transform(-0.4, 0.7, 0, 0.3)) + "," + light(3, 1, 4, area_samples) +
           R"(],"cameras":[],"view_cameras":)" + view_cameras + R"(,"materials":[]})";
}

// The scene with its own render settings: the picture size and antialiasing it is rendered with
// when the command line says nothing else.
inline std::string with_render_settings(std::string scene, int width, int height, bool antialias) {
    scene.insert(scene.size() - 1, R"(,"render_settings":{"width":)" + std::to_string(width) + R"(,"height":)" +
                                       std::to_string(height) + R"(,"antialiasing":)" + (antialias ? "1" : "0") + "}");
    return scene;
}

// The perspective camera with no direction: it sits on the point it looks at, which the
// tracer refuses when the render starts.
inline std::string camera_on_target_scene() {
    return lit_scene(0, 0,
                     R"({"Prespective":{"position":[2,2,2],"direction":[0,0,0],"up":[0,0,1],"projection":0,)"
                     R"("field_of_view":45,"aspect":1,"near":1,"far":1000}})");
}

}  // namespace farm_test
