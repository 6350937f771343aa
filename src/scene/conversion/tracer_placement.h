#pragma once
// The step every primitive shares: the engine places a unit-size primitive with the entity's
// local matrix, and the tracer object takes the same sixteen values as its own transform.

#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "tracer/math/vector.h"
#include "tracer/objects/object.h"

namespace scene {

// Gives the object an own transform when it has none, replaces its matrix with local's
// elements (the engine's column-major layout is the tracer's row-vector layout) and inverts it.
void place_tracer_object(tracer::SceneObject& object, const engine::KMatrix& local);

inline tracer::Vector3 to_tracer(const engine::KVector& v) { return {v.x, v.y, v.z}; }

}  // namespace scene
