/*
 * Fills the object's own transform from the entity's local matrix, element i at [i / 4][i % 4],
 * then recomputes its inverse.
 */
#include "scene/conversion/tracer_placement.h"

#include "tracer/math/transform.h"

namespace scene {

void place_tracer_object(tracer::SceneObject& object, const engine::KMatrix& local) {
    if (object.own_transform == nullptr) object.own_transform = tracer::create_transform();
    tracer::Transform& t = *object.own_transform;
    for (int i = 0; i < 16; ++i) t.matrix[i / 4][i % 4] = double(local[i]);
    tracer::MInvers(t.inverse, t.matrix);
}

}  // namespace scene
