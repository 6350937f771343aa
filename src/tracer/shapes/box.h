#pragma once
// Axis-aligned box between two corners, under an optional own transform.

#include "tracer/objects/object.h"

namespace tracer {

// Faces a box hit records in Intersection::class_data; 0 means no face.
enum BoxSide : int {
    kBoxNoSide = 0,
    kBoxMinX = 1,
    kBoxMaxX = 2,
    kBoxMinY = 3,
    kBoxMaxY = 4,
    kBoxMinZ = 5,
    kBoxMaxZ = 6,
};

struct Box : SceneObject {
    Vector3 corner1{-1.0, -1.0, -1.0};  // corner1 ≤ corner2 on every axis
    Vector3 corner2{1.0, 1.0, 1.0};
};

// Corners (−1,−1,−1) and (1,1,1), no own transform, box corner (−1,−1,−1) lengths (2,2,2).
Box* create_box();
// World-space box: the corners carried through the own transform (when there is one).
void compute_box_bbox(Box* box);

// Where a ray (object space, direction not normalised) crosses the box: entry and exit
// parameters with their faces. False when it misses.
struct BoxCrossing {
    double entry = 0.0;
    double exit = 0.0;
    int entry_side = kBoxNoSide;
    int exit_side = kBoxNoSide;
};
bool intersect_box(const Vector3& origin, const Vector3& direction, const Vector3& corner1,
                   const Vector3& corner2, BoxCrossing& crossing);

}  // namespace tracer
