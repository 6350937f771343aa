#include "tracer/core/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tracer {

namespace {

// How long an idle helper (or a thread waiting for one) spins before it sleeps: longer than
// the serial stretches between a render's parallel pieces, short enough that a paused or
// finished render does not keep a core busy.
constexpr auto kSpinFor = std::chrono::milliseconds(20);
constexpr int kSpinsPerLook = 256;  // spins between looks at the clock
constexpr std::size_t kChunksPerThread = 4;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Waits until `value` is no longer `seen`: spinning for a while first when `spin` is set.
void await_change(const std::atomic<unsigned>& value, unsigned seen, bool spin) {
    if (spin) {
        const auto until = std::chrono::steady_clock::now() + kSpinFor;
        for (int n = 1;; ++n) {
            if (value.load(std::memory_order_acquire) != seen) return;
            if (n % kSpinsPerLook == 0 && std::chrono::steady_clock::now() >= until) break;
            relax();
        }
    }
    while (value.load(std::memory_order_acquire) == seen) value.wait(seen, std::memory_order_acquire);
}

// Starts a helper on a core other than the render thread's (the others taken in turn), then
// gives it back every core it may use: the scheduler leaves a running thread where it is.
void move_off(int render_core, int index, const cpu_set_t& allowed) {
    if (render_core < 0 || CPU_COUNT(&allowed) < 2) return;
    std::vector<int> others;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (core != render_core && CPU_ISSET(core, &allowed)) others.push_back(core);
    if (others.empty()) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(others[std::size_t(index) % others.size()], &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
        pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
}

}  // namespace

struct alignas(64) Helper {
    std::atomic<bool> claimed{false};
    std::atomic<unsigned> posted{0};    // tasks posted, and the stop
    std::atomic<unsigned> finished{0};  // tasks finished
    // Written before `posted` moves on, read after.
    HelperThread* task = nullptr;
    bool stop = false;
    bool spin = true;  // false when there are more threads than cores
    std::thread thread;

