#pragma once
// The drawing device as the entities see it. The OpenGL device implements it; entities that
// draw themselves (the spot-light and camera glyphs) only go through this interface, so their
// drawing is checked without a GL context.

#include <cstdint>

#include "engine/math/matrix.h"

namespace engine {

struct KVertexBuffer;

class KRenderDevice {
public:
    virtual ~KRenderDevice() = default;

    virtual void push_model_view() = 0;
    virtual void pop_model_view() = 0;
    virtual void multiply_model_view(const KMatrix& matrix) = 0;
    // Draws the buffer with the current state (no material applied).
    virtual void draw_buffer(const KVertexBuffer& buffer) = 0;
    // Draws the buffer's vertices as its primitive, unlit, in one packed colour (red low byte).
    virtual void draw_vertices(const KVertexBuffer& buffer, std::uint32_t packed_colour) = 0;
};

}  // namespace engine
