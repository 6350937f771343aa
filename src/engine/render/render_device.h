#pragma once
// The drawing device: every drawing operation of a frame, the entities' custom drawing and the
// tools' handles go through this interface. The OpenGL device implements it; frame drawing and
// the glyphs are checked against a recording device without a GL context. The device also owns
// the render targets (one per pane window) and asks its frame listeners whether a frame may
// start.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/colour.h"
#include "engine/math/matrix.h"

namespace engine {

class KCamera;
class KRenderSurface;
class KRenderTarget;
struct KLight;
struct KMaterial;
struct KVertexBuffer;

// Asked before every frame of every target; a frame starts only when all agree.
class KFrameListener {
public:
    virtual ~KFrameListener() = default;
    virtual bool frame_may_start(KRenderTarget& target) = 0;
};

class KRenderDevice {
public:
    static constexpr int kLightSlots = 8;

    KRenderDevice();
    virtual ~KRenderDevice();
    KRenderDevice(const KRenderDevice&) = delete;
    KRenderDevice& operator=(const KRenderDevice&) = delete;

    // A render target on an existing window (its surface), added to the target list.
    KRenderTarget& create_target(KRenderSurface* surface, int width, int height);
    // Removes the target from the list and destroys it; false when it is not in the list. What
    // the device keeps for the target in its context is let go first (target_removing).
    bool remove_target(KRenderTarget* target);
    const std::vector<std::unique_ptr<KRenderTarget>>& targets() const { return targets_; }

    void add_frame_listener(KFrameListener* listener);
    void remove_frame_listener(KFrameListener* listener);
    bool frame_may_start(KRenderTarget& target);

    // A frame of target starts (its context is current) and ends (still current). Devices that
    // keep copies of geometry per context use these to know the context and to drop copies
    // nothing drew in the frame.
    virtual void begin_frame(KRenderTarget&) {}
    virtual void end_frame(KRenderTarget&) {}

    // Model-view stack.
    virtual void push_model_view() = 0;
    virtual void pop_model_view() = 0;
    virtual void multiply_model_view(const KMatrix& matrix) = 0;
    virtual void load_model_view(const KMatrix& matrix) = 0;
    virtual void load_projection(const KMatrix& matrix) = 0;
    // Model-view = the camera's view matrix, projection = its projection matrix.
    virtual void load_camera(const KCamera& camera) = 0;

    // Pixel rectangle, lower-left origin; with scissor the same rectangle clips.
    virtual void set_viewport(int x, int y, int width, int height, bool scissor) = 0;
    // Clears colour and depth (depth writing is switched on for the clear).
    virtual void clear(const KColour& colour) = 0;
    // 3 fill, 2 lines, 1 points, front and back faces.
    virtual void set_polygon_mode(int display_mode) = 0;
    virtual int polygon_mode() const = 0;
    virtual void enable_lighting(bool on) = 0;
    virtual void enable_depth_test(bool on) = 0;

    // The next material application sets every state, whatever was applied before.
    virtual void force_material() = 0;
    // Applies the states of material that differ from the last applied one, with the texture
    // layer of this pass; answers the number of layers still to draw in further passes.
    virtual int apply_material(const KMaterial& material, int pass) = 0;

    // Puts the light into the slot holding a light of the same name, else into the first free
    // slot; answers the slot, or −1 when all eight are taken.
    virtual int add_light(const KLight& light) = 0;
    // Sets up every occupied slot again (positions are taken under the loaded view matrix).
    virtual void set_up_lights() = 0;

    // A line between two points in a colour, unlit.
    virtual void draw_line(const KVector& from, const KVector& to, const KColour& colour) = 0;
    // Draws the buffer with the current state (no material applied).
    virtual void draw_buffer(const KVertexBuffer& buffer) = 0;
    // Draws the buffer's vertices as its primitive, unlit, in one packed colour (red low byte;
    // each channel byte is taken as a value 0..255 and clamped to 1).
    virtual void draw_vertices(const KVertexBuffer& buffer, std::uint32_t packed_colour) = 0;
    // Width in pixels of the lines drawn from now on (1 is the default).
    virtual void set_line_width(float) {}
    // Waits for the drawing of the frame to be done.
    virtual void finish() = 0;

protected:
    // The target is about to go: free what the device keeps in its context.
    virtual void target_removing(KRenderTarget&) {}

private:
    std::vector<std::unique_ptr<KRenderTarget>> targets_;
    std::vector<KFrameListener*> frame_listeners_;
};

// The colour a packed colour is drawn in: each byte taken as 0..255 and clamped to 1.
KColour unpack_clamped_colour(std::uint32_t packed_colour);

}  // namespace engine