    void loop() {
        unsigned seen = 0;
        for (;;) {
            await_change(posted, seen, spin);
            ++seen;  // one task at a time: whoever claimed the helper waits for it
            if (stop) return;
            task->run_here();
            // From here on the task may be gone.
            finished.fetch_add(1, std::memory_order_release);
            finished.notify_one();
        }
    }
};

namespace {

std::mutex g_helpers_lock;  // guards g_helpers and claiming
std::vector<std::unique_ptr<Helper>>* g_helpers = nullptr;  // the running render's

Helper* claim_helper() {
    const std::lock_guard<std::mutex> hold(g_helpers_lock);
    if (g_helpers == nullptr) return nullptr;
    for (const std::unique_ptr<Helper>& helper : *g_helpers) {
        if (!helper->claimed.load(std::memory_order_acquire)) {
            helper->claimed.store(true, std::memory_order_relaxed);
            return helper.get();
        }
    }
    return nullptr;
}

void stop_helper(Helper& helper) {
    helper.stop = true;
    helper.posted.fetch_add(1, std::memory_order_release);
    helper.posted.notify_one();
    helper.thread.join();
}

}  // namespace

RenderHelpers::RenderHelpers(int threads) {
    if (threads < 2) return;
    const std::lock_guard<std::mutex> hold(g_helpers_lock);
    if (g_helpers != nullptr) return;  // another render's helpers serve this one too
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const bool known = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
    const int cores = known ? CPU_COUNT(&allowed) : int(std::thread::hardware_concurrency());
    const int render_core = known ? sched_getcpu() : -1;
    auto helpers = std::make_unique<std::vector<std::unique_ptr<Helper>>>();
    helpers->reserve(std::size_t(threads - 1));
    try {
        for (int i = 0; i < threads - 1; ++i) {
            auto helper = std::make_unique<Helper>();
            // More threads than cores: a spinning helper would take a core from a working thread.
            helper->spin = threads <= cores;
            Helper* h = helper.get();
            try {
                h->thread = std::thread([h, render_core, i, allowed] {
                    move_off(render_core, i, allowed);
                    h->loop();
                });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the render makes do with those it has
            }
            helpers->push_back(std::move(helper));
        }
    } catch (...) {
        for (const std::unique_ptr<Helper>& helper : *helpers) stop_helper(*helper);
        throw;
    }
    g_helpers = helpers.release();
    started_ = true;
}

RenderHelpers::~RenderHelpers() {
    if (!started_) return;
    std::vector<std::unique_ptr<Helper>>* helpers = nullptr;
    {
        const std::lock_guard<std::mutex> hold(g_helpers_lock);
        std::swap(helpers, g_helpers);
    }
    for (const std::unique_ptr<Helper>& helper : *helpers) {
        // A task given to it from another thread ends first.
        while (helper->claimed.load(std::memory_order_acquire)) std::this_thread::yield();
        stop_helper(*helper);
    }
    delete helpers;
}

HelperThread::HelperThread(std::function<void()> task) : task_(std::move(task)) {
    helper_ = claim_helper();
    if (helper_ == nullptr) {
        thread_ = std::thread([this] { run_here(); });
        return;
    }
    finished_at_ = helper_->finished.load(std::memory_order_relaxed) + 1;
    helper_->task = this;
    helper_->posted.fetch_add(1, std::memory_order_release);
    helper_->posted.notify_one();
}

HelperThread::~HelperThread() {
    try {
        join();
    } catch (...) {  // nobody asked for it
    }
}

void HelperThread::run_here() {
    try {
        task_();
    } catch (...) {
        failure_ = std::current_exception();
    }
}

void HelperThread::join() {
    if (!joined_) {
        joined_ = true;
        if (helper_ != nullptr) {
            for (unsigned now; (now = helper_->finished.load(std::memory_order_acquire)) != finished_at_;)
                await_change(helper_->finished, now, helper_->spin);
            helper_->claimed.store(false, std::memory_order_release);
        } else {
            thread_.join();
        }
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void HelperThreads::start(std::function<void()> task) {
    threads_.push_back(std::make_unique<HelperThread>(std::move(task)));
}

std::exception_ptr HelperThreads::join_all() {
    std::exception_ptr first;
    for (const std::unique_ptr<HelperThread>& thread : threads_) {
        try {
            thread->join();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    threads_.clear();
    return first;
}

void for_each_chunk(std::size_t count, int workers, std::size_t least,
                    const std::function<void(std::size_t, std::size_t)>& work) {
    if (count == 0) return;
    const std::size_t most = std::max<std::size_t>(1, count / std::max<std::size_t>(least, 1));
    const std::size_t threads = std::min<std::size_t>(std::size_t(std::max(workers, 1)), most);
    if (threads == 1) {
        work(0, count);
        return;
    }
    // A few chunks a thread, each taken by the next thread free: a core that runs slower (the
    // host's other work, another process) ends up with fewer of them instead of holding up the
    // rest.
    const std::size_t chunks = std::min(most, threads * kChunksPerThread);
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(threads);
    auto run = [&](std::size_t thread) {
        try {
            for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;)
                work(count * c / chunks, count * (c + 1) / chunks);
        } catch (...) {
            failures[thread] = std::current_exception();
        }
    };
    HelperThreads others;
    for (std::size_t t = 1; t < threads; ++t) others.start([&run, t] { run(t); });
    run(0);
    others.join_all();  // each thread's failure is in `failures`
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

void run_side_by_side(bool together, const std::function<void()>& first,
                      const std::function<void()>& second) {
    if (!together) {
        first();
        second();
        return;
    }
    HelperThread helper(second);
    try {
        first();
    } catch (...) {
        try {
            helper.join();
        } catch (...) {  // the first failure is the one reported
        }
        throw;
    }
    helper.join();
}

}  // namespace tracer
