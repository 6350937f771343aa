// One of each shape in plain colours, rendered through a RenderHost: their silhouettes land
// where the camera puts them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shapes/mesh_test_support.h"
#include "tracer/core/memory.h"
#include "tracer/materials/texture.h"
#include "tracer/render/camera.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"
#include "tracer/shapes/box.h"
#include "tracer/shapes/cone.h"
#include "tracer/shapes/disc.h"
#include "tracer/shapes/mesh.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"
#include "tracer/shapes/torus.h"

namespace {

using tracer::Colour;
using tracer::Vector3;

// Together with the camera's right of 4/3 and up of 1, a 160 × 120 image sees ±6.67 in x and ±5 in
// y on the plane z = 0, which is wide enough for shapes out to x = 5.7.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
const Vector3 kCameraLocation{0, 0, -10};

// Each shape gets its own colour, so the value of a single pixel tells which shape the ray met.
// Only the first three fields vary.
const Colour kBackground{0.1f, 0.1f, 0.2f, 0, 0};
const Colour kFloor{0.5f, 0.5f, 0.5f, 0, 0};
const Colour kSphere{1, 0, 0, 0, 0};
const Colour kBox{0, 1, 0, 0, 0};
const Colour kDisc{0, 0, 1, 0, 0};
const Colour kTorus{1, 1, 0, 0, 0};
const Colour kCone{1, 0, 1, 0, 0};
const Colour kCylinder{0, 1, 1, 0, 0};
const Colour kMesh{1, 0.6f, 0, 0, 0};

// Pixels start at −1 so that any pixel plot_pixel never wrote stays negative. aborted records
// whether on_abort was called.
struct CaptureHost : tracer::RenderHost {
    std::vector<int> pixels = std::vector<int>(kWidth * kHeight * 3, -1);
    bool aborted = false;
};

tracer::Texture* plain_texture(const Colour& colour) {
    tracer::Texture* texture = tracer::create_texture();
    texture->pigment = tracer::create_pigment();
    texture->pigment->type = tracer::kPlainPattern;
    texture->pigment->colour = colour;
    // Lit by ambient light alone, a surface shows exactly its pigment.
    texture->finish = tracer::create_finish();
    texture->finish->diffuse = 0.0f;
    for (float& channel : texture->finish->ambient) channel = 1.0f;
    return texture;
}

// Gives the object its one-colour texture, then post-processes it and links it into the scene.
void add(tracer::SceneObject* object, const Colour& colour) {
    object->type |= tracer::kTypeHasMaterial;
    tracer::add_texture_layer(object->texture, plain_texture(colour));
    tracer::post_process_object(object);
    tracer::link_object_to_scene(object);
}

// Shapes sit in two rows on z = 0, at x = −4.5, −1.5, 1.5 and 4.5: sphere, diamond, disc and torus
// around y = 2.5, then cone, cylinder and mesh around y = −1.5, with the fourth slot left empty.
// Below them is the floor.
void build_scene(tracer::RenderHost*) {
    tracer::Camera* camera = tracer::create_camera();
    camera->location = kCameraLocation;
    camera->direction = {0, 0, 1};
    camera->up = {0, 1, 0};
    camera->right = {4.0 / 3.0, 0, 0};
    tracer::g_scene.camera = camera;
    tracer::g_scene.background = kBackground;

    tracer::Sphere* sphere = tracer::create_sphere();
    sphere->centre = {-4.5, 2.5, 0};
    tracer::compute_sphere_bbox(sphere);
    add(sphere, kSphere);

    // A diamond: the box turned 45° about z.
    tracer::Box* box = tracer::create_box();
    // The half-size is 0.7, so after the 45° turn the side corners reach 0.7·√2 ≈ 0.99 from the
    // centre. The point (0.6, 0.6) has |x| + |y| = 1.2 and falls outside.
    box->corner1 = {-0.7, -0.7, -0.7};
    box->corner2 = {0.7, 0.7, 0.7};
    box->own_transform = tracer::create_transform();
    // The rotation is made first and the translation composed after it, so the box turns about its
    // own centre before it moves.
    tracer::make_rotation_transform(*box->own_transform, {0, 0, 45});
    tracer::Transform step;
    tracer::make_translation_transform(step, {-1.5, 2.5, 0});
    tracer::compose_transforms(*box->own_transform, step);
    tracer::compute_box_bbox(box);
    add(box, kBox);

    tracer::Disc* disc = tracer::create_disc();
    disc->centre = {1.5, 2.5, 0};
    // The normal faces the camera. An inner radius squared of 0.09 means a hole of radius 0.3,
    // which is why the disc's centre pixel shows what is behind it.
    disc->normal = {0, 0, -1};
    disc->inner_radius_squared = 0.09;
    tracer::compute_disc(disc);
    add(disc, kDisc);

    // Its hole faces the camera.
    tracer::Torus* torus = tracer::create_torus();
    // The ring covers distances from 0.55 to 1.05 from its centre, so offset 0.8 is covered while
    // offsets 0 and 1.2 are not. create_torus already supplies own_transform, unlike the box
    // above.
    torus->major_radius = 0.8;
    torus->minor_radius = 0.25;
    tracer::make_rotation_transform(*torus->own_transform, {90, 0, 0});
    tracer::make_translation_transform(step, {4.5, 2.5, 0});
    tracer::compose_transforms(*torus->own_transform, step);
    tracer::compute_torus_box(torus);
    add(torus, kTorus);

    // Wide base below, point on top (the set-up swaps the ends).
    tracer::Cone* cone = tracer::create_cone();
    // The radius shrinks linearly from 1 at y = −2.5 to 0 at y = −0.5. At y = −2.3 it is 0.9,
    // which covers offset 0.7; at y = −0.8 it is 0.15, which leaves offset 0.5 bare.
    cone->base = {-4.5, -2.5, 0};
    cone->base_radius = 1.0;
    cone->apex = {-4.5, -0.5, 0};
    cone->apex_radius = 0.0;
    tracer::compute_cone(cone);
    add(cone, kCone);

    // Equal end radii of 0.8 make a straight cylinder between y = −2.5 and y = −0.5.
    tracer::Cone* cylinder = tracer::create_cylinder();
    cylinder->base = {-1.5, -2.5, 0};
    cylinder->apex = {-1.5, -0.5, 0};
    cylinder->apex_radius = cylinder->base_radius = 0.8;
    tracer::compute_cone(cylinder);
    add(cylinder, kCylinder);

    // The two triangles share the edge from c − 0.9x to c + 0.9x and together form a diamond with
    // half-diagonal 0.9. make_mesh stores their shared vertices once. The point offset (0.6, 0.6)
    // has a sum of 1.2, which lies outside.
    const Vector3 c{1.5, -1.5, 0};
    tracer::Mesh* mesh = shapes_test::make_mesh(
        {{{c + Vector3{-0.9, 0, 0}, c + Vector3{0, -0.9, 0}, c + Vector3{0.9, 0, 0}}},
         {{c + Vector3{-0.9, 0, 0}, c + Vector3{0.9, 0, 0}, c + Vector3{0, 0.9, 0}}}});
    add(mesh, kMesh);

    tracer::Plane* floor = tracer::create_plane();
    // As in the plane tests, where distance −1 gave y = 1, distance 4 puts the floor at y = −4.
    floor->distance = 4.0;
    add(floor, kFloor);
}

// The pixel whose primary ray passes through the world point.
struct Pixel {
    int x, y;
};
// The world point is projected onto the screen at depth 1, then scaled to pixels with row 0 at the
// top. Example (−4.5, 2.5, 0): d = (−0.45, 0.25, 1), sx = −0.3375, x = lround(0.1625·160 − 0.5) =
// lround(25.5) = 26, y = lround(119.5 − 0.75·120) = lround(29.5) = 30. This is only meaningful for
// points in front of the camera.
Pixel pixel_of(const Vector3& p) {
    const Vector3 d = (p - kCameraLocation) * (1.0 / (p.z - kCameraLocation.z));
    const double sx = d.x / (4.0 / 3.0), sy = d.y;
    return {int(std::lround((sx + 0.5) * kWidth - 0.5)),
            int(std::lround((kHeight - 0.5) - (sy + 0.5) * kHeight))};
}

class ShapesRender : public ::testing::Test {
protected:
    // The scene is rendered once for every test in the suite. Blocks are counted around
    // run_render, so anything the render takes must be given back by the time it returns.
    static void SetUpTestSuite() {
        const long blocks_before = tracer::allocation_stats().blocks;
        host_ = new CaptureHost;
        host_->setup_options = [](tracer::RenderHost*) {
            tracer::g_scene.width = kWidth;
            tracer::g_scene.height = kHeight;
            tracer::g_options.output_to_file = false;
        };
        host_->build_scene = build_scene;
        host_->on_abort = [](tracer::RenderHost* h) {
            static_cast<CaptureHost*>(h)->aborted = true;
        };
        host_->plot_pixel = [](tracer::RenderHost* h, int x, int y, int r, int g, int b, int) {
            auto& pixels = static_cast<CaptureHost*>(h)->pixels;
            // Rows are stored one after another, three channels per pixel. For example, pixel (26,
            // 30) starts at (30·160 + 26)·3 = 14478.
            const std::size_t at = std::size_t(y * kWidth + x) * 3;
            pixels[at] = r;
            pixels[at + 1] = g;
            pixels[at + 2] = b;
        };
        host_->run_render();
        leaked_ = tracer::allocation_stats().blocks - blocks_before;
    }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }

