#include "tracer/core/parallel.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace tracer {

void for_each_chunk(std::size_t count, int workers, std::size_t least,
                    const std::function<void(std::size_t, std::size_t)>& work) {
    if (count == 0) return;
    const std::size_t most = std::max<std::size_t>(1, count / std::max<std::size_t>(least, 1));
    const std::size_t chunks = std::min<std::size_t>(std::size_t(std::max(workers, 1)), most);
    if (chunks == 1) {
        work(0, count);
        return;
    }
    std::vector<std::exception_ptr> failures(chunks);
    std::vector<std::thread> threads;
    threads.reserve(chunks - 1);
    auto run = [&](std::size_t c) {
        try {
            work(count * c / chunks, count * (c + 1) / chunks);
        } catch (...) {
            failures[c] = std::current_exception();
        }
    };
    for (std::size_t c = 1; c < chunks; ++c) threads.emplace_back(run, c);
    run(0);
    for (std::thread& t : threads) t.join();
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
    std::exception_ptr failure;
    std::thread helper([&] {
        try {
            second();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        first();
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tracer
