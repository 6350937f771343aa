/*
 * Tests KTransformStack, an entity's list of matrices whose product is its local matrix, and the
 * local box that this product maps to a world box. A fresh stack holds one identity and the box
 * from (0, 0, 0) to (1, 1, 1). The world box follows each push, pop and set_box. The last test
 * covers grown_capacity, the growth rule for arrays.
 */
#include "engine/scene/transform_stack.h"

#include <gtest/gtest.h>

#include <numbers>

#include "engine_fixture.h"

namespace engine {
namespace {

TEST(KTransformStack, StartsWithOneIdentityAndTheUnitBox) {
    KTransformStack stack;
    EXPECT_EQ(stack.count(), 1u);
    EXPECT_EQ(stack.local(), KMatrix());
    EXPECT_TRUE(near_vector(stack.local_min(), {0, 0, 0}));
    EXPECT_TRUE(near_vector(stack.local_max(), {1, 1, 1}));
}

TEST(KTransformStack, EmptyStackIsTheIdentity) {
    KTransformStack stack;
    stack.push(KMatrix::translation(1, 2, 3));
    stack.pop();
    EXPECT_EQ(stack.pop(), KMatrix());
    EXPECT_EQ(stack.count(), 0u);
    EXPECT_EQ(stack.local(), KMatrix());
    EXPECT_EQ(stack.pop(), KMatrix());  // popping an empty stack is harmless
}

// (1, 2, 3) + (10, 20, 30) = (11, 22, 33).
TEST(KTransformStack, TwoTranslationsAdd) {
    KTransformStack stack;
    stack.push(KMatrix::translation(1, 2, 3));
    stack.push(KMatrix::translation(10, 20, 30));
    EXPECT_TRUE(near_vector(stack.local().translation_part(), {11, 22, 33}));
}

TEST(KTransformStack, NewestMatrixActsFirstInTheEntitysOwnSpace) {
    // Translation then scale: the entity is scaled about its own origin, then moved; T is not
    // scaled.
    KTransformStack moved_then_scaled;
    moved_then_scaled.push(KMatrix::translation(1, 0, 0));
    moved_then_scaled.push(KMatrix::scale(2, 2, 2));
    // The newest matrix acts first: (1, 1, 1) scaled by 2 gives (2, 2, 2), then the move gives (3,
    // 2, 2).
    EXPECT_TRUE(near_vector(transform_point(moved_then_scaled.local(), {1, 1, 1}), {3, 2, 2}));
    // Scale then translation: the translation is scaled as well.
    KTransformStack scaled_then_moved;
    scaled_then_moved.push(KMatrix::scale(2, 2, 2));
    scaled_then_moved.push(KMatrix::translation(1, 0, 0));
    // Here the move acts first, (1, 1, 1) → (2, 1, 1), and the scale doubles it to (4, 2, 2).
    EXPECT_TRUE(near_vector(transform_point(scaled_then_moved.local(), {1, 1, 1}), {4, 2, 2}));
}

// pop returns the product of the matrices that remain, here the identity, not the removed one. A
// later push starts a fresh product, so the result is 5, not 6.
TEST(KTransformStack, PopFollowedByPushOfTheSameCountGivesAFreshProduct) {
    KTransformStack stack;
    stack.push(KMatrix::translation(1, 0, 0));
    EXPECT_TRUE(near_vector(stack.local().translation_part(), {1, 0, 0}));
    EXPECT_TRUE(near_vector(stack.pop().translation_part(), {0, 0, 0}));
    stack.push(KMatrix::translation(5, 0, 0));
    EXPECT_TRUE(near_vector(stack.local().translation_part(), {5, 0, 0}));
}

// Turning the ±0.5 cube by 45° about z puts its corners √0.5 ≈ 0.707 from the axis along x and y.
// The world box widens there, z stays ±0.5 and the centre stays at the origin.
TEST(KTransformStack, WorldBoxOfABoxTurned45DegreesAboutZIsWider) {
    KTransformStack stack;
    stack.set_box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    stack.push(KMatrix::rotation_z(std::numbers::pi_v<float> / 4));
    const float half_diagonal = std::sqrt(0.5f);
    EXPECT_TRUE(near_vector(stack.world_min(), {-half_diagonal, -half_diagonal, -0.5f}));
    EXPECT_TRUE(near_vector(stack.world_max(), {half_diagonal, half_diagonal, 0.5f}));
    EXPECT_TRUE(near_vector(stack.world_centre(), {0, 0, 0}));
    EXPECT_TRUE(near_vector(stack.world_half_extent(), {half_diagonal, half_diagonal, 0.5f}));
}

// Trace: default max (1, 1, 1); the move by 2 gives (3, 1, 1); the box to (2, 2, 2) gives (4, 2,
// 2); the pop removes the move, giving (2, 2, 2). The explicit matrix then shifts the min (0, 0,
// 0) to (0, 0, 5).
TEST(KTransformStack, WorldBoxFollowsEveryChangeLazily) {
    KTransformStack stack;
    EXPECT_TRUE(near_vector(stack.world_max(), {1, 1, 1}));
    stack.push(KMatrix::translation(2, 0, 0));
    EXPECT_TRUE(near_vector(stack.world_max(), {3, 1, 1}));
    stack.set_box({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(near_vector(stack.world_max(), {4, 2, 2}));
    stack.pop();
    EXPECT_TRUE(near_vector(stack.world_max(), {2, 2, 2}));
    // An explicit matrix overrides until the next change.
    stack.world_box(KMatrix::translation(0, 0, 5));
    EXPECT_TRUE(near_vector(stack.world_min(), {0, 0, 5}));
}

// Corner 0 is the box's minimum and corner 6 its maximum.
TEST(KTransformStack, LocalCornersAndCentreFollowTheBox) {
    KTransformStack stack;
    stack.set_box({-1, -2, -3}, {1, 2, 3});
    EXPECT_TRUE(near_vector(stack.local_centre(), {0, 0, 0}));
    EXPECT_TRUE(near_vector(stack.local_half_extent(), {1, 2, 3}));
    EXPECT_TRUE(near_vector(stack.local_corners()[0], {-1, -2, -3}));
    EXPECT_TRUE(near_vector(stack.local_corners()[6], {1, 2, 3}));
}

// The step is one eighth of the size, clamped to at least 4 and at most 1024: 0 → +4, 31 → +4, 64
// → +8, 8192 → +1024, 100000 → +1024 (the cap).
TEST(ArrayGrowth, GrowsByAnEighthBetween4And1024Entries) {
    EXPECT_EQ(grown_capacity(0), 4u);
    EXPECT_EQ(grown_capacity(31), 35u);
    EXPECT_EQ(grown_capacity(64), 72u);
    EXPECT_EQ(grown_capacity(8192), 9216u);
    EXPECT_EQ(grown_capacity(100000), 101024u);
}

}  // namespace
}  // namespace engine