    static void expect_colour(const Vector3& at, const Colour& colour, const char* what) {
        const Pixel p = pixel_of(at);
        ASSERT_TRUE(p.x >= 0 && p.x < kWidth && p.y >= 0 && p.y < kHeight) << what;
        const std::size_t index = std::size_t(p.y * kWidth + p.x) * 3;
        // Channels are expected to be truncated to whole numbers, so the floor's 0.5 becomes 127.
        const int expected[3] = {int(colour.red * 255.0), int(colour.green * 255.0),
                                 int(colour.blue * 255.0)};
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(host_->pixels[index + std::size_t(c)], expected[c])
                << what << " at pixel (" << p.x << ", " << p.y << ") channel " << c;
    }
    // What a ray meeting no shape shows: the floor below the horizon, the background above.
    static Colour empty(const Vector3& at) {
        // The floor is horizontal at y = −4, so a ray aimed below the camera's height eventually
        // meets it, while any other ray shows the background.
        return at.y < kCameraLocation.y ? kFloor : kBackground;
    }

    static CaptureHost* host_;
    static long leaked_;
};

CaptureHost* ShapesRender::host_ = nullptr;
long ShapesRender::leaked_ = 0;

TEST_F(ShapesRender, FinishesPaintingEveryPixelAndFreesItsBlocks) {
    EXPECT_FALSE(host_->aborted);
    // No channel below 0 means that every pixel was plotted at least once.
    for (const int channel : host_->pixels) ASSERT_GE(channel, 0);
    EXPECT_EQ(leaked_, 0);
}

