#pragma once
// The render driver: options, scene building, the line loop and the per-ray entry.

#include "tracer/math/colour.h"
#include "tracer/objects/object.h"
#include "tracer/render/render_host.h"

namespace tracer {

// Depth returned for a ray that was not traced (trace level or weight bailout).
inline constexpr double kNotTracedDepth = 2e10;

void render_frame();
// Frees everything of the render; runs once per render.
void terminate_render();

// Abort path for a stop request and fatal errors: prints, then unwinds to run_render, which
// cleans up and tells the host. Never returns.
[[noreturn]] void User_Abort_Command();
// True to go on; a stop request takes the abort path.
bool check_abort();

// The final pass: rows traced by the workers, handed to the host in order.
void render_lines_plain();
void begin_line(int row);
// Writes the finished previous line to the file and prints the line's status text with the
// number of pixels supersampled for it.
void finish_line(int row, int supersampled = 0);
// Traces the primary ray of (x, y) and leaves the clipped, gamma-corrected colour.
void trace_pixel(double x, double y, Colour& colour);
void output_pixel(int x, int y, const Colour& colour);
// Converts an output colour to 8-bit channels (the display's and the file's rule).
void colour_to_bytes(const Colour& colour, int& red, int& green, int& blue, int& alpha);
// Un-premultiplies for output alpha; identity otherwise.
Colour output_colour(const Colour& colour);

// Returns the distance of the nearest hit (1e7 for a miss, 2e10 when not traced).
double trace_ray(Ray* ray, Colour& colour, double weight);

// Rays of each kind traced by the current (or the last) render.
struct RayCounts {
    long camera = 0;
    long shadow = 0;
    long reflected = 0;
    long refracted = 0;
    long total() const { return camera + shadow + reflected + refracted; }
};
RayCounts ray_counts();
// Rays of every kind traced so far in this render, by every worker, as of each worker's last
// finished row; safe to read from any thread while the render runs.
long rays_so_far();
// Adds what the calling worker traced since it last reported to that total.
void report_rays_so_far();

// The photon pass reads object flags differently; set by the photon phase.
extern bool g_photon_pass;

}  // namespace tracer
