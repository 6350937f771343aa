/*
 * Tests KNameMap's ordering and ownership rules. names() lists entries by bucket rather than by
 * insertion order, and re-inserting a name swaps the object while keeping its place. take() moves
 * the object out to the caller and leaves the name absent.
 */
#include "engine/core/name_map.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using Names = std::vector<std::string>;

TEST(KNameMap, DefaultCamerasComeOutInBucketOrder) {
    KNameMap<int> cameras;
    for (const char* name : {"Prespective", "Front", "Left", "Right", "Top"}) {
        cameras.insert(name, std::make_unique<int>(0));
    }
    // Buckets: Top 0; Front and Left 5 (newest first); Right 7; Prespective 14.
    EXPECT_EQ(cameras.names(), (Names{"Top", "Left", "Front", "Right", "Prespective"}));
}

TEST(KNameMap, ReplacingKeepsThePlaceAndTakingHandsTheObjectOver) {
    KNameMap<int> map;
    map.insert("Front", std::make_unique<int>(1));
    map.insert("Left", std::make_unique<int>(2));
    map.insert("Front", std::make_unique<int>(3));
    EXPECT_EQ(map.names(), (Names{"Left", "Front"}));
    EXPECT_EQ(*map.find("Front"), 3);
    std::unique_ptr<int> taken = map.take("Left");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 2);
    EXPECT_EQ(map.find("Left"), nullptr);
    // A second take of a name that is gone yields null rather than throwing, and the size stays at
    // one.
    EXPECT_EQ(map.take("Left"), nullptr);
    EXPECT_EQ(map.size(), 1u);
}

}  // namespace
}  // namespace engine