TEST_F(ShapesRender, EachShapeCoversItsCentre) {
    expect_colour({-4.5, 2.5, 0}, kSphere, "sphere");
    expect_colour({-1.5, 2.5, 0}, kBox, "box");
    expect_colour({-4.5, -1.5, 0}, kCone, "cone");
    expect_colour({-1.5, -1.5, 0}, kCylinder, "cylinder");
    expect_colour({1.5, -1.5, 0}, kMesh, "mesh");
    // This point lies on the floor plane itself, behind the row of shapes.
    expect_colour({0, -4, 2}, kFloor, "floor");
}

TEST_F(ShapesRender, SilhouettesHaveTheirShapes) {
    struct Case {
        const char* what;
        Vector3 at;
        bool covered;
        Colour colour;
    };
    const Case cases[] = {
        {"sphere rim", {-4.5 + 0.85, 2.5, 0}, true, kSphere},
        {"beside the sphere", {-4.5 + 1.2, 2.5, 0}, false, {}},
        {"diamond's side corner", {-1.5 + 0.85, 2.5, 0}, true, kBox},
        {"beside the diamond's flank", {-1.5 + 0.6, 2.5 + 0.6, 0}, false, {}},
        {"disc hole", {1.5, 2.5, 0}, false, {}},
        {"disc ring", {1.5 + 0.65, 2.5, 0}, true, kDisc},
        {"beside the disc", {1.5, 2.5 + 1.15, 0}, false, {}},
        {"torus hole", {4.5, 2.5, 0}, false, {}},
        {"torus ring", {4.5, 2.5 + 0.8, 0}, true, kTorus},
        {"outside the torus", {4.5 + 1.2, 2.5, 0}, false, {}},
        {"cone foot", {-4.5 + 0.7, -2.3, 0}, true, kCone},
        {"beside the cone's point", {-4.5 + 0.5, -0.8, 0}, false, {}},
        {"cylinder edge", {-1.5 + 0.7, -2.3, 0}, true, kCylinder},
        {"above the cylinder", {-1.5, -0.3, 0}, false, {}},
        {"mesh corner", {1.5 + 0.8, -1.5, 0}, true, kMesh},
        {"outside the mesh diamond", {1.5 + 0.6, -1.5 + 0.6, 0}, false, {}},
        {"empty slot", {4.5, -1.5, 0}, false, {}},
        {"between the rows", {0, 0.5, 0}, false, {}},
    };
    // A case that is not covered must show whatever an empty ray shows at that spot.
    for (const Case& c : cases) expect_colour(c.at, c.covered ? c.colour : empty(c.at), c.what);
}

}  // namespace
