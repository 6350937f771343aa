// Fog, rainbow and sky sphere records: defaults, copies and release, the rainbow's frame, the
// sky sphere's transform, and the scene freeing its atmosphere at the end of a render.

#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "tracer/atmosphere/fog.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/core/memory.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/warps.h"
#include "tracer/media/media.h"
#include "tracer/render/options.h"

namespace tracer {
namespace {

// The block count is taken when the fixture is built, before the test body runs. TearDown compares
// against it, so every record, copy and pigment a test makes must be freed by its end.
class AtmosphereRecords : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(allocation_stats().blocks, before_) << "records left behind"; }
    long before_ = allocation_stats().blocks;
};

// The caller gets a fresh pigment. Tests attach it to a record and free it only by destroying that
// record, which the block count then holds to account.
Pigment* plain(float r, float g, float b) {
    Pigment* p = create_pigment();
    p->type = kPlainPattern;
    p->colour = Colour{r, g, b, 0, 0};
    return p;
}

TEST_F(AtmosphereRecords, FogDefaultsCopyAndList) {
    Fog* fog = create_fog();
    EXPECT_EQ(fog->fog_type, kConstantFog);
    EXPECT_EQ(fog->distance, 0.0);
    EXPECT_EQ(fog->up, (Vector3{0, 1, 0}));
    EXPECT_FLOAT_EQ(fog->turb_depth, 0.5f);
    EXPECT_EQ(fog->turbulence, nullptr);
    fog->turbulence = static_cast<TurbulenceWarp*>(create_warp(kTurbulenceWarp));
    fog->turbulence->turbulence = Vector3{0.5, 0.5, 0.5};
    fog->next = create_fog();
    // The copy gets its own turbulence warp with equal values, but not the chain: its next stays
    // null.
    Fog* copy = copy_fog(fog);
    ASSERT_NE(copy->turbulence, nullptr);
    EXPECT_NE(copy->turbulence, fog->turbulence);
    EXPECT_EQ(copy->turbulence->turbulence, fog->turbulence->turbulence);
    EXPECT_EQ(copy->next, nullptr);
    // destroy_fogs frees the whole chain, fog->next included. destroy_fog frees the lone copy.
    destroy_fogs(fog);
    destroy_fog(copy);
    // A null fog copies to null.
    EXPECT_EQ(copy_fog(nullptr), nullptr);
}

TEST_F(AtmosphereRecords, RainbowDefaultsAndCopies) {
    Rainbow* bow = create_rainbow();
    EXPECT_EQ(bow->distance, 10000000.0);
    EXPECT_EQ(bow->arc_angle, 180.0);
    EXPECT_EQ(bow->falloff_angle, 180.0);
    EXPECT_EQ(bow->width, 0.0);
    EXPECT_EQ(bow->up, (Vector3{0, 1, 0}));
    EXPECT_EQ(bow->right, (Vector3{1, 0, 0}));
    bow->pigment = plain(1, 0, 0);
    bow->next = create_rainbow();
    // The pigment is copied deeply and the list link is dropped, as with fogs.
    Rainbow* copy = copy_rainbow(bow);
    EXPECT_NE(copy->pigment, bow->pigment);
    EXPECT_EQ(copy->pigment->colour, bow->pigment->colour);
    EXPECT_EQ(copy->next, nullptr);
    destroy_rainbows(bow);
    destroy_rainbow(copy);
}

TEST_F(AtmosphereRecords, RainbowFrameIsMadeOrthonormal) {
    Rainbow* bow = create_rainbow();
    bow->direction = Vector3{0, 0, 3};
    bow->up = Vector3{0, 2, 2};
    // The direction (0, 0, 3) is normalised to (0, 0, 1), and up is made perpendicular to it.
    orthonormalise_rainbow(bow);
    EXPECT_EQ(bow->direction, (Vector3{0, 0, 1}));
    // right = up × direction with up (0, 1, 1)/√2: (1/√2, 0, 0) normalised to (1, 0, 0).
    EXPECT_NEAR(bow->right.x, 1.0, 1e-12);
    EXPECT_NEAR(bow->right.y, 0.0, 1e-12);
    // up comes out as direction × right = (0, 0, 1) × (1, 0, 0) = (0, 1, 0).
    EXPECT_NEAR(bow->up.y, 1.0, 1e-12);
    EXPECT_NEAR(bow->up.z, 0.0, 1e-12);
    destroy_rainbow(bow);
}

