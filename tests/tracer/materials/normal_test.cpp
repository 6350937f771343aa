/*
 * Checks perturb_normal for each normal kind against formulas built from noise, vector_noise, the
 * wave tables and slope maps. It also covers slope_lookup's Hermite curve, transform warps,
 * storing the result in the hit, kinds with no normal form, and Post_Tnormal. NormalTest extends
 * MaterialsTest by recording the block count after setup and requiring the same count at teardown,
 * so every test must destroy what it creates. Its helpers build a record of a given kind and
 * amount, return the perturbed copy of a normal, and build a two-entry normal map.
 */
#include "tracer/materials/normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "materials/materials_test_support.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/patterns.h"
#include "tracer/materials/texture.h"
#include "tracer/materials/warps.h"
#include "tracer/objects/object.h"

namespace tracer {
namespace {

using testing::expect_vector_near;

const Vector3 kUp{0.0, 1.0, 0.0};
const Vector3 kPoints[] = {{0.3, 0.7, 0.1}, {-2.25, 1.5, -3.75}, {12.01, -7.5, 0.999}};

class NormalTest : public testing::MaterialsTest {
protected:
    void SetUp() override {
        MaterialsTest::SetUp();
        // The count is taken after the base setup, so the noise tables are not counted. Teardown
        // checks it before the base frees the tables.
        before_ = allocation_stats();
    }
    void TearDown() override {
        EXPECT_EQ(allocation_stats().blocks, before_.blocks) << "records left behind";
        MaterialsTest::TearDown();
    }

    static TNormal* normal_of(int kind, float amount = 0.5f) {
        TNormal* n = create_tnormal();
        n->type = static_cast<std::uint16_t>(kind);
        n->amount = amount;
        return n;
    }

    // The normal is passed by value, so the caller's vector is left unchanged.
    static Vector3 perturbed(const TNormal* n, const Vector3& point, Vector3 normal = kUp) {
        perturb_normal(normal, n, point, nullptr);
        return normal;
    }

