/*
 * Tests ray_hits_box, which reports whether a ray meets an axis-aligned box given by its centre
 * and half-extents.
 */
#include "engine/scene/ray.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct RayCase {
    const char* what;
    KRay ray;
    bool hits;
};

// Rays starting inside count as hits whatever their direction. Worked corner cases: from (−10,
// 0.9) heading (1, −0.05), the ray is at y = 0.425 when x = −0.5, so it enters the box. From (−1,
// 1) heading (1, −0.2), y is still 0.9 at x = −0.5, so it misses.
TEST(RayHitsBox, SeparatingAxisCases) {
    // The box: centre (0, 0, 0), half-extent 0.5.
    const RayCase cases[] = {
        {"straight through", {{-10, 0, 0}, {1, 0, 0}}, true},
        {"pointing away from outside", {{-10, 0, 0}, {-1, 0, 0}}, false},
        {"beside the box, parallel", {{-10, 1, 0}, {1, 0, 0}}, false},
        {"from inside, pointing away", {{0.2f, 0, 0}, {1, 0, 0}}, true},
        {"diagonal through the centre", {{-1, 1, 0}, {1, -1, 0}}, true},
        {"passing a corner region outside", {{-1, 1, 0}, {1, -0.2f, 0}}, false},
        {"clipping the corner region", {{-10, 0.9f, 0}, {1, -0.05f, 0}}, true},
        {"slanted past in z", {{-10, 0, 3}, {1, 0, -0.05f}}, false},
        {"slanted into the box in z", {{-10, 0, 0.9f}, {1, 0, -0.1f}}, true},
    };
    for (const RayCase& c : cases) {
        EXPECT_EQ(ray_hits_box(c.ray, {0, 0, 0}, {0.5f, 0.5f, 0.5f}), c.hits) << c.what;
    }
}

// The box centre is 0.2 and 0.1 off the ray in x and y, within the half-extent of 0.25, so the ray
// hits. With the centre 0.3 off in x, it misses.
TEST(RayHitsBox, BoxAwayFromTheOriginIsTestedAtItsCentre) {
    EXPECT_TRUE(ray_hits_box({{0, 0, 10}, {0, 0, -1}}, {0.2f, 0.1f, 3}, {0.25f, 0.25f, 0.25f}));
    EXPECT_FALSE(ray_hits_box({{0, 0, 10}, {0, 0, -1}}, {0.3f, 0, 3}, {0.25f, 0.25f, 0.25f}));
}

}  // namespace
}  // namespace engine
