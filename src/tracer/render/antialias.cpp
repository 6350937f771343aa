#include "tracer/render/antialias.h"

#include <algorithm>
#include <array>

#include "tracer/core/messages.h"
#include "tracer/materials/noise.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"

namespace tracer {

namespace {

// Half-extent of the sample grid for each antialias depth.
constexpr int kSupersampleExtent[10] = {1, 1, 1, 1, 3, 2, 5, 3, 7, 4};

// The first offsets are fixed; the rest are the 1/256 grid of [−0.5, 0.5) in a scrambled
// order, so the whole table is distinct and spread evenly.
constexpr std::array<float, 256> make_jitter_offsets() {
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

// The supersample and re-plot of one pixel of the current or the previous line.
void supersample_and_flag(int x, int y, Colour* line, std::uint8_t* flags, bool replot) {
    supersample_pixel(x, y, line[x]);
    flags[x] = 1;
    ++g_state.supersample_count;
    ++g_state.supersampled_pixels;
    if (replot) output_pixel(x, y, line[x]);
}

int wrap4096(int v) { return ((v % 4096) + 4096) % 4096; }

// Rows above the image have negative y; wrapping keeps every index inside the table.
int jitter_index(int x, int y, int counter) {
    const std::uint16_t* hash = noise_tables().hash;
    const int inner = hash[wrap4096(x + counter)] % 4096;
    return hash[inner ^ wrap4096(y)] & 0xFF;
}

}  // namespace

const float* jitter_offsets() { return kJitterOffsets.data(); }

void jitter_offset(int x, int y, double& jx, double& jy) {
    if (!g_options.jitter) {
        jx = jy = 0.0;
        return;
    }
    int& counter = g_state.jitter_counter;
    jx = kJitterOffsets[jitter_index(x, y, counter)] * g_state.jitter_range;
    ++counter;
    jy = kJitterOffsets[jitter_index(x, y, counter)] * g_state.jitter_range;
    ++counter;
}

void supersample_pixel(int x, int y, Colour& pixel) {
    const int depth = g_options.antialias_depth;
    if (depth < 2) return;
    const int extent = kSupersampleExtent[std::min(depth, 9)];
    const int step = depth % 2 == 1 ? 1 : 2;
    const double spacing = 1.0 / (depth * step);
    Colour sum = pixel;
    int samples = 1;
    for (int i = -extent; i <= extent; i += step) {
        for (int j = -extent; j <= extent; j += step) {
            if (i == 0 && j == 0) continue;
            double jx, jy;
            jitter_offset(x, y, jx, jy);
            Colour sample;
            trace_pixel(x + i * spacing + jx, y + j * spacing + jy, sample);
            sum = add_colour(sum, sample);
            ++samples;
        }
    }
    pixel = scale_colour(sum, 1.0 / samples);
}

void antialias_pixel(int x, int y) {
    RenderThreadState& state = g_state;
    const RenderOptions& o = g_options;
    const double threshold = g_scene.antialias_threshold;
    Colour* current = state.current_line;
    Colour* previous = state.previous_line;
    state.current_line_flags[x] = 0;
    bool differed = false;
    if (x != o.first_column && colour_difference(current[x - 1], current[x]) >= threshold) {
        if (!state.current_line_flags[x - 1]) supersample_and_flag(x - 1, y, current, state.current_line_flags, true);
        differed = true;
    }
    if (y != o.first_row - 1 && colour_difference(previous[x], current[x]) >= threshold) {
        if (!state.previous_line_flags[x]) supersample_and_flag(x, y - 1, previous, state.previous_line_flags, true);
        differed = true;
    }
    if (differed) supersample_and_flag(x, y, current, state.current_line_flags, false);
}

void render_mosaic_preview(int start_size, int end_size) {
    const RenderOptions& o = g_options;
    bool first_pass = true;
    for (int size = start_size; size >= end_size && size >= 1; size /= 2) {
        const int twice = 2 * size;
        for (int row = o.first_row; row < o.last_row; row += size) {
            for (int column = o.first_column; column < o.last_column; column += size) {
                check_abort();
                if (!first_pass && (column - o.first_column) % twice == 0 && (row - o.first_row) % twice == 0)
                    continue;
                Colour colour;
                trace_pixel(column, row, colour);
                int r, g, b, a;
                colour_to_bytes(output_colour(colour), r, g, b, a);
                const int bottom = std::min(row + size, o.last_row);
                const int right = std::min(column + size, o.last_column);
                for (int y = row; y < bottom; ++y)
                    for (int x = column; x < right; ++x) text_display_paint(x, y, r, g, b);
            }
            if (o.verbose) status_message("\r");
        }
        first_pass = false;
    }
}

namespace {

// One channel of the bilinear blend of the four neighbouring pretrace samples.
Colour blend(const Colour& upper_left, const Colour& upper, const Colour& left, const Colour& own, double fx,
             double fy) {
    Colour c;
    for (int k = 0; k < 5; ++k)
        c[k] = float((1 - fx) * (1 - fy) * upper_left[k] + fx * (1 - fy) * upper[k] + (1 - fx) * fy * left[k] +
                     fx * fy * own[k]);
    return c;
}

void paint_pretrace_block(int column, int row, int size) {
    const RenderOptions& o = g_options;
    const RenderThreadState& state = g_state;
    const Colour& own = state.current_line[column];
    const bool has_left = column - size >= o.first_column;
    const bool has_upper = row - size >= o.first_row;
    const Colour& left = has_left ? state.current_line[column - size] : own;
    const Colour& upper = has_upper ? state.previous_line[column] : own;
    const Colour& upper_left = has_left && has_upper ? state.previous_line[column - size] : (has_upper ? upper : left);
    const int bottom = std::min(row + size, o.last_row);
    const int right = std::min(column + size, o.last_column);
    RenderHost* host = state.host;
    for (int y = row; y < bottom; ++y) {
        for (int x = column; x < right; ++x) {
            int r, g, b, a;
            if (size <= 8) {
                const Colour c = blend(upper_left, upper, left, own, double(x - column + 1) / size,
                                       double(y - row + 1) / size);
                colour_to_bytes(output_colour(c), r, g, b, a);
                if (host != nullptr && host->plot_pixel != nullptr) host->plot_pixel(host, x, y, r, g, b, a);
            } else {
                colour_to_bytes(output_colour(own), r, g, b, a);
                text_display_paint(x, y, r, g, b);
            }
        }
    }
}

}  // namespace

void render_pretrace(int start_size, int end_size) {
    const RenderOptions& o = g_options;
    RenderThreadState& state = g_state;
    if (start_size == 1) {
        // No preview asked for: the radiosity pretrace picks its own block sizes.
        const int side = std::max(g_scene.width, g_scene.height);
        start_size = int(side * o.radiosity_pretrace_start);
        end_size = int(side * o.radiosity_pretrace_end);
    }
    // Dispersion fans would multiply the pretrace's rays for nothing; refraction checks this.
    state.shading.pretrace_running = true;
    start_size = std::max(start_size, 2);
    end_size = std::max(end_size, 2);
    if (end_size > start_size) end_size = start_size;
    for (int size = start_size; size > 1 && size >= end_size; size /= 2) {
        for (int row = o.first_row; row < o.last_row; row += size) {
            for (int column = o.first_column; column < o.last_column; column += size) {
                check_abort();
                const int r1 = tracer_rand(), r2 = tracer_rand();
                trace_pixel(column + r1 % 3 + size / 2 - 1, row + r2 % 3 + size / 2 - 1, state.current_line[column]);
                paint_pretrace_block(column, row, size);
            }
            std::swap(state.previous_line, state.current_line);
            if (o.verbose) status_message("  %ld radiosity samples.    \r", 0L);
        }
    }
    state.shading.pretrace_running = false;
    state.pretrace_done = true;
}

void text_display_open() {
    TextDisplay& d = g_state.text_display;
    d.column_scale = 78.0 / g_scene.width;
    d.row_scale = 24.0 / g_scene.height;
    d.column = 0;
    d.row = 0;
    d.open = true;
    status_message("\n");
}

void text_display_paint(int x, int y, int red, int green, int blue) {
    TextDisplay& d = g_state.text_display;
    if (!d.open) return;
    if (y * d.row_scale > d.row) {
        status_message("\n");
        ++d.row;
        d.column = 0;
    }
    if (x * d.column_scale >= d.column) {
        static constexpr char kRamp[] = " .o*@M";
        const int index = std::clamp(int((1.8 * red + 3.54 * green + 0.66 * blue) / 256.0), 0, 5);
        message(kStatusStream, "%c", kRamp[index]);
        ++d.column;
    }
}

void text_display_end() {
    TextDisplay& d = g_state.text_display;
    if (!d.open) return;
    status_message("\n");
    d.open = false;
}

}  // namespace tracer
