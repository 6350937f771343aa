#pragma once
// Optional passes of the render loop: supersampling of pixels that differ from their
// neighbours, jittered sample positions, the coarse mosaic preview and the radiosity
// pretrace passes, and the character picture the preview passes paint.

#include "tracer/math/colour.h"

namespace tracer {

// Called after each pixel when antialiasing is on.
void antialias_pixel(int x, int y);
// Adds the depth × depth grid of samples around (x, y) to the pixel's own sample.
void supersample_pixel(int x, int y, Colour& pixel);
// Jitter of a sample position; (0, 0) when jitter is off. Advances the jitter counter twice.
void jitter_offset(int x, int y, double& jx, double& jy);
// The fixed table of sample offsets in [−0.5, 0.5).
const float* jitter_offsets();

// Coarse passes from block size start down to end, one sample per block.
void render_mosaic_preview(int start_size, int end_size);
// Coarse passes that seed the radiosity cache before the final pass.
void render_pretrace(int start_size, int end_size);

// A 78 × 24 character picture on the status stream.
void text_display_open();
void text_display_paint(int x, int y, int red, int green, int blue);
void text_display_end();

}  // namespace tracer
