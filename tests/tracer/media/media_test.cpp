// Media records: defaults, deep copies, completion before a render, the inverse chi-square
// and the interiors that own media.

#include "tracer/media/media.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/interior/interior.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/warps.h"

namespace tracer {
namespace {

// Fixture that checks, after each test, that the allocator holds exactly as many blocks as it did
// before the test, so every record a test creates must be destroyed or released by the end of it.
class MediaRecords : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(allocation_stats().blocks, before_) << "records left behind"; }
    // Set when the fixture is constructed, before the test body runs, so any block the body
    // allocates and never frees makes TearDown fail.
    long before_ = allocation_stats().blocks;
};

// Builds a medium with a chain of two plain density pigments, so copying, post processing and
// transforming can be checked on more than the first pigment; the caller destroys it with
// destroy_media.
Media* media_with_density() {
    Media* media = create_media();
    media->density = create_pigment();
    media->density->type = kPlainPattern;
    media->density->colour = Colour{0.5f, 0.5f, 0.5f, 0, 0};
    media->density->next = create_pigment();
    media->density->next->type = kPlainPattern;
    return media;
}

TEST_F(MediaRecords, NewMediaHaveTheirDefaults) {
    Media* m = create_media();
    EXPECT_EQ(m->scattering_type, kIsotropicScattering);
    EXPECT_EQ(m->intervals, 10);
    EXPECT_EQ(m->min_samples, 1);
    EXPECT_EQ(m->max_samples, 1);
    EXPECT_EQ(m->sample_method, kUniformRandomSampling);
    EXPECT_DOUBLE_EQ(m->scattering_extinction, 1.0);
    EXPECT_DOUBLE_EQ(m->ratio, 0.9);
    EXPECT_DOUBLE_EQ(m->confidence, 0.9);
    EXPECT_DOUBLE_EQ(m->variance, 1.0 / 128.0);
    EXPECT_DOUBLE_EQ(m->aa_threshold, 0.1);
    EXPECT_EQ(m->aa_level, 3);
    EXPECT_EQ(m->density, nullptr);
    destroy_media(m);
}

// post_media runs before the second record is attached, so only the first record has sample
// thresholds; with max_samples 3 the array has at least three entries, which makes index 2 valid.
TEST_F(MediaRecords, CopiesAreDeepAndListsKeepTheirOrder) {
    Media* first = media_with_density();
    first->max_samples = 3;
    post_media(first);
    first->next_media = create_media();
    first->next_media->intervals = 7;
    Media* copy = copy_media_list(first);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->density, first->density);
    ASSERT_NE(copy->density->next, nullptr);
    EXPECT_NE(copy->sample_thresholds, first->sample_thresholds);
    EXPECT_EQ(copy->sample_thresholds[2], first->sample_thresholds[2]);
    ASSERT_NE(copy->next_media, nullptr);
    EXPECT_EQ(copy->next_media->intervals, 7);
    // copy_media copies one record and leaves next_media null, while copy_media_list above keeps
    // the chain.
    Media* single = copy_media(first);
    EXPECT_EQ(single->next_media, nullptr);
    destroy_media(first);
    destroy_media(copy);
    destroy_media(single);
    // A null medium copies to null.
    EXPECT_EQ(copy_media(nullptr), nullptr);
}

