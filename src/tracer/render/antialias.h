#pragma once
// Optional passes of the render loop: supersampling of pixels that differ from their
// neighbours, and the coarse preview passes before the final pass.

namespace tracer {

// Called after each pixel when antialiasing is on.
void antialias_pixel(int x, int y);
// Coarse passes from block size start down to end, one sample per block.
void render_mosaic_preview(int start_size, int end_size);

}  // namespace tracer