    // Entry 0 keeps value 0 from creation, and entry 1 is reset to value 1.0 with its other fields
    // zeroed. The map holds the given records, so callers pass copies of any record they still use
    // themselves.
    static BlendMap* normal_map(TNormal* lo, TNormal* hi) {
        BlendMap* map = create_blend_map();
        map->map_type = kNormalMap;
        map->count = 2;
        map->entries = create_blend_map_entries(2);
        map->entries[0].normal = lo;
        // The brace assignment sets value to 1.0 and zeroes the entry's other fields, including
        // its normal, so the normal is set again on the next line.
        map->entries[1] = {1.0f};
        map->entries[1].normal = hi;
        return map;
    }

private:
    AllocationStats before_;
};

TEST_F(NormalTest, NewRecordsHaveTheStandardAmountAndDelta) {
    TNormal* n = create_tnormal();
    EXPECT_EQ(n->type, kNoPattern);
    EXPECT_EQ(n->amount, 0.5f);
    EXPECT_EQ(n->delta, 0.02f);
    EXPECT_EQ(n->references, 1);
    destroy_tnormal(n);
}

TEST_F(NormalTest, DedicatedFormsBendTheNormalByTheirVectors) {
    TNormal* bumps = normal_of(kBumpsPattern, 0.25f);
    TNormal* dents = normal_of(kDentsPattern, 0.75f);
    TNormal* wrinkles = normal_of(kWrinklesPattern, 0.125f);
    for (const Vector3& p : kPoints) {
        // Bumps add vector_noise scaled by amount. Dents scale it by amount·noise³. Wrinkles sum
        // ten octaves of absolute vector noise at scale 2ᵏ with weight 1/2ᵏ.
        expect_vector_near(perturbed(bumps, p), normalize(kUp + vector_noise(p) * 0.25), 1e-12);
        const double n = noise(p, nullptr);
        expect_vector_near(perturbed(dents, p),
                           normalize(kUp + vector_noise(p) * (0.75 * n * n * n)), 1e-12);
        Vector3 s;
        for (int k = 0; k < 10; ++k) {
            const double scale = std::pow(2.0, k);
            const Vector3 d = vector_noise(p * scale);
            s += Vector3{std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)} * (1.0 / scale);
        }
        expect_vector_near(perturbed(wrinkles, p), normalize(kUp + s * 0.125), 1e-12);
    }
    for (TNormal* n : {bumps, dents, wrinkles}) destroy_tnormal(n);
}

TEST_F(NormalTest, WavesAndRipplesBendAwayFromEachSource) {
    TNormal* waves = normal_of(kWavesPattern, 0.5f);
    TNormal* ripples = normal_of(kRipplesPattern, 0.5f);
    ripples->phase = waves->phase = 0.1f;
    const NoiseTables& t = noise_tables();
    for (const Vector3& p : kPoints) {
        Vector3 w = kUp, r = kUp;
        // For each wave source, d is the distance from the source. Waves take amount·sin(2π(f·d +
        // phase))/f, and ripples take amount·sin(2π(d + phase)). Each adds the unit direction away
        // from the source, scaled by that result divided by the wave count.
        for (int j = 0; j < t.wave_count; ++j) {
            const Vector3 offset = p - t.wave_sources[j];
            const double d = length(offset);
            const double f = t.wave_frequencies[j];
            const double mw = 0.5 * std::sin(2 * std::numbers::pi * (f * d + 0.1f)) / f;
            const double mr = 0.5 * std::sin(2 * std::numbers::pi * (d + 0.1f));
            w += offset * (mw / (d * t.wave_count));
            r += offset * (mr / (d * t.wave_count));
        }
        expect_vector_near(perturbed(waves, p), normalize(w), 1e-9);
        expect_vector_near(perturbed(ripples, p), normalize(r), 1e-9);
    }
    destroy_tnormal(waves);
    destroy_tnormal(ripples);
}

TEST_F(NormalTest, QuiltedBendsTowardsTheCellOffset) {
    TNormal* quilted = normal_of(kQuiltedPattern, 0.5f);
    quilted->vals.control0 = quilted->vals.control1 = 1.0f;
    // t = (0.25, 0, 0) and q = 0.66756124853125 at this point.
    expect_vector_near(perturbed(quilted, {0.75, 0.5, 0.5}),
                       normalize({0.5 * 0.66756124853125 * 0.25, 1.0, 0.0}), 1e-9);
    destroy_tnormal(quilted);
}

TEST_F(NormalTest, SlopeSampledPatternsTiltAgainstTheirGradient) {
    // A ramp in x: the tetrahedron sums give N += −5·amount·delta·(4/3)·(1, 0, 0).
    TNormal* ramp = normal_of(kGradientPattern, 0.5f);
    ramp->vals.gradient = {1.0, 0.0, 0.0};
    const Vector3 n = perturbed(ramp, {0.5, 0.0, 0.0});
    // −5 · 0.5 · 0.02 · 4/3 ≈ −0.0667, which tilts the up vector slightly towards −x.
    expect_vector_near(n, normalize({-5.0 * 0.5 * 0.02 * 4.0 / 3.0, 1.0, 0.0}), 1e-7);

    // Halving delta doubles the scale and halves the spread: the same tilt.
    ramp->delta = 0.01f;
    expect_vector_near(perturbed(ramp, {0.5, 0.0, 0.0}), n, 1e-6);
    ramp->delta = 0.02f;

    // Through a slope map 0 → 1 with flat ends the height is 3t² − 2t³, whose slope at 0.5 is 1.5.
    BlendMap* slopes = create_blend_map();
    slopes->map_type = kSlopeMap;
    slopes->count = 2;
    slopes->entries = create_blend_map_entries(2);
    // Entry 0 stays at value 0 with height 0 and slope 0. Entry 1 has value 1, height 1 and slope
    // 0, which gives the flat-ended curve.
    slopes->entries[1].value = 1.0f;
    slopes->entries[1].height = 1.0;
    ramp->blend_map = slopes;
    // (The cubic term of the curve adds a few 1e-5 over the sampling distance.)
    expect_vector_near(perturbed(ramp, {0.5, 0.0, 0.0}),
                       normalize({-5.0 * 0.5 * 0.02 * 4.0 / 3.0 * 1.5, 1.0, 0.0}), 1e-4);
    destroy_tnormal(ramp);
}

TEST_F(NormalTest, SlopeLookupFollowsTheHermiteCurve) {
    // With no map, the input value is returned unchanged.
    EXPECT_EQ(slope_lookup(0.3, nullptr), 0.3);
    BlendMap* map = create_blend_map();
    map->map_type = kSlopeMap;
    map->count = 3;
    map->entries = create_blend_map_entries(3);
    map->entries[0] = {0.0f};
    map->entries[0].height = 0.2;
    map->entries[0].slope = 1.0;
    map->entries[1] = {0.5f};
    map->entries[1].height = 0.8;
    map->entries[1].slope = -1.0;
    map->entries[2] = {1.0f};
    map->entries[2].height = 0.4;
    EXPECT_DOUBLE_EQ(slope_lookup(0.0, map), 0.2);
    EXPECT_DOUBLE_EQ(slope_lookup(0.5, map), 0.8) << "on an entry: its height";
    EXPECT_DOUBLE_EQ(slope_lookup(2.0, map), 0.4);
    // At 0.25 the local fraction between entries 0 and 0.5 is t = 0.5, and a and b are the two
    // entries' slopes. The formula gives 0.2 − 0.15 + 0.2 + 0.5 = 0.75.
    const double t = 0.5, h0 = 0.2, h1 = 0.8, a = 1.0, b = -1.0;
    const double expected =
        h0 + (2 * (h0 - h1) + a + b) * t * t * t - (3 * (h0 - h1) + 2 * a + b) * t * t + a * t;
    EXPECT_DOUBLE_EQ(slope_lookup(0.25, map), expected);
    // At t = 1 the formula reduces to h0 − (h0 − h1) = h1 = 0.8, which matches the next entry's
    // height.
    EXPECT_NEAR(slope_lookup(0.4999999, map), 0.8, 1e-5) << "continuous into the next entry";
    destroy_blend_map(map);
}

TEST_F(NormalTest, NormalMapsBlendThePerturbationsOfTwoRecords) {
    TNormal* steep = normal_of(kGradientPattern, 0.5f);
    steep->vals.gradient = {1.0, 0.0, 0.0};
    TNormal* flat = normal_of(kGradientPattern, 0.0f);
    flat->vals.gradient = {1.0, 0.0, 0.0};
    // The flat record has amount 0, so it leaves the up vector unchanged. The steep record's
    // result serves as the other end of the blend.
    const Vector3 steep_n = perturbed(steep, {0.5, 0.0, 0.0});

    TNormal* mapped = normal_of(kGradientPattern);
    mapped->vals.gradient = {1.0, 0.0, 0.0};
    mapped->blend_map = normal_map(copy_tnormal(flat), copy_tnormal(steep));
    // The gradient value 0.5 lies halfway between entry 0 (flat) and entry 1 (steep), so each
    // perturbation gets weight 0.5 before normalising.
    expect_vector_near(perturbed(mapped, {0.5, 0.0, 0.0}), normalize(steep_n * 0.5 + kUp * 0.5),
                       1e-9);
    expect_vector_near(perturbed(mapped, {0.0, 0.0, 0.0}), kUp,
                       1e-9);  // on the first entry: only it

    // For the average pattern the entry values act as weights: 3 for flat and 1 for steep give 3/4
    // and 1/4.
    TNormal* average = normal_of(kAveragePattern);
    average->blend_map = normal_map(copy_tnormal(flat), copy_tnormal(steep));
    average->blend_map->entries[0].value = 3.0f;
    expect_vector_near(perturbed(average, {0.5, 0.0, 0.0}), normalize(steep_n * 0.25 + kUp * 0.75),
                       1e-9);

    // steep and flat are still owned here because the maps were given copies.
    for (TNormal* n : {steep, flat, mapped, average}) destroy_tnormal(n);
}

TEST_F(NormalTest, TransformWarpsCarryTheNormalIntoPatternSpace) {
    // Stretching a ramp along x by 2 halves its gradient in world space.
    TNormal* ramp = normal_of(kGradientPattern, 0.5f);
    ramp->vals.gradient = {1.0, 0.0, 0.0};
    const Vector3 plain = perturbed(ramp, {0.5, 0.0, 0.0});
    // After scaling x by 2, world x = 1.0 lands on pattern x = 0.5, the same pattern point as the
    // plain case. The slope is halved in world space, so the x/y ratio halves.
    Transform stretch;
    make_scaling_transform(stretch, {2.0, 1.0, 1.0});
    transform_tpattern(ramp, stretch);
    const Vector3 n = perturbed(ramp, {1.0, 0.0, 0.0});
    EXPECT_NEAR(n.x / n.y, plain.x / plain.y / 2.0, 1e-6);
    destroy_tnormal(ramp);
}

TEST_F(NormalTest, ResultIsStoredInTheHitAndKeepsLengthWhenAsked) {
    // Even with amount 2, the result is normalised, and it is also stored in the hit's
    // perturbed_normal.
    TNormal* bumps = normal_of(kBumpsPattern, 2.0f);
    Intersection hit;
    Vector3 n = kUp;
    perturb_normal(n, bumps, {0.3, 0.7, 0.1}, &hit);
    EXPECT_EQ(hit.perturbed_normal, n);
    EXPECT_NEAR(length(n), 1.0, 1e-12);

    // With kDontScaleBumpsFlag the sum is left unnormalised: up plus vector_noise times 2.
    bumps->flags |= kDontScaleBumpsFlag;
    n = kUp;
    perturb_normal(n, bumps, {0.3, 0.7, 0.1}, nullptr);
    expect_vector_near(n, kUp + vector_noise({0.3, 0.7, 0.1}) * 2.0, 1e-12);

    // A null record returns the normal untouched, even when a hit is given.
    n = kUp;
    perturb_normal(n, nullptr, {0.3, 0.7, 0.1}, &hit);
    EXPECT_EQ(n, kUp) << "no record: the raw normal";
    destroy_tnormal(bumps);
}

TEST_F(NormalTest, KindsWithoutANormalFormAreFatal) {
    // Each of these kinds has no normal form, so it throws RenderAbort with the "not yet
    // implemented" message.
    for (int kind : {kNoPattern, kPlainPattern, kUVMapPattern}) {
        messages.clear();
        TNormal* n = normal_of(kind);
        Vector3 normal = kUp;
        EXPECT_THROW(perturb_normal(normal, n, {0.1, 0.2, 0.3}, nullptr), RenderAbort) << kind;
        EXPECT_NE(messages.find("Normal pattern not yet implemented."), std::string::npos) << kind;
        destroy_tnormal(n);
    }
}

TEST_F(NormalTest, PostProcessingCompletesTheMapEntries) {
    // A record with no type makes Post_Tnormal throw, while a null record is accepted without
    // error.
    TNormal* none = create_tnormal();
    EXPECT_THROW(Post_Tnormal(none), RenderAbort);
    EXPECT_NE(messages.find("No normal type given."), std::string::npos);
    destroy_tnormal(none);
    Post_Tnormal(nullptr);

    TNormal* mapped = normal_of(kBozoPattern);
    // The parent's kDontScaleBumpsFlag is copied to each map entry's normal, and each entry is
    // marked as post-processed.
    mapped->flags |= kDontScaleBumpsFlag;
    mapped->blend_map = normal_map(normal_of(kBumpsPattern), normal_of(kDentsPattern));
    Post_Tnormal(mapped);
    EXPECT_TRUE(mapped->flags & kPostDoneFlag);
    for (int i = 0; i < 2; ++i) {
        const TNormal* entry = mapped->blend_map->entries[i].normal;
        EXPECT_TRUE(entry->flags & kDontScaleBumpsFlag);
        EXPECT_TRUE(entry->flags & kPostDoneFlag);
    }
    destroy_tnormal(mapped);

    TNormal* pigments = normal_of(kBozoPattern);
    pigments->blend_map = create_blend_map();
    pigments->blend_map->map_type = kPigmentMap;
    pigments->blend_map->count = 1;
    pigments->blend_map->entries = create_blend_map_entries(1);
    // A fresh pigment in a pigment map comes out of Post_Tnormal as a plain pattern.
    pigments->blend_map->entries[0].pigment = create_pigment();
    Post_Tnormal(pigments);
    EXPECT_EQ(pigments->blend_map->entries[0].pigment->type, kPlainPattern);
    destroy_tnormal(pigments);

    TNormal* densities = normal_of(kBozoPattern);
    densities->blend_map = create_blend_map();
    densities->blend_map->map_type = kDensityMap;
    densities->blend_map->count = 1;
    densities->blend_map->entries = create_blend_map_entries(1);
    densities->blend_map->entries[0].pigment = create_pigment();
    messages.clear();
    // A density map is rejected here with "Unknown pattern type in Post_Tnormal."
    EXPECT_THROW(Post_Tnormal(densities), RenderAbort);
    EXPECT_NE(messages.find("Unknown pattern type in Post_Tnormal."), std::string::npos);
    destroy_tnormal(densities);
}

}  // namespace
}  // namespace tracer
