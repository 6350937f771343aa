#pragma once
// The ray under a window point: the point is unprojected through the camera's view and
// projection matrices and the viewport's pixel rectangle at depth 0 and at depth 0.5.

#include "engine/scene/ray.h"

namespace engine {

class KCamera;
class KViewport;

// (x, y) in window pixels, y downwards; the origin lies on the near plane and the direction is
// a unit vector.
KRay pick_ray(const KCamera& camera, const KViewport& viewport, float x, float y);

}  // namespace engine
