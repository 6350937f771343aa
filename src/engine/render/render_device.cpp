/*
 * Keeps the targets the device owns and its frame listeners, and turns packed colours into
 * colours. Targets are held through unique pointers, so removing one destroys it, after the device
 * has freed what it keeps for that target.
 */
#include "engine/render/render_device.h"

#include <algorithm>

#include "engine/render/render_target.h"

namespace engine {

KRenderDevice::KRenderDevice() = default;

KRenderDevice::~KRenderDevice() = default;

KRenderTarget& KRenderDevice::create_target(KRenderSurface* surface, int width, int height) {
    targets_.push_back(std::make_unique<KRenderTarget>(surface, width, height));
    // The reference stays valid as the list grows, because the vector moves only pointers while
    // the target itself stays where it was allocated.
    return *targets_.back();
}

bool KRenderDevice::remove_target(KRenderTarget* target) {
    auto found = std::find_if(targets_.begin(), targets_.end(),
                              [&](const auto& owned) { return owned.get() == target; });
    if (found == targets_.end()) return false;
    // The hook runs before the erase so the derived device can still reach the target while it
    // frees its copies.
    target_removing(*target);
    targets_.erase(found);
    return true;
}

void KRenderDevice::add_frame_listener(KFrameListener* listener) {
    if (listener && std::find(frame_listeners_.begin(), frame_listeners_.end(), listener) ==
                        frame_listeners_.end()) {
        frame_listeners_.push_back(listener);
    }
}

void KRenderDevice::remove_frame_listener(KFrameListener* listener) {
    std::erase(frame_listeners_, listener);
}

bool KRenderDevice::frame_may_start(KRenderTarget& target) {
    // The loop runs over a copy so a listener may add or remove listeners during the call; the
    // first refusal stops the asking.
    const std::vector<KFrameListener*> listeners = frame_listeners_;
    for (KFrameListener* listener : listeners) {
        if (!listener->frame_may_start(target)) return false;
    }
    return true;
}

KColour unpack_clamped_colour(std::uint32_t packed) {
    auto channel = [&](int shift) {
        // Each byte is taken as a whole number and capped at 1, so byte 0 gives 0.0 and every byte
        // from 1 to 255 gives 1.0.
        return std::min(static_cast<float>((packed >> shift) & 0xFFu), 1.0f);
    };
    return {channel(0), channel(8), channel(16), channel(24)};
}

}  // namespace engine
