#include "tracer/bounding/bounding_box.h"

#include <algorithm>

#include "tracer/math/transform.h"

namespace tracer {

void recompute_transformed_box(BoundingBox& box, const Transform& transform) {
    Vector3 lo{2e10, 2e10, 2e10}, hi{-2e10, -2e10, -2e10};
    for (int i = 1; i <= 8; ++i) {
        Vector3 corner{box.corner[0], box.corner[1], box.corner[2]};
        if (i & 1) corner.x += box.lengths[0];
        if (i & 2) corner.y += box.lengths[1];
        if (i & 4) corner.z += box.lengths[2];
        const Vector3 p = transform_point(transform, corner);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::max(lo[k], -1e10);
        hi[k] = std::min(hi[k], 1e10);
        box.corner[k] = float(lo[k]);
        box.lengths[k] = float(hi[k] - lo[k]);
    }
}

}  // namespace tracer
