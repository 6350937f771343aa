/*
 * Drives one target's frame: paint checks the flags and makes the surface current, then asks the
 * device's listeners. It brackets the viewports' drawing with begin_frame and end_frame, finishes,
 * presents and notifies the target's listeners. close and paint notify over copies of the listener
 * list, so a callback may add or remove listeners.
 */
#include "engine/render/render_target.h"

#include <algorithm>

#include "engine/render/render_device.h"
#include "engine/view/viewport.h"
#include "framework/messages.h"

namespace engine {

void KRenderTarget::close() {
    // A second close returns at once, so listeners hear of the closing only once.
    if (closed_) return;
    closed_ = true;
    const std::vector<KRenderTargetListener*> listeners = listeners_;
    for (KRenderTargetListener* listener : listeners) listener->target_closed(*this);
}

void KRenderTarget::add_viewport(KViewport* viewport) {
    if (viewport && std::find(viewports_.begin(), viewports_.end(), viewport) == viewports_.end())
        viewports_.push_back(viewport);
}

void KRenderTarget::remove_viewport(KViewport* viewport) {
    std::erase(viewports_, viewport);
}

void KRenderTarget::add_listener(KRenderTargetListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void KRenderTarget::remove_listener(KRenderTargetListener* listener) {
    std::erase(listeners_, listener);
}

bool KRenderTarget::paint(KRenderDevice& device) {
    if (!may_draw_ || !not_resizing_ || closed_) return false;
    // A null surface skips making current, swapping and releasing, so a target without one still
    // draws its viewports.
    if (surface_ && !surface_->make_current()) return false;
    if (!device.frame_may_start(*this)) {
        // The context made current above is released on refusal too, and neither begin_frame nor
        // end_frame is called.
        if (surface_) surface_->done_current();
        return false;
    }
    device.begin_frame(*this);
    for (KViewport* viewport : viewports_) viewport->render(device);
    // end_frame comes before finish and the swap, while the context is still current, as the
    // device's per-context copies need.
    device.end_frame(*this);
    device.finish();
    if (surface_ && !surface_->swap_buffers()) framework::show_message("error");
    const std::vector<KRenderTargetListener*> listeners = listeners_;
    // Listeners hear frame_ended even after a failed swap, since only the message depends on it.
    for (KRenderTargetListener* listener : listeners) listener->frame_ended(*this);
    if (surface_) surface_->done_current();
    return true;
}

}  // namespace engine
