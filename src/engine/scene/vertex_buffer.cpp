/*
 * Drops one reference; at the last it empties every array and takes a new revision; at zero or
 * below it does nothing.
 */
#include "engine/scene/vertex_buffer.h"

namespace engine {

void KVertexBuffer::release() {
    if (references <= 0) return;
    if (references == 1) {
        vertices = {};
        normals = {};
        for (auto& set : texture_coordinates) set = {};
        colours = {};
        indices = {};
        touch();
    }
    --references;
}

}  // namespace engine
