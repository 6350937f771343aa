#pragma once
// Writes 3D Studio files of cameras with lib3ds itself, so the reader and the import are tested
// against files a real writer made.

#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>

#include <array>
#include <string>
#include <vector>

namespace test_files {

struct CameraSpec {
    const char* name;
    std::array<float, 3> position, target;
    float fov, near_range, far_range;
};

// A file of those cameras and nothing else.
inline void write_3ds(const std::string& path, const std::vector<CameraSpec>& cameras) {
    Lib3dsFile* file = lib3ds_file_new();
    for (const CameraSpec& spec : cameras) {
        Lib3dsCamera* camera = lib3ds_camera_new(spec.name);
        for (int c = 0; c < 3; ++c) {
            camera->position[c] = spec.position[std::size_t(c)];
            camera->target[c] = spec.target[std::size_t(c)];
        }
        camera->fov = spec.fov;
        camera->near_range = spec.near_range;
        camera->far_range = spec.far_range;
        lib3ds_file_insert_camera(file, camera);
    }
    const bool saved = lib3ds_file_save(file, path.c_str());
    lib3ds_file_free(file);
    ASSERT_TRUE(saved) << path;
}

}  // namespace test_files
