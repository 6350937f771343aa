#pragma once
// An object's placement as people type it: position, rotation in degrees about x, then y, then
// z, and scale along its own axes. The local matrix is translation · Rz · Ry · Rx · scale, with
// the engine's own turns (its y turn takes x towards +z).

#include <vector>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"

namespace engine {
class KEntity;
}

namespace scene {

struct Placement {
    engine::KVector position{0, 0, 0};
    engine::KVector rotation{0, 0, 0};  // degrees
    engine::KVector scale{1, 1, 1};
};

// The placement a matrix without shear stands for (angles in (−180, 180], the y angle within
// ±90; looking straight along y the x angle is taken as 0).
Placement placement_of(const engine::KMatrix& matrix);
engine::KMatrix matrix_of(const Placement& placement);

}  // namespace scene
