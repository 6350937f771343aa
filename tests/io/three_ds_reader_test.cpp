#include "io/three_ds_reader.h"

#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>

#include <cstring>
#include <fstream>

#include "temp_dir.h"

namespace {

struct CameraSpec {
    const char* name;
    std::array<float, 3> position, target;
    float fov, near_range, far_range;
};

// Written with lib3ds itself, as a 3D Studio file of those cameras and nothing else.
void write_3ds(const std::string& path, const std::vector<CameraSpec>& cameras) {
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
    ASSERT_TRUE(lib3ds_file_save(file, path.c_str()));
    lib3ds_file_free(file);
}

TEST(ThreeDsReader, CamerasComeInListOrderWithTheirFields) {
    test_files::TempDir dir;
    const std::string path = dir.file("two.3ds");
    const std::vector<CameraSpec> specs{
        {"CamA", {1, 2, 3}, {4, 6, 8}, 50.0f, 0.5f, 800.0f},
        {"CamB", {-10, 0, 5}, {0, 0, 0}, 30.0f, 2.0f, 0.0f},
    };
    write_3ds(path, specs);
    const auto cameras = io::read_3ds_cameras(path);
    ASSERT_TRUE(cameras.has_value());
    ASSERT_EQ(cameras->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const io::Camera3ds& c = (*cameras)[i];
        EXPECT_EQ(c.name, specs[i].name);
        EXPECT_EQ(c.position, specs[i].position);
        EXPECT_EQ(c.target, specs[i].target);
        EXPECT_FLOAT_EQ(c.field_of_view, specs[i].fov);
        EXPECT_FLOAT_EQ(c.near_range, specs[i].near_range);
        EXPECT_FLOAT_EQ(c.far_range, specs[i].far_range);
    }
}

TEST(ThreeDsReader, FileWithoutCamerasGivesNone) {
    test_files::TempDir dir;
    const std::string path = dir.file("none.3ds");
    write_3ds(path, {});
    const auto cameras = io::read_3ds_cameras(path);
    ASSERT_TRUE(cameras.has_value());
    EXPECT_TRUE(cameras->empty());
}

TEST(ThreeDsReader, FilesLib3dsCannotLoadGiveNothing) {
    test_files::TempDir dir;
    const std::string empty = dir.file("empty.3ds");
    std::ofstream{empty};
    const std::string text = dir.file("text.3ds");
    std::ofstream(text) << "this is not a 3D Studio file\n";
    for (const std::string& path : {empty, text, dir.file("missing.3ds")})
        EXPECT_FALSE(io::read_3ds_cameras(path).has_value()) << path;
}

}  // namespace
