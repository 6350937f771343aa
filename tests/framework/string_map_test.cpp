/*
 * Tests StringMap, whose iteration order follows its hash. string_map_hash multiplies by 33 and
 * adds each character in 32-bit arithmetic, and a key falls in bucket hash modulo the bucket
 * count. Buckets are visited in index order, with the most recently inserted key first within
 * each. The tests pin that order because callers see it through keys() and iteration.
 */
#include "framework/string_map.h"

#include <gtest/gtest.h>

namespace framework {
namespace {

using Keys = std::vector<std::string>;

TEST(StringMapHash, MultipliesBy33AndAddsEachCharacter) {
    EXPECT_EQ(string_map_hash(""), 0u);
    EXPECT_EQ(string_map_hash("a"), 97u);
    EXPECT_EQ(string_map_hash("ab"), 97u * 33u + 98u);
    // Wraps in 32 bits rather than growing.
    std::uint32_t expected = 0;
    for (char c : std::string("CTransformationCTransformation")) expected = expected * 33 + c;
    EXPECT_EQ(string_map_hash("CTransformationCTransformation"), expected);
}

// With the default of 17 buckets, 85 and 68 leave remainder 0, 97 and 114 leave 12, and 98 leaves
// 13. D precedes U and r precedes a because the later insert comes first.
TEST(StringMap, IteratesBucketByBucketNewestFirstWithinABucket) {
    // "U" (85) and "D" (68) fall in bucket 0, "a" (97) and "r" (114) in 12, "b" (98) in 13.
    StringMap<int> map;
    map.set("a", 1);
    map.set("U", 2);
    map.set("r", 3);
    map.set("D", 4);
    map.set("b", 5);
    EXPECT_EQ(map.keys(), (Keys{"D", "U", "r", "a", "b"}));
    EXPECT_EQ(map.size(), 5u);
}

TEST(StringMap, ReplacingAValueKeepsTheKeysPlace) {
    StringMap<int> map;
    map.set("a", 1);
    map.set("r", 2);
    // Replacing a value leaves the key where it was in its bucket, so r stays ahead of a.
    map.set("a", 10);
    EXPECT_EQ(map.keys(), (Keys{"r", "a"}));
    EXPECT_EQ(*map.find("a"), 10);
    map["r"] = 20;
    EXPECT_EQ(*map.find("r"), 20);
    EXPECT_EQ(map.size(), 2u);
}

TEST(StringMap, RemovedKeyComesBackAsTheNewest) {
    StringMap<int> map;
    map.set("a", 1);
    map.set("r", 2);
    EXPECT_TRUE(map.remove("a"));
    EXPECT_FALSE(map.remove("a"));
    EXPECT_EQ(map.find("a"), nullptr);
    // The reinserted a counts as the newest key in bucket 12, so it now precedes r.
    map.set("a", 3);
    EXPECT_EQ(map.keys(), (Keys{"a", "r"}));
}

TEST(StringMap, OperatorBracketInsertsADefault) {
    StringMap<std::string> map;
    EXPECT_EQ(map["new"], "");
    EXPECT_TRUE(map.contains("new"));
    EXPECT_EQ(map.size(), 1u);
}

TEST(StringMap, IterationVisitsEveryEntryWithItsValue) {
    StringMap<int> map;
    int sum = 0;
    for (int i = 0; i < 50; ++i) map.set("key" + std::to_string(i), i);
    for (const auto& entry : map) sum += entry.value;
    EXPECT_EQ(sum, 49 * 50 / 2);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
}

TEST(StringMap, OtherBucketCountsChangeTheOrder) {
    StringMap<int> map(2);  // even hashes first
    map.set("a", 1);        // 97: bucket 1
    map.set("b", 2);        // 98: bucket 0
    EXPECT_EQ(map.keys(), (Keys{"b", "a"}));
}

}  // namespace
}  // namespace framework
