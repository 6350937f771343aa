#pragma once
// The shapes the tools draw their handles with, in the handle's own unit space, where the axis
// the handle stands for is +x and the handle scale is 1: an arrow head, a ring and the ray tests
// that find a ring under the pointer. Plain vertex buffers: the handles are no entities of the
// scene and take no names from it.

#include "engine/math/matrix.h"
#include "engine/scene/ray.h"
#include "engine/scene/vertex_buffer.h"

namespace engine {

// A closed cone along +x: base circle of radius 0.5 at x = −0.5 (capped), apex at x = +0.5;
// triangles, segments round.
KVertexBuffer make_cone_buffer(int segments);
// The unit circle round the x axis, in the yz plane, as a closed line strip.
KVertexBuffer make_ring_buffer(int segments);
// Chords of a drawn ring, and of the ring the pointer is tested against.
inline constexpr int kRingSegments = 64;

// The shortest distance between the ray (from its origin on) and the segment a–b.
float ray_segment_distance(const KRay& ray, const KVector& a, const KVector& b);
// The shortest distance between the ray and the circle of the given radius round centre in the
// plane normal to axis (a unit vector), measured along kRingSegments chords.
float ray_ring_distance(const KRay& ray, const KVector& centre, const KVector& axis, float radius);

}  // namespace engine
