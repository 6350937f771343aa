#include "tracer/render/row_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/core/parallel.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shading/shading.h"

namespace tracer {

namespace {

constexpr std::uint8_t kTraced = 1;
constexpr std::uint8_t kFinished = 2;

struct Task {
    bool second;
    int row;
};

}  // namespace

struct RowPassRun {
    RowPass& pass;
    int window;      // rows a task may run ahead of the steps done
    int ring;        // buffers per kind
    int task_count;  // first stages, then interleaved second stages
    std::vector<Colour> first, final_colours;
    std::vector<std::uint8_t> changed;
    std::vector<std::uint8_t> stage;  // per row: kTraced, kFinished

    std::mutex mutex;
    std::condition_variable changed_state;
    int next_task = 0;
    int steps_done = 0;
    bool abandon = false;  // a stop request or a fatal error: every worker stops

    RowPassRun(RowPass& p, int workers)
        : pass(p), window(std::max(2, 2 * workers + 2)), ring(window + 3),
          task_count(p.second_stage ? 2 * p.rows : p.rows) {
        const std::size_t cells = std::size_t(ring) * std::size_t(std::max(p.width, 1));
        first.resize(cells);
        if (p.second_stage) {
            final_colours.resize(cells);
            changed.resize(cells);
        }
        stage.assign(std::size_t(p.rows), 0);
    }

    std::size_t slot(int row) const { return std::size_t(row % ring) * std::size_t(std::max(pass.width, 1)); }

    // With a second stage the order is C0, C1, S0, C2, S1, …, C(n−1), S(n−2), S(n−1): each
    // second stage comes right after the first stage it waits for.
    Task task_at(int t) const {
        if (!pass.second_stage || t == 0) return {false, t};
        if (t % 2 == 1) {
            const int row = (t + 1) / 2;
            return row < pass.rows ? Task{false, row} : Task{true, pass.rows - 1};
        }
        return {true, t / 2 - 1};
    }

    bool traced(int row) const { return row < 0 || row >= pass.rows || (stage[std::size_t(row)] & kTraced); }

    // Under the lock: the task's inputs are there and its row is inside the window.
    bool runnable(const Task& task) const {
        if (task.row >= steps_done + window) return false;
        if (!task.second) return true;
        return traced(task.row - 1) && traced(task.row) && traced(task.row + 1);
    }

    int step_count() const { return pass.second_stage ? pass.rows + 1 : pass.rows; }

    bool step_ready(int k) const {
        if (pass.second_stage) {
            if (k < pass.rows && !(stage[std::size_t(k)] & kTraced)) return false;
            return k == 0 || (stage[std::size_t(k - 1)] & kFinished);
        }
        return stage[std::size_t(k)] & kTraced;
    }

    // Under the lock: claims the next task when it can run now.
    bool claim(Task& task) {
        if (abandon || next_task >= task_count) return false;
        const Task candidate = task_at(next_task);
        if (!runnable(candidate)) return false;
        ++next_task;
        task = candidate;
        return true;
    }

    void run(const Task& task) {
        if (!task.second) {
            pass.trace(task.row, &first[slot(task.row)]);
        } else {
            const int r = task.row;
            const Colour* above = r > 0 ? &first[slot(r - 1)] : nullptr;
            const Colour* below = r + 1 < pass.rows ? &first[slot(r + 1)] : nullptr;
            pass.finish(r, above, &first[slot(r)], below, &final_colours[slot(r)], &changed[slot(r)]);
        }
        report_rays_so_far();
        std::lock_guard lock(mutex);
        stage[std::size_t(task.row)] |= task.second ? kFinished : kTraced;
        changed_state.notify_all();
    }

    void stop_all() {
        std::lock_guard lock(mutex);
        abandon = true;
        changed_state.notify_all();
    }

    // A worker besides the render thread: runs tasks until none are left or the pass is
    // abandoned. Errors end the pass; the render thread reports them.
    void work(RenderThreadState* state) {
        ThreadStateScope scope(state);
        try {
            for (;;) {
                Task task;
                {
                    std::unique_lock lock(mutex);
                    for (;;) {
                        if (abandon || next_task >= task_count) return;
                        if (claim(task)) break;
                        changed_state.wait_for(lock, std::chrono::milliseconds(20));
                    }
                }
                run(task);
            }
        } catch (const RenderAbort&) {
            stop_all();
        } catch (...) {
            // Anything else (out of memory) ends the pass too, and reaches the render thread
            // through the join.
            stop_all();
            throw;
        }
    }

