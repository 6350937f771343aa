#pragma once
// Cameras of 3D Studio files, read through lib3ds: the file is evaluated at frame 0 (unless its
// frame count is below 0) and its camera list taken from the head. Meshes, lights, materials
// and key frames are not read.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace io {

struct Camera3ds {
    std::string name;  // up to 64 characters
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> target{0, 0, 0};
    float field_of_view = 45.0f;  // degrees
    float near_range = 0.0f;
    float far_range = 0.0f;
};

// The cameras in the order of the file's camera list, or nothing when lib3ds cannot load the
// file (an empty or foreign file among them).
std::optional<std::vector<Camera3ds>> read_3ds_cameras(const std::string& path);

}  // namespace io
