#include "tracer/render/antialias.h"

#include "tracer/math/colour.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"

namespace tracer {

// Supersampling comes with the jittered sampler; until then a pixel keeps its one sample
// and is never marked as supersampled.
void antialias_pixel(int x, int) {
    if (g_state.current_line_flags != nullptr) g_state.current_line_flags[x] = 0;
}

void render_mosaic_preview(int start_size, int end_size) {
    const RenderOptions& o = g_options;
    bool first_pass = true;
    for (int size = start_size; size >= end_size; size /= 2) {
        for (int row = o.first_row; row < o.last_row; row += size) {
            for (int column = o.first_column; column < o.last_column; column += size) {
                check_abort();
                const int twice = 2 * size;
                if (!first_pass && (column - o.first_column) % twice == 0 && (row - o.first_row) % twice == 0)
                    continue;
                // The block's one sample; painting it on the character display comes with
                // that display.
                Colour colour;
                trace_pixel(column, row, colour);
            }
        }
        first_pass = false;
        if (size == 1) break;
    }
}

}  // namespace tracer
