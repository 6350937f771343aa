#pragma once
// Rainbows: a pigment laid along a bow about a direction, tinting what is seen through it.
// Rainbows form a list linked through next. Angles are in radians.

#include "tracer/math/vector.h"

namespace tracer {

struct Pigment;

struct Rainbow {
    double distance = 10000000.0;
    double jitter = 0.0;
    double angle = 0.0;
    double width = 0.0;  // 0: the rainbow is ignored
    double arc_angle = 180.0;
    double falloff_angle = 180.0;
    double falloff_width = 0.0;
    Vector3 direction;
    Vector3 up{0.0, 1.0, 0.0};
    Vector3 right{1.0, 0.0, 0.0};
    Pigment* pigment = nullptr;  // none: the rainbow is ignored
    Rainbow* next = nullptr;
};

Rainbow* create_rainbow();                       // the defaults above
Rainbow* copy_rainbow(const Rainbow* rainbow);   // with its pigment; next left empty; null gives null
void destroy_rainbow(Rainbow* rainbow);          // one record; accepts null
void destroy_rainbows(Rainbow* list);            // the whole list; accepts null

// Checks direction and up (neither zero, not co-linear; each failure a fatal error with its
// text), then makes direction, up and right an orthonormal frame: right = up × direction,
// up = direction × right.
void orthonormalise_rainbow(Rainbow* rainbow);

}  // namespace tracer
