// Build work split over threads: every item is done once, in contiguous chunks no smaller than
// asked, and a failure on any thread reaches the caller after all have ended; while a render's
// helpers exist the work goes to them, and to threads of its own when none is free.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tracer/core/parallel.h"

namespace {

TEST(Parallel, ChunksCoverEveryItemOnceAndKeepTheirSize) {
    struct Case {
        std::size_t count;
        int workers;
        std::size_t least;
        std::size_t chunks;   // expected
        std::size_t threads;  // at most
    };
    for (const Case& c : {Case{0, 4, 1, 0, 0}, Case{1, 4, 1, 1, 1}, Case{10, 1, 1, 1, 1}, Case{10, 3, 1, 10, 3},
                          Case{10, 8, 4, 2, 2}, Case{100000, 2, 16384, 6, 2}, Case{20000, 8, 16384, 1, 1},
                          Case{7, 0, 1, 1, 1}, Case{1000, 2, 1, 8, 2}}) {
        SCOPED_TRACE(testing::Message() << c.count << " items, " << c.workers << " workers, least " << c.least);
        std::vector<std::atomic<int>> done(c.count);
        std::mutex lock;
        std::vector<std::pair<std::size_t, std::size_t>> chunks;
        std::vector<std::thread::id> threads;
        tracer::for_each_chunk(c.count, c.workers, c.least, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) ++done[i];
            const std::lock_guard<std::mutex> hold(lock);
            chunks.emplace_back(begin, end);
            threads.push_back(std::this_thread::get_id());
        });
        for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(done[i].load(), 1) << i;
        EXPECT_EQ(chunks.size(), c.chunks);
        for (const auto& [begin, end] : chunks) EXPECT_GE(end - begin, std::min(c.least, c.count));
        // A single chunk runs on the calling thread; more are shared by at most `workers` threads.
        const std::set<std::thread::id> distinct(threads.begin(), threads.end());
        EXPECT_LE(distinct.size(), c.threads);
        if (c.chunks == 1) {
            EXPECT_EQ(threads[0], std::this_thread::get_id());
        }
    }
}

TEST(Parallel, FailuresComeBackToTheCaller) {
    std::atomic<int> finished{0};
    EXPECT_THROW(tracer::for_each_chunk(4, 4, 1,
                                        [&](std::size_t begin, std::size_t) {
                                            if (begin == 2) throw std::runtime_error("chunk");
                                            ++finished;
                                        }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);  // the others ran to their end

    for (const bool together : {false, true}) {
        SCOPED_TRACE(together);
        int first = 0, second = 0;
        EXPECT_THROW(tracer::run_side_by_side(
                         together, [&] { ++first; }, [&] {
                             ++second;
                             throw std::runtime_error("second");
                         }),
                     std::runtime_error);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
        EXPECT_THROW(tracer::run_side_by_side(
                         together, [] { throw std::runtime_error("first"); }, [&] { ++second; }),
                     std::runtime_error);
        EXPECT_EQ(second, together ? 2 : 1);  // side by side, the second still ran
    }
}

TEST(Parallel, ARendersHelpersTakeTheWorkAndThreadsOfTheirOwnTheRest) {
    // No helpers for one thread: every task gets a thread of its own.
    {
        const tracer::RenderHelpers none(1);
        tracer::HelperThread task([] {});
        EXPECT_FALSE(task.on_helper());
        task.join();
    }
    // Two threads (helpers that spin while idle) and more threads than this machine has cores
    // (helpers that sleep between tasks instead).
    for (const int threads : {2, 64}) {
        SCOPED_TRACE(threads);
        const tracer::RenderHelpers helpers(threads);
        std::mutex lock;
        std::set<std::thread::id> ran_on;
        std::atomic<int> started{0};
        std::atomic<bool> release{false};
        auto task = [&] {
            {
                const std::lock_guard<std::mutex> hold(lock);
                ran_on.insert(std::this_thread::get_id());
            }
            ++started;
            while (!release) std::this_thread::yield();
        };
        // All helpers busy at once, and one task more than there are helpers.
        std::vector<std::unique_ptr<tracer::HelperThread>> tasks;
        for (int i = 0; i < threads; ++i) tasks.push_back(std::make_unique<tracer::HelperThread>(task));
        int on_helpers = 0;
        for (const auto& t : tasks) on_helpers += t->on_helper() ? 1 : 0;
        EXPECT_EQ(on_helpers, threads - 1);
        EXPECT_FALSE(tasks.back()->on_helper());
        while (started < threads) std::this_thread::yield();
        release = true;
        for (const auto& t : tasks) t->join();
        EXPECT_EQ(ran_on.size(), std::size_t(threads));
        EXPECT_EQ(ran_on.count(std::this_thread::get_id()), 0u);

        // A helper is free again once its task is joined, and a failure comes back through join.
        tracer::HelperThread failing([] { throw std::runtime_error("task"); });
        EXPECT_TRUE(failing.on_helper());
        EXPECT_THROW(failing.join(), std::runtime_error);
        EXPECT_NO_THROW(failing.join());  // reported once

        // Chunks inside a task run beside it: on the helpers left, or on threads of their own.
        std::vector<std::atomic<int>> done(1000);
        tracer::for_each_chunk(4, 4, 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t part = begin; part < end; ++part) {
                tracer::for_each_chunk(250, threads, 10, [&](std::size_t b, std::size_t e) {
                    for (std::size_t i = b; i < e; ++i) ++done[part * 250 + i];
                });
            }
        });
        for (std::size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i].load(), 1) << i;
    }
}

}  // namespace