TEST_F(AtmosphereRecords, RainbowVectorErrorsAreFatalWithTheirTexts) {
    struct Case {
        Vector3 direction, up;
        const char* text;
    };
    // A direction of length 1e-6 already counts as zero. An up of (0, 0, -5) points opposite the
    // direction and is still rejected as co-linear.
    const Case cases[] = {{{0, 0, 1e-6}, {0, 1, 0}, "Local_Rainbow's direction vector is zero."},
                          {{0, 0, 1}, {0, 0, 0}, "Local_Rainbow's up vector is zero."},
                          {{0, 0, 1}, {0, 0, -5}, "Local_Rainbow's up and direction vector are co-linear."}};
    for (const Case& c : cases) {
        // Each case gets its own recorder, so only that case's fatal text is searched.
        tracer_test::MessageRecorder recorder;
        Rainbow* bow = create_rainbow();
        bow->direction = c.direction;
        bow->up = c.up;
        // After the abort the record still belongs to the test and is freed below.
        EXPECT_THROW(orthonormalise_rainbow(bow), RenderAbort);
        EXPECT_TRUE(recorder.of_kind(kFatalStream).find(c.text) != std::string::npos) << recorder.all();
        destroy_rainbow(bow);
    }
}

TEST_F(AtmosphereRecords, SkySpherePigmentsAndTransform) {
    SkySphere* sky = create_sky_sphere();
    // A new sky sphere has no pigments but already has a transform.
    EXPECT_EQ(sky->count, 0);
    ASSERT_NE(sky->transform, nullptr);
    add_sky_sphere_pigment(sky, plain(0, 0, 1));
    add_sky_sphere_pigment(sky, plain(1, 1, 1));
    EXPECT_EQ(sky->count, 2);
    translate_sky_sphere(sky, Vector3{1, 0, 0});
    rotate_sky_sphere(sky, Vector3{0, 0, 90});
    scale_sky_sphere(sky, Vector3{1, 3, 1});
    // The steps stack in call order. The origin goes to (1, 0, 0) by translation, to (0, 1, 0) by
    // the 90° turn about z, and to (0, 3, 0) by the y scale of 3.
    const Vector3 p = transform_point(*sky->transform, Vector3{0, 0, 0});
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, 3.0, 1e-12);
    // The copy has its own pigments and transform, and it maps points the same way.
    SkySphere* copy = copy_sky_sphere(sky);
    ASSERT_EQ(copy->count, 2);
    EXPECT_NE(copy->pigments[1], sky->pigments[1]);
    EXPECT_EQ(copy->pigments[1]->colour, sky->pigments[1]->colour);
    EXPECT_NE(copy->transform, sky->transform);
    EXPECT_EQ(transform_point(*copy->transform, Vector3{0, 0, 0}), p);
    destroy_sky_sphere(sky);
    destroy_sky_sphere(copy);
}

TEST_F(AtmosphereRecords, TheSceneFreesItsAtmosphereWhenTheRenderEnds) {
    tracer_test::ScratchDirectory scratch;
    tracer_test::TestHost host;
    // These hooks run inside run_render. One turns off file output and the other fills g_scene
    // with two fogs, a rainbow, a sky sphere and media.
    host.options = [] { g_options.output_to_file = false; };
    host.scene = [] {
        g_scene.fog_list = create_fog();
        g_scene.fog_list->next = create_fog();
        g_scene.rainbow_list = create_rainbow();
        g_scene.rainbow_list->pigment = plain(1, 0, 0);
        g_scene.sky_sphere = create_sky_sphere();
        add_sky_sphere_pigment(g_scene.sky_sphere, plain(0, 0, 1));
        g_scene.atmospheric_media = create_media();
    };
    host.run_render();
    EXPECT_EQ(host.aborts, 0);
    // Once the render ends, each scene pointer is null. The fixture's count also shows the records
    // and their pigments were freed.
    EXPECT_EQ(g_scene.fog_list, nullptr);
    EXPECT_EQ(g_scene.rainbow_list, nullptr);
    EXPECT_EQ(g_scene.sky_sphere, nullptr);
    EXPECT_EQ(g_scene.atmospheric_media, nullptr);
}

}  // namespace
}  // namespace tracer