    // The render thread: steps whenever the next one is ready, else helps with tasks.
    void drive() {
        const int steps = step_count();
        while (steps_done < steps) {
            Task task;
            bool have_task = false;
            bool step_now = false;
            {
                std::unique_lock lock(mutex);
                for (;;) {
                    if (abandon) return;
                    if (step_ready(steps_done)) {
                        step_now = true;
                        break;
                    }
                    if (claim(task)) {
                        have_task = true;
                        break;
                    }
                    changed_state.wait_for(lock, std::chrono::milliseconds(20));
                    if (stop_requested != 0) return;
                }
            }
            if (step_now) {
                pass.step(steps_done);
                std::lock_guard lock(mutex);
                ++steps_done;
                changed_state.notify_all();
            } else if (have_task) {
                run(task);
            }
        }
    }
};

namespace {

void prepare_thread_state(RenderThreadState& state) {
    ThreadStateScope scope(&state);
    initialize_lighting_lists();
    if (g_options.photons) prepare_photon_gather(state.photon_gather, g_options.photon.max_gather_count);
}

// Fills each worker's record from a thread of its own, all at once. The allocator serves each
// thread from an arena of its own, so a worker's small, constantly written scratch (weight
// lists, light caches, blocker cache) cannot share a cache line with the render thread's or
// another worker's: blocks made one after the other on one thread sit side by side, and two
// cores writing the same line took as long on two threads as on one.
void prepare_on_own_heaps(const std::vector<RenderThreadState*>& states) {
    HelperThreads preparing;
    for (RenderThreadState* state : states) {
        preparing.start([state] {
            prepare_thread_state(*state);
            state->blocker_cache.assign(std::size_t(g_scene.light_count), nullptr);
        });
    }
    if (const std::exception_ptr failure = preparing.join_all()) std::rethrow_exception(failure);
}

void release_thread_state(RenderThreadState& state) {
    ThreadStateScope scope(&state);
    free_lighting_lists();
    release_photon_gather(state.photon_gather);
    free_istack_pool();
}

// Folds a worker's counts into the render's totals.
void collect_counts(RenderThreadState& state) {
    RenderFrame& frame = g_frame;
    frame.shadow_tests_done += state.shadow_tests;
    frame.camera_rays_done += state.camera_rays;
    frame.reflected_rays_done += state.shading.reflected_rays;
    frame.refracted_rays_done += state.shading.refracted_rays;
    state.shadow_tests = state.camera_rays = state.shading.reflected_rays = state.shading.refracted_rays = 0;
    state.rays_reported = 0;
    g_frame.highest_trace_level = std::max(g_frame.highest_trace_level, state.highest_trace_level);
}

}  // namespace

int render_worker_count() {
    if (g_frame.running_pass != nullptr) return 1;
    return std::clamp(g_options.threads, 1, kMaxRenderThreads);
}

void prepare_worker_states() {
    release_worker_states();
    const int extra = render_worker_count() - 1;
    for (int i = 0; i < extra; ++i) g_frame.worker_states.push_back(new RenderThreadState);
    prepare_on_own_heaps(g_frame.worker_states);
}

void release_worker_states() {
    for (RenderThreadState* state : g_frame.worker_states) {
        release_thread_state(*state);
        delete state;
    }
    g_frame.worker_states.clear();
}

void run_row_pass(RowPass& pass) {
    if (pass.rows <= 0) return;
    // A pass started from inside another (a test's step, say) runs on the render thread alone.
    const bool nested = g_frame.running_pass != nullptr;
    const int extra = nested ? 0 : int(g_frame.worker_states.size());
    RowPassRun run(pass, extra + 1);
    RowPassRun* outer = g_frame.running_pass;
    g_frame.running_pass = &run;

    HelperThreads threads;
    std::exception_ptr worker_failure;  // what a worker threw besides a stop (out of memory, say)
    auto join_all = [&] {
        run.stop_all();
        worker_failure = threads.join_all();
        for (RenderThreadState* state : g_frame.worker_states) collect_counts(*state);
        g_frame.running_pass = outer;
        if (extra > 0) end_parallel_fatal_reports();
    };
    if (extra > 0) begin_parallel_fatal_reports();
    try {
        for (int i = 0; i < extra; ++i) {
            RenderThreadState* state = g_frame.worker_states[std::size_t(i)];
            threads.start([&run, state] { run.work(state); });
        }
        run.drive();
    } catch (...) {
        join_all();
        throw;
    }
    const bool complete = run.steps_done == run.step_count();
    join_all();
    if (worker_failure) std::rethrow_exception(worker_failure);
    if (!complete) {
        // A worker stopped for a stop request or after reporting a fatal error.
        if (stop_requested != 0) User_Abort_Command();
        throw RenderAbort{};
    }
}

const Colour* pass_first_colours(int row) {
    RowPassRun* run = g_frame.running_pass;
    return &run->first[run->slot(row)];
}

const Colour* pass_final_colours(int row) {
    RowPassRun* run = g_frame.running_pass;
    return &run->final_colours[run->slot(row)];
}

const std::uint8_t* pass_changed_flags(int row) {
    RowPassRun* run = g_frame.running_pass;
    return &run->changed[run->slot(row)];
}

}  // namespace tracer
