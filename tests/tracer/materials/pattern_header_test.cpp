/*
 * Checks the pattern header record on its own: the defaults a new header carries, how the noise
 * generator is read from the flag bits, how a crackle record gets and drops its cache, and what
 * copy_tpattern duplicates and what it shares. The copy test runs under the materials fixture and
 * compares allocation block counts before and after, so any part that a copy or destroy leaves
 * unreleased shows up as a leftover block.
 */
#include "tracer/materials/pattern_header.h"

#include <gtest/gtest.h>

#include "materials/materials_test_support.h"
#include "tracer/materials/patterns.h"
#include "tracer/materials/warps.h"

namespace tracer {
namespace {

TEST(PatternHeader, NewHeadersHaveTheStandardWave) {
    const PatternHeader h;
    EXPECT_EQ(h.type, kNoPattern);
    EXPECT_EQ(h.references, 1);
    EXPECT_EQ(h.frequency, 1.0f);
    EXPECT_EQ(h.phase, 0.0f);
    EXPECT_EQ(h.exponent, 1.0f);
    EXPECT_EQ(h.warps, nullptr);
    EXPECT_EQ(h.blend_map, nullptr);
}

TEST(PatternHeader, NoiseGeneratorComesFromTheFlags) {
    PatternHeader h;
    // With no header, or with the generator bits clear, the generator reads as 2.
    EXPECT_EQ(noise_generator(nullptr), 2);
    EXPECT_EQ(noise_generator(&h), 2);
    for (int g = 1; g <= 3; ++g) {
        // The generator sits in the bits from kNoiseGeneratorShift up, and kDontScaleBumpsFlag set
        // beside it must not change the reading: g = 3 reads back as 3.
        h.flags = static_cast<std::uint16_t>(kDontScaleBumpsFlag | (g << kNoiseGeneratorShift));
        EXPECT_EQ(noise_generator(&h), g);
    }
}

TEST(PatternHeader, CrackleRecordsStartWithTheStandardFormAndNoCell) {
    PatternHeader h;
    make_crackle_pattern(&h);
    const CrackleData& c = h.vals.crackle;
    EXPECT_EQ(h.type, kCracklePattern);
    EXPECT_EQ(c.form, (Vector3{-1.0, 1.0, 0.0}));
    EXPECT_EQ(c.metric, 2.0);
    EXPECT_EQ(c.offset, 0.0);
    EXPECT_EQ(c.solid, 0);
    EXPECT_NE(c.cache, nullptr);
    EXPECT_EQ(c.cached_hash, 0x8000000);
    destroy_tpattern(h);
    // destroy_tpattern nulls the cache pointer after releasing it.
    EXPECT_EQ(h.vals.crackle.cache, nullptr);
}

class PatternHeaderCopy : public testing::MaterialsTest {};

TEST_F(PatternHeaderCopy, CopiesOwnTheirPartsAndShareTheMap) {
    const AllocationStats before = allocation_stats();
    PatternHeader source;
    make_crackle_pattern(&source);
    source.warps = create_warp(kTurbulenceWarp);
    source.blend_map =
        testing::colour_map({{0.0f, testing::rgb(0, 0, 0)}, {1.0f, testing::rgb(1, 1, 1)}});
    source.vals.pigment = testing::plain_pigment(testing::rgb(1, 0, 0));
    Evaluate_TPat(&source, {0.5, 0.5, 0.5}, nullptr);  // fills the source's cache

    PatternHeader copy;
    // copy_tpattern must leave the target's reference count alone, so a count other than the
    // default is set first to prove it.
    copy.references = 7;
    copy_tpattern(copy, source);
    EXPECT_EQ(copy.references, 7);
    EXPECT_EQ(copy.type, kCracklePattern);
    EXPECT_NE(copy.warps, source.warps);
    // The blend map is shared rather than copied: its count rises to 2 here and drops back to 1
    // when the copy is destroyed.
    EXPECT_EQ(copy.blend_map, source.blend_map);
    EXPECT_EQ(source.blend_map->references, 2);
    EXPECT_NE(copy.vals.crackle.cache, source.vals.crackle.cache);
    // The copy has its own cache, marked empty with kNoCrackleCell, yet it must still give the
    // same value as the source.
    EXPECT_EQ(copy.vals.crackle.cached_hash, kNoCrackleCell);
    EXPECT_NE(copy.vals.pigment, source.vals.pigment);
    EXPECT_EQ(copy.vals.pigment->colour, testing::rgb(1, 0, 0));
    EXPECT_EQ(Evaluate_TPat(&copy, {0.5, 0.5, 0.5}, nullptr),
              Evaluate_TPat(&source, {0.5, 0.5, 0.5}, nullptr));

    destroy_tpattern(copy);
    EXPECT_EQ(source.blend_map->references, 1);
    destroy_tpattern(source);
    EXPECT_EQ(allocation_stats().blocks, before.blocks);
}

}  // namespace
}  // namespace tracer
