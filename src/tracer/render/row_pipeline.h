#pragma once
// Rows of a render pass traced by several workers and handed back to the render thread in
// row order. Each row is traced by one worker into a buffer of its own (first stage); a pass
// may add a second stage per row that reads the first-stage colours of the row and of its
// two neighbours (the antialiasing pass decides and supersamples there). The render thread
// alone talks to the host: it runs step k once row k is traced and, with a second stage, row
// k − 1 is finished; a last step follows row n − 1's second stage. Workers run at most a few
// rows ahead of the steps, so the buffers form a small ring.

#include <cstdint>
#include <functional>

#include "tracer/math/colour.h"

namespace tracer {

struct RowPass {
    int rows = 0;
    int width = 0;  // colours per row buffer
    bool second_stage = false;
    // First stage of row r into its buffer (any worker).
    std::function<void(int row, Colour* colours)> trace;
    // Second stage of row r: reads the first-stage colours of r − 1 and r + 1 (null outside
    // the pass) and r, writes the row's final colours and a flag per pixel it changed.
    std::function<void(int row, const Colour* above, const Colour* own, const Colour* below, Colour* final_colours,
                       std::uint8_t* changed)>
        finish;
    // Render thread, steps 0..rows − 1 (and step rows with a second stage), in order.
    std::function<void(int step)> step;
};

// Runs the pass; a stop request or a fatal error in any worker ends it through the abort
// path on the render thread once every worker has stopped.
void run_row_pass(RowPass& pass);

// While a pass runs, the render thread's step may read these (rows near the step only).
const Colour* pass_first_colours(int row);
const Colour* pass_final_colours(int row);
const std::uint8_t* pass_changed_flags(int row);

// Workers of the render (the options' thread count, at least 1); 1 inside a pass.
int render_worker_count();

// Creates and frees the records of the extra workers (the render thread uses g_state).
void prepare_worker_states();
void release_worker_states();

}  // namespace tracer
