#pragma once
// Work arrays of the media integration, one level per nested media call (a shadow ray cast
// from inside a medium integrates media again). They belong to one worker and are reused for
// the whole render, so that sampling a segment allocates nothing once the arrays have grown.

#include <memory>
#include <vector>

namespace tracer {

struct LightSource;
struct Media;

// One scene light as a segment sees it: whether it lights the segment, and where.
struct MediaLight {
    const LightSource* light = nullptr;
    bool lit = false;
    double start = 0.0;
    double end = 0.0;
};

// A piece of the segment, lit by some light or by none.
struct LitPiece {
    bool lit = false;
    double start = 0.0;
    double end = 0.0;
    double length = 0.0;
};

// A sampling interval with its running sums.
struct MediaInterval {
    bool lit = false;
    int samples = 0;
    double start = 0.0;
    double end = 0.0;
    double length = 0.0;
    double extinction_sum[3] = {0.0, 0.0, 0.0};  // of extinction × length
    double colour_sum[3] = {0.0, 0.0, 0.0};
    double colour_square_sum[3] = {0.0, 0.0, 0.0};
};

struct MediaLevel {
    // The media lists gathered from the interiors a ray is in, null-terminated.
    std::vector<const Media*> lists;
    std::vector<MediaLight> lights;
    std::vector<LitPiece> pieces;
    std::vector<double> starts, ends;
    std::vector<MediaInterval> intervals;
};

struct MediaScratch {
    // Held by pointer so that a level stays where it is while deeper ones are added.
    std::vector<std::unique_ptr<MediaLevel>> levels;
    int depth = 0;  // levels in use
};

}  // namespace tracer
