/*
 * Tests version_at_least on dotted version strings, and checks that each KCapabilities feature
 * query turns on either from a high enough driver version or from a recorded extension.
 */
#include "engine/render/capabilities.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Each row gives a driver version, the required version and the expected answer. "1.10.0" passing
// shows the parts are compared as numbers, not text. "1.3" and "" failing show that a missing part
// does not pass. "4.5.0 Mesa" shows that text after the numbers is ignored.
TEST(VersionTest, ComparesMajorMinorReleaseInOrder) {
    const struct {
        const char* version;
        const char* required;
        bool passes;
    } cases[] = {
        {"1.3.0", "1.3.0", true},      {"1.2.1", "1.3.0", false}, {"1.5.0", "1.3.0", true},
        {"2.0.0", "1.3.0", true},      {"1.3.1", "1.3.0", true},  {"1.3.0", "1.3.1", false},
        {"1.10.0", "1.3.0", true},     {"1.3", "1.3.0", false},   {"", "1.3.0", false},
        {"4.5.0 Mesa", "1.4.0", true},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(version_at_least(k.version, k.required), k.passes)
            << k.version << " against " << k.required;
    }
}

TEST(KCapabilities, AnEmptyRecordSupportsNothing) {
    KCapabilities record;
    EXPECT_FALSE(record.multitexture());
    EXPECT_FALSE(record.mipmap_generation());
    EXPECT_FALSE(record.dot3_environment());
    EXPECT_FALSE(record.anisotropic_filtering());
    EXPECT_FALSE(record.combine_environment());
    EXPECT_FALSE(record.cube_maps());
    EXPECT_FALSE(record.reflection_mapping());
}

// Looking up an unknown extension records it as absent, so the count becomes 1. A second lookup of
// the same name leaves it at 1, so repeated lookups add no duplicates.
TEST(KCapabilities, LookingUpAnAbsentExtensionRecordsItEmpty) {
    KCapabilities record;
    EXPECT_FALSE(record.has_extension("GL_ARB_multitexture"));
    EXPECT_EQ(record.extension_count(), 1u);
    EXPECT_FALSE(record.has_extension("GL_ARB_multitexture"));
    EXPECT_EQ(record.extension_count(), 1u);
}

// 1.2.1 is too old for cube maps, but the cube-map extension alone enables both cube maps and
// reflection mapping and leaves multitexture off. Version 1.5.0 alone enables multitexture and
// mipmap generation.
TEST(KCapabilities, AVersionOrOneOfTheExtensionsEnablesAFeature) {
    KCapabilities old_driver;
    old_driver.version = "1.2.1";
    EXPECT_FALSE(old_driver.cube_maps());
    old_driver.add_extension("GL_EXT_texture_cube_map");
    EXPECT_TRUE(old_driver.cube_maps());
    EXPECT_TRUE(old_driver.reflection_mapping());
    EXPECT_FALSE(old_driver.multitexture());

    KCapabilities newer;
    newer.version = "1.5.0";
    EXPECT_TRUE(newer.multitexture());
    EXPECT_TRUE(newer.mipmap_generation());
    EXPECT_FALSE(newer.anisotropic_filtering());  // an extension only, whatever the version
}

}  // namespace
}  // namespace engine
