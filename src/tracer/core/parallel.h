#pragma once
// Work split over a few threads: a render's helper threads, or threads of their own.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tracer {

struct Helper;

// The helper threads of one multi-threaded render: threads − 1 of them, started with the
// render and ended with it, each placed first on a core other than the render thread's. An
// idle helper spins for a while before it sleeps, and so keeps its core. A thread started for
// each piece of work waits for the scheduler to wake an idle core, or shares the starting
// thread's core until one of them is moved; a piece of a few milliseconds (a mesh build's
// passes) could end before that. While helpers exist, the work below and HelperThread run on
// them before starting threads of their own; nothing computed depends on which thread runs it.
class RenderHelpers {
public:
    explicit RenderHelpers(int threads);
    ~RenderHelpers();
    RenderHelpers(const RenderHelpers&) = delete;
    RenderHelpers& operator=(const RenderHelpers&) = delete;

private:
    bool started_ = false;
};

// Runs a task beside the calling thread: on a free helper of the running render, or else on a
// thread of its own. join() waits for it and throws again what it threw; the destructor joins
// (and drops a failure nobody collected).
class HelperThread {
public:
    explicit HelperThread(std::function<void()> task);
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    void join();
    // Whether the task went to one of the render's helpers (for tests).
    bool on_helper() const { return helper_ != nullptr; }

private:
    friend struct Helper;
    void run_here();

    std::function<void()> task_;
    std::exception_ptr failure_;
    Helper* helper_ = nullptr;
    unsigned finished_at_ = 0;  // the helper's count of finished tasks once this one is done
    std::thread thread_;
    bool joined_ = false;
};

// Tasks started beside the calling thread, a HelperThread each, and waited for together (the
// destructor waits too).
class HelperThreads {
public:
    void start(std::function<void()> task);
    // Waits for every task started; returns the first failure among them (none: null).
    std::exception_ptr join_all();

private:
    std::vector<std::unique_ptr<HelperThread>> threads_;
};

// Runs work(begin, end) over [0, count) in contiguous chunks of at least `least` items, on at
// most `workers` threads: the calling thread and others beside it (HelperThread), each taking
// the next chunk when it is done with one. An exception thrown on any of them is thrown again
// on the calling thread once all have ended.
void for_each_chunk(std::size_t count, int workers, std::size_t least,
                    const std::function<void(std::size_t begin, std::size_t end)>& work);

// Runs first() on the calling thread and, when `together` is set, second() beside it at the
// same time; otherwise second() after first(). Exceptions come back as above.
void run_side_by_side(bool together, const std::function<void()>& first,
                      const std::function<void()>& second);

}  // namespace tracer
