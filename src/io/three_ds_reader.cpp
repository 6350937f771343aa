#include "io/three_ds_reader.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>

#include <cstring>
#include <memory>

namespace io {

std::optional<std::vector<Camera3ds>> read_3ds_cameras(const std::string& path) {
    std::unique_ptr<Lib3dsFile, void (*)(Lib3dsFile*)> file(lib3ds_file_load(path.c_str()),
                                                            &lib3ds_file_free);
    if (!file) return std::nullopt;
    constexpr float kFrame = 0.0f;
    if (!(file->frames < kFrame)) lib3ds_file_eval(file.get(), kFrame);
    std::vector<Camera3ds> cameras;
    for (const Lib3dsCamera* c = file->cameras; c != nullptr; c = c->next) {
        Camera3ds camera;
        camera.name.assign(c->name, strnlen(c->name, sizeof c->name));
        camera.position = {c->position[0], c->position[1], c->position[2]};
        camera.target = {c->target[0], c->target[1], c->target[2]};
        camera.field_of_view = c->fov;
        camera.near_range = c->near_range;
        camera.far_range = c->far_range;
        cameras.push_back(camera);
    }
    return cameras;
}

}  // namespace io
