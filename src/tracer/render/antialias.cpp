/*
 * Runs the optional sampling passes of the render loop. antialias_row compares each first-sample
 * colour with its four neighbours and hands those that differ by the scene's threshold to
 * supersample_pixel, which averages a grid of jittered samples, each from a generator seeded for
 * its pixel and sample number. The mosaic preview and the radiosity pretrace both halve a block
 * size each pass and run it through run_row_pass, tracing one sample per block in the trace
 * callback and painting the blocks in the step callback. The pretrace also raises a pretrace flag
 * on every thread state while it runs.
 */
#include "tracer/render/antialias.h"

#include <algorithm>
#include <array>

#include "tracer/core/messages.h"
#include "tracer/materials/noise.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/render/row_pipeline.h"
#include "tracer/lights/lighting.h"

namespace tracer {

namespace {

// Half-extent of the sample grid for each antialias depth.
constexpr int kSupersampleExtent[10] = {1, 1, 1, 1, 3, 2, 5, 3, 7, 4};

// The first offsets are fixed; the rest are the 1/256 grid of [−0.5, 0.5) in a scrambled
// order, so the whole table is distinct and spread evenly.
constexpr std::array<float, 256> make_jitter_offsets() {
    // Evaluated at compile time for kJitterOffsets. The walk j = (97k + 31) mod 256 reaches every
    // j once per 256 steps because 97 is odd, and j/256 − 0.5 is exact in float, so the equality
    // test drops grid values already among the fixed ones and the loop can fill all 256 entries.
    std::array<float, 256> table{};
    constexpr float kFirst[8] = {-0.5f, 0.00589f, 0.011749f, -0.490234f, 0.023468f, -0.470703f, -0.480469f, 0.017609f};
    int n = 0;
    for (float value : kFirst) table[n++] = value;
    for (int k = 0; n < 256; ++k) {
        const int j = (k * 97 + 31) % 256;
        const float value = float(j) / 256.0f - 0.5f;
        bool taken = false;
        for (int i = 0; i < n; ++i) taken = taken || table[i] == value;
        if (!taken) table[n++] = value;
    }
    return table;
}

constexpr std::array<float, 256> kJitterOffsets = make_jitter_offsets();

}  // namespace

const float* jitter_offsets() { return kJitterOffsets.data(); }

void jitter_offset(double& jx, double& jy) {
    if (!g_options.jitter) {
        jx = jy = 0.0;
        return;
    }
    const double range = g_frame.jitter_range;
    // The low 8 bits pick an entry; x draws before y, so the generator's order fixes both.
    jx = kJitterOffsets[tracer_rand() & 0xFF] * range;
    jy = kJitterOffsets[tracer_rand() & 0xFF] * range;
}

void supersample_pixel(int x, int y, Colour& pixel) {
    const int depth = g_options.antialias_depth;
    // Depths 0 and 1 leave the first sample as the pixel.
    if (depth < 2) return;
    // Depths above 9 use the last table entry.
    const int extent = kSupersampleExtent[std::min(depth, 9)];
    const int step = depth % 2 == 1 ? 1 : 2;
    // Odd depths sample every grid step and even ones every other: depth 3 gives offsets −1/3, 0
    // and 1/3 per axis, 8 extra samples averaged with the pixel's own over 9; depth 4 gives ±1/8
    // and ±3/8, 16 extra, averaged over 17.
    const double spacing = 1.0 / (depth * step);
    Colour sum = pixel;
    int samples = 1;
    for (int i = -extent; i <= extent; i += step) {
        for (int j = -extent; j <= extent; j += step) {
            if (i == 0 && j == 0) continue;
            // The running sample count is the sample number, so each sample draws from its own
            // seeded sequence for this pixel.
            seed_pixel_random(x, y, samples);
            double jx, jy;
            jitter_offset(jx, jy);
            Colour sample;
            trace_pixel(x + i * spacing + jx, y + j * spacing + jy, sample);
            sum = add_colour(sum, sample);
            ++samples;
        }
    }
    pixel = scale_colour(sum, 1.0 / samples);
}

void antialias_row(int row, const Colour* above, const Colour* own, const Colour* below, Colour* final_colours,
                   std::uint8_t* changed) {
    const RenderOptions& o = g_options;
    const double threshold = g_scene.antialias_threshold;
    // Done once per row, before any of its pixels is supersampled.
    clear_blocker_cache();
    for (int x = o.first_column; x < o.last_column; ++x) {
        // Every column first gets its first sample and a cleared flag, including rows outside the
        // render window, which are only copied.
        final_colours[x] = own[x];
        changed[x] = 0;
        if (row < o.first_row || row >= o.last_row) continue;
        // Neighbours are those of the whole image, traced also when outside the render window.
        const Colour& c = own[x];
        // One differing neighbour is enough; the row pointers are null at the image's top and
        // bottom.
        const bool differs = (x > 0 && colour_difference(own[x - 1], c) >= threshold) ||
                             (x + 1 < g_scene.width && colour_difference(own[x + 1], c) >= threshold) ||
                             (above != nullptr && colour_difference(above[x], c) >= threshold) ||
                             (below != nullptr && colour_difference(below[x], c) >= threshold);
        if (!differs) continue;
        // Aborts are checked only for pixels that get supersampled.
        check_abort();
        supersample_pixel(x, row, final_colours[x]);
        changed[x] = 1;
    }
}

void render_mosaic_preview(int start_size, int end_size) {
    const RenderOptions& o = g_options;
    bool first_pass = true;
    // Halves the block size each pass while it is at least end_size and 1, e.g. 8, 4, 2, 1 for
    // start 8 and end 1.
    for (int size = start_size; size >= end_size && size >= 1; size /= 2) {
        const int twice = 2 * size;
        // Blocks whose corner an earlier pass sampled already keep their sample.
        auto sampled_before = [&](int column, int row) {
            // A block is skipped only when both its column and row offsets from the window's
            // origin are multiples of twice the size, because the previous pass traced that corner
            // and painted its larger block; for size 4, offsets (4, 0) are traced and (8, 8)
            // skipped.
            return !first_pass && (column - o.first_column) % twice == 0 && (row - o.first_row) % twice == 0;
        };
        RowPass pass;
        // Block rows are rounded up, so a partial last block row is included.
        pass.rows = (o.last_row - o.first_row + size - 1) / size;
        pass.width = g_scene.width + 1;
        pass.trace = [&](int r, Colour* colours) {
            const int row = o.first_row + r * size;
            clear_blocker_cache();
            for (int column = o.first_column; column < o.last_column; column += size) {
                check_abort();
                if (sampled_before(column, row)) continue;
                // Every block corner uses sample number 0.
                seed_pixel_random(column, row, 0);
                trace_pixel(column, row, colours[column]);
            }
        };
        pass.step = [&](int r) {
            const int row = o.first_row + r * size;
            const Colour* colours = pass_first_colours(r);
            for (int column = o.first_column; column < o.last_column; column += size) {
                if (sampled_before(column, row)) continue;
                int red, green, blue, alpha;
                colour_to_bytes(output_colour(colours[column]), red, green, blue, alpha);
                // Each block is filled with its one sample's colour, clipped to the render window.
                const int bottom = std::min(row + size, o.last_row);
                const int right = std::min(column + size, o.last_column);
                for (int y = row; y < bottom; ++y)
                    for (int x = column; x < right; ++x) text_display_paint(x, y, red, green, blue);
            }
            if (o.verbose) status_message("\r");
        };
        run_row_pass(pass);
        first_pass = false;
    }
}

namespace {

// One channel of the bilinear blend of the four neighbouring pretrace samples.
Colour blend(const Colour& upper_left, const Colour& upper, const Colour& left, const Colour& own, double fx,
             double fy) {
    Colour c;
    // The four weights are bilinear and sum to 1; the loop covers five colour components.
    for (int k = 0; k < 5; ++k)
        c[k] = float((1 - fx) * (1 - fy) * upper_left[k] + fx * (1 - fy) * upper[k] + (1 - fx) * fy * left[k] +
                     fx * fy * own[k]);
    return c;
}

void set_pretrace_running(bool running) {
    g_state.shading.pretrace_running = running;
    for (RenderThreadState* worker : g_frame.worker_states) worker->shading.pretrace_running = running;
}

// own: the samples of this block row; upper: those of the block row above (unused for the
// first row).
void paint_pretrace_block(int column, int row, int size, const Colour* own_row, const Colour* upper_row) {
    const RenderOptions& o = g_options;
    const Colour& own = own_row[column];
    // Where the left or upper neighbour lies outside the window, own (or the one neighbour
    // present) stands in, so edge blocks blend fewer distinct colours.
    const bool has_left = column - size >= o.first_column;
    const bool has_upper = row - size >= o.first_row;
    const Colour& left = has_left ? own_row[column - size] : own;
    const Colour& upper = has_upper ? upper_row[column] : own;
    const Colour& upper_left = has_left && has_upper ? upper_row[column - size] : (has_upper ? upper : left);
    const int bottom = std::min(row + size, o.last_row);
    const int right = std::min(column + size, o.last_column);
    RenderHost* host = g_frame.host;
    for (int y = row; y < bottom; ++y) {
        for (int x = column; x < right; ++x) {
            int r, g, b, a;
            if (size <= 8) {
                // fx and fy run from 1/size to 1, so the block's far corner takes own alone: for
                // size 4, x = column + 3 gives fx = 1.
                const Colour c = blend(upper_left, upper, left, own, double(x - column + 1) / size,
                                       double(y - row + 1) / size);
                colour_to_bytes(output_colour(c), r, g, b, a);
                if (host != nullptr && host->plot_pixel != nullptr) host->plot_pixel(host, x, y, r, g, b, a);
            } else {
                // Blocks larger than 8 are painted flat with own and only on the character
                // picture, not through the host's plot_pixel.
                colour_to_bytes(output_colour(own), r, g, b, a);
                text_display_paint(x, y, r, g, b);
            }
        }
    }
}

}  // namespace

void render_pretrace(int start_size, int end_size) {
    const RenderOptions& o = g_options;
    // A start of 1 means no preview was asked for: the sizes become fractions of the longer image
    // side, e.g. side 800 with start 0.08 and end 0.01 gives passes 64, 32, 16 and 8.
    if (start_size == 1) {
        // No preview asked for: the radiosity pretrace picks its own block sizes.
        const int side = std::max(g_scene.width, g_scene.height);
        start_size = int(side * o.radiosity_pretrace_start);
        end_size = int(side * o.radiosity_pretrace_end);
    }
    // Dispersion fans would multiply the pretrace's rays for nothing; refraction checks this.
    set_pretrace_running(true);
    // Both sizes are at least 2 and end never exceeds start, so the loop always stops before size
    // 1.
    start_size = std::max(start_size, 2);
    end_size = std::max(end_size, 2);
    if (end_size > start_size) end_size = start_size;
    // On an exception the flag is cleared and the exception passed on; pretrace_done is set only
    // after a full run.
    try {
        for (int size = start_size; size > 1 && size >= end_size; size /= 2) {
            RowPass pass;
            pass.rows = (o.last_row - o.first_row + size - 1) / size;
            pass.width = g_scene.width + 1;
            pass.trace = [&](int r, Colour* colours) {
                const int row = o.first_row + r * size;
                clear_blocker_cache();
                for (int column = o.first_column; column < o.last_column; column += size) {
                    check_abort();
                    // The sample's place inside its block comes from the block's own generator.
                    seed_pixel_random(column, row, -size);
                    const int r1 = tracer_rand(), r2 = tracer_rand();
                    // For non-negative draws the sample lands 0 to 2 pixels past size/2 − 1 from
                    // the block corner, e.g. offsets 3 to 5 for size 8.
                    trace_pixel(column + r1 % 3 + size / 2 - 1, row + r2 % 3 + size / 2 - 1, colours[column]);
                }
            };
            pass.step = [&](int r) {
                const int row = o.first_row + r * size;
                const Colour* own = pass_first_colours(r);
                // The first block row passes its own samples as the upper row;
                // paint_pretrace_block does not read them there.
                const Colour* upper = r > 0 ? pass_first_colours(r - 1) : own;
                for (int column = o.first_column; column < o.last_column; column += size)
                    paint_pretrace_block(column, row, size, own, upper);
                if (o.verbose) status_message("  %ld radiosity samples.    \r", 0L);
            };
            run_row_pass(pass);
        }
    } catch (...) {
        set_pretrace_running(false);
        throw;
    }
    set_pretrace_running(false);
    g_frame.pretrace_done = true;
}

void text_display_open() {
    TextDisplay& d = g_frame.text_display;
    // The scales map image coordinates onto 78 columns and 24 rows of characters.
    d.column_scale = 78.0 / g_scene.width;
    d.row_scale = 24.0 / g_scene.height;
    d.column = 0;
    d.row = 0;
    d.open = true;
    status_message("\n");
}

void text_display_paint(int x, int y, int red, int green, int blue) {
    TextDisplay& d = g_frame.text_display;
    if (!d.open) return;
    // A new text row starts once y passes the current row; only one row advances per call.
    if (y * d.row_scale > d.row) {
        status_message("\n");
        ++d.row;
        d.column = 0;
    }
    // At most one character is printed per column crossed; pixels in between are dropped.
    if (x * d.column_scale >= d.column) {
        static constexpr char kRamp[] = " .o*@M";
        // The channel weights sum to 6, so brightness spreads over the six ramp characters: white
        // (255, 255, 255) gives 5.98, which becomes index 5.
        const int index = std::clamp(int((1.8 * red + 3.54 * green + 0.66 * blue) / 256.0), 0, 5);
        message(kStatusStream, "%c", kRamp[index]);
        ++d.column;
    }
}

void text_display_end() {
    TextDisplay& d = g_frame.text_display;
    // Ending twice, or without opening, does nothing.
    if (!d.open) return;
    status_message("\n");
    d.open = false;
}

}  // namespace tracer
