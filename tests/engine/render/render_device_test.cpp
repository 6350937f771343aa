/*
 * Tests the base device's bookkeeping through RecordingDevice: the targets it creates and removes,
 * the frame listeners that may veto a frame, and the byte-to-channel conversion in
 * unpack_clamped_colour.
 */
#include "engine/render/render_device.h"

#include <gtest/gtest.h>

#include "engine/render/render_target.h"
#include "recording_device.h"

namespace engine {
namespace {

// Counts how often it is asked, and answers with open.
struct Gate : KFrameListener {
    bool open = true;
    int asked = 0;
    bool frame_may_start(KRenderTarget&) override {
        ++asked;
        return open;
    }
};

TEST(KRenderDevice, KeepsItsTargetsUntilRemoved) {
    RecordingDevice device;
    KRenderTarget& a = device.create_target(nullptr, 10, 20);
    KRenderTarget& b = device.create_target(nullptr, 30, 40);
    EXPECT_EQ(device.targets().size(), 2u);
    EXPECT_EQ(a.width(), 10);
    EXPECT_TRUE(device.remove_target(&a));
    // The second removal of the same target returns false, and the other target remains as the
    // only one.
    EXPECT_FALSE(device.remove_target(&a));
    ASSERT_EQ(device.targets().size(), 1u);
    EXPECT_EQ(device.targets()[0].get(), &b);
}

TEST(KRenderDevice, AFrameStartsOnlyWhenEveryListenerAgrees) {
    RecordingDevice device;
    KRenderTarget& target = device.create_target(nullptr, 1, 1);
    Gate first, second;
    device.add_frame_listener(&first);
    device.add_frame_listener(&second);
    // first is added twice but asked only once, so a listener is not kept twice.
    device.add_frame_listener(&first);
    EXPECT_TRUE(device.frame_may_start(target));
    EXPECT_EQ(first.asked, 1);
    second.open = false;
    EXPECT_FALSE(device.frame_may_start(target));
    device.remove_frame_listener(&second);
    EXPECT_TRUE(device.frame_may_start(target));
}

// Each byte becomes 0 or 1, with any nonzero byte counting as full, so 0x80 in the top byte gives
// alpha 1. The lowest byte is red, then green, then blue, and the top byte is alpha.
TEST(UnpackClampedColour, EveryNonzeroByteIsAFullChannel) {
    const struct {
        std::uint32_t packed;
        KColour colour;
    } cases[] = {
        {0x0000FF, {1, 0, 0, 0}}, {0x00FF00, {0, 1, 0, 0}}, {0xFF0000, {0, 0, 1, 0}},
        {0xFFFF00, {0, 1, 1, 0}}, {0x000000, {0, 0, 0, 0}}, {0x80000001, {1, 0, 0, 1}},
    };
    for (const auto& k : cases) EXPECT_EQ(unpack_clamped_colour(k.packed), k.colour) << k.packed;
}

}  // namespace
}  // namespace engine