// Extinction is absorption plus scattering scaled by scattering_extinction, channel by channel:
// red 0 + 0.2 × 0.5 = 0.1, green 0.3 + 0 = 0.3, filter 0.1 × 0.5 = 0.05, transmit 0.2 + 0 = 0.2.
TEST_F(MediaRecords, PostMediaComputesExtinctionFlagsAndThresholds) {
    Media* m = create_media();
    m->scattering = Colour{0.2f, 0.0f, 0.0f, 0.1f, 0.0f};
    m->absorption = Colour{0.0f, 0.3f, 0.0f, 0.0f, 0.2f};
    m->scattering_extinction = 0.5;
    m->max_samples = 4;
    m->variance = 0.01;
    post_media(m);
    EXPECT_FLOAT_EQ(m->extinction.red, 0.1f);
    EXPECT_FLOAT_EQ(m->extinction.green, 0.3f);
    EXPECT_FLOAT_EQ(m->extinction.filter, 0.05f);
    EXPECT_FLOAT_EQ(m->extinction.transmit, 0.2f);
    EXPECT_EQ(m->has_absorption, 1);
    EXPECT_EQ(m->has_scattering, 1);
    EXPECT_EQ(m->has_extinction, 1);
    // Emission was left at its default, so only the emission flag stays clear.
    EXPECT_EQ(m->has_emission, 0);
    // No density pigment, so the medium counts as constant.
    EXPECT_EQ(m->is_constant, 1);
    // threshold[i] = variance / chdtri(n − 1, c) · chdtri(i + 1, c): the entry for n − 1 degrees
    // is the variance itself, and the list grows with the degrees of freedom.
    ASSERT_NE(m->sample_thresholds, nullptr);
    // With max_samples 4, n − 1 = 3; index 2 uses chdtri(3, c), which cancels the divisor and
    // leaves the variance, 0.01.
    EXPECT_NEAR(m->sample_thresholds[2], 0.01, 1e-12);
    for (int i = 1; i < 4; ++i) EXPECT_GT(m->sample_thresholds[i], m->sample_thresholds[i - 1]);
    destroy_media(m);

    // A density pattern makes the medium non-constant, no absorption or scattering leaves it
    // without extinction, and with max_samples still 1 its single threshold is 0; post_media also
    // marks every pigment of the density chain as post processed.
    Media* single = media_with_density();
    post_media(single);
    EXPECT_EQ(single->is_constant, 0);
    EXPECT_EQ(single->has_extinction, 0);
    EXPECT_EQ(single->sample_thresholds[0], 0.0);
    EXPECT_TRUE(single->density->flags & kPostDoneFlag);
    EXPECT_TRUE(single->density->next->flags & kPostDoneFlag);
    destroy_media(single);
}

// Case values are upper-tail quantiles: for df 2 the tail is exp(−x/2), so p 0.5 gives x = 2 ln 2
// ≈ 1.386. The tolerance is relative once x exceeds 1.
TEST_F(MediaRecords, ChdtriMatchesKnownQuantiles) {
    struct Case {
        double df, p, x;
    };
    // Closed forms: df 2 gives −2 ln p; the others are standard table values.
    const Case cases[] = {{2, 0.5, -2.0 * std::log(0.5)}, {2, 0.9, -2.0 * std::log(0.9)},
                          {1, 0.05, 3.841458820694124},   {10, 0.9, 4.865182052},
                          {4, 0.01, 13.276704135987622}};
    for (const Case& c : cases) EXPECT_NEAR(chdtri(c.df, c.p), c.x, 1e-8 * std::max(1.0, c.x)) << c.df << " " << c.p;
}

// A degree count of 0.5 and a probability of 1.5 both abort the render, and the message prints
// both arguments with six decimals.
TEST_F(MediaRecords, ChdtriRefusesIllegalValuesWithAFatalError) {
    tracer_test::MessageRecorder recorder;
    EXPECT_THROW(chdtri(0.5, 0.9), RenderAbort);
    EXPECT_TRUE(recorder.contains("Illegal values fd=0.500000 and y=0.900000 in chdtri().")) << recorder.all();
    EXPECT_THROW(chdtri(3.0, 1.5), RenderAbort);
    EXPECT_TRUE(recorder.contains("Illegal values fd=3.000000 and y=1.500000 in chdtri()."));
}

TEST_F(MediaRecords, TransformMediaMovesEveryDensityOfTheList) {
    Media* m = media_with_density();
    m->next_media = media_with_density();
    Transform t;
    make_translation_transform(t, Vector3{1, 2, 3});
    transform_media(m, t);
    for (Media* each = m; each != nullptr; each = each->next_media)
        for (Pigment* p = each->density; p != nullptr; p = p->next) {
            ASSERT_NE(p->warps, nullptr);
            EXPECT_EQ(p->warps->type, kTransformWarp);
        }
    destroy_media(m);
}

// Transforming the copy warps only the copy's density, which shows the copy's media are its own.
// The extra reference keeps the interior and its media alive through the first release; the second
// release and the release of the copy free the rest, which the fixture's block count then checks.
TEST_F(MediaRecords, InteriorsCopyAndFreeTheirMedia) {
    Interior* interior = create_interior();
    interior->media = media_with_density();
    interior->media->next_media = create_media();
    Interior* copy = copy_interior(interior);
    ASSERT_NE(copy->media, nullptr);
    EXPECT_NE(copy->media, interior->media);
    ASSERT_NE(copy->media->next_media, nullptr);
    Transform t;
    make_scaling_transform(t, Vector3{2, 2, 2});
    transform_interior(copy, t);
    EXPECT_NE(copy->media->density->warps, nullptr);
    EXPECT_EQ(interior->media->density->warps, nullptr);
    reference_interior(interior);
    release_interior(interior);
    EXPECT_NE(interior->media, nullptr) << "still referenced";
    release_interior(interior);
    release_interior(copy);
}

}  // namespace
}  // namespace tracer
