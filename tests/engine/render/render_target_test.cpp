/*
 * Tests KRenderTarget::paint using a logging surface and the recording device. It checks the order
 * of make-current, drawing, swap and release, the window states that stop a frame, a frame
 * listener's veto, and a failing swap. Before each test the fixture attaches one full-size
 * viewport and one listener to a 64 by 48 target.
 */
#include "engine/render/render_target.h"

#include <gtest/gtest.h>

#include "engine/view/viewport.h"
#include "framework/messages.h"
#include "recording_device.h"

namespace engine {
namespace {

// Logs each surface call; swaps sets what swap_buffers reports.
struct Surface : KRenderSurface {
    std::vector<std::string> calls;
    bool swaps = true;
    bool make_current() override {
        calls.push_back("current");
        return true;
    }
    bool swap_buffers() override {
        calls.push_back("swap");
        return swaps;
    }
    void done_current() override { calls.push_back("done"); }
};

struct Listener : KRenderTargetListener {
    int frames = 0, closes = 0;
    void frame_ended(KRenderTarget&) override { ++frames; }
    void target_closed(KRenderTarget&) override { ++closes; }
};

struct Declining : KFrameListener {
    bool frame_may_start(KRenderTarget&) override { return false; }
};

// Members are built in declaration order, so target exists before viewport takes its address.
class KRenderTargetTest : public ::testing::Test {
protected:
    KRenderTargetTest() {
        target.add_viewport(&viewport);
        target.add_listener(&listener);
    }
    Surface surface;
    RecordingDevice device;
    KRenderTarget target{&surface, 64, 48};
    KViewport viewport{&target, {0, 0, 1, 1}, true};
    Listener listener;
};

TEST_F(KRenderTargetTest, PaintDrawsEveryViewportThenPresents) {
    // With clear set, the frame includes a white clear. The viewport's extent {0, 0, 1, 1} covers
    // all 64 by 48 pixels of the target.
    viewport.clear = 1;
    EXPECT_TRUE(target.paint(device));
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"current", "swap", "done"}));
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"viewport 0 0 64 48 scissor", "clear 1 1 1", "finish"}));
    EXPECT_EQ(listener.frames, 1);
}

TEST_F(KRenderTargetTest, NothingIsDrawnWhileTheWindowCannotShowIt) {
    const struct {
        const char* what;
        std::function<void()> set_up;
    } cases[] = {
        {"minimised", [&] { target.set_may_draw(false); }},
        {"resizing", [&] { target.set_not_resizing(false); }},
        {"closed", [&] { target.close(); }},
    };
    // Each case resets both window flags and then spoils one. The closed case comes last, since
    // close stays in effect, and it notifies the listener exactly once.
    for (const auto& k : cases) {
        KRenderTarget fresh(&surface, 10, 10);
        target.set_may_draw(true);
        target.set_not_resizing(true);
        k.set_up();
        EXPECT_FALSE(target.paint(device)) << k.what;
    }
    // None of the three states reaches the device or ends a frame.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(listener.frames, 0);
    EXPECT_EQ(listener.closes, 1);
}

TEST_F(KRenderTargetTest, AFrameListenerCanDeclineAFrame) {
    Declining declining;
    device.add_frame_listener(&declining);
    EXPECT_FALSE(target.paint(device));
    EXPECT_TRUE(device.calls.empty());
    // A declined frame still makes the surface current and releases it, but nothing is drawn and
    // the buffers are not swapped.
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"current", "done"}));
}

// A failed swap still counts as a painted, ended frame. It posts one "error" message, and the next
// paint proceeds normally.
TEST_F(KRenderTargetTest, AFailingSwapSaysErrorAndTheNextPaintGoesOn) {
    framework::ScopedMessageCapture messages;
    surface.swaps = false;
    EXPECT_TRUE(target.paint(device));
    surface.swaps = true;
    EXPECT_TRUE(target.paint(device));
    EXPECT_EQ(messages.messages(), std::vector<std::string>{"error"});
    EXPECT_EQ(listener.frames, 2);
}

}  // namespace
}  // namespace engine
