#pragma once
// Optional passes of the render loop: supersampling of pixels that differ from their
// neighbours, jittered sample positions, the coarse mosaic preview and the radiosity
// pretrace passes, and the character picture the preview passes paint.

#include <cstdint>

#include "tracer/math/colour.h"

namespace tracer {

// The antialiasing decision and supersampling of one row from the first-sample colours of
// the row and of the rows above and below (null at the image's edges): a pixel is
// supersampled when its colour differs by the threshold or more from a neighbour's (left,
// right, above, below). The row above the image is never supersampled, only compared with.
void antialias_row(int row, const Colour* above, const Colour* own, const Colour* below, Colour* final_colours,
                   std::uint8_t* changed);
// Adds the depth × depth grid of samples around (x, y) to the pixel's own sample. Sample k
// draws its jitter and whatever else it needs from the generator seeded for (x, y, k).
void supersample_pixel(int x, int y, Colour& pixel);
// Jitter of a sample position from the calling thread's generator; (0, 0) when jitter is off.
void jitter_offset(double& jx, double& jy);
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
