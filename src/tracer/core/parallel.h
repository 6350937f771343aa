#pragma once
// Splitting build work that does not depend on how it is split over a few threads.

#include <cstddef>
#include <functional>

namespace tracer {

// Runs work(begin, end) over [0, count) in at most `workers` contiguous chunks of at least
// `least` items, the first on the calling thread and the others on threads of their own. An
// exception thrown on any of them is thrown again on the calling thread once all have ended.
void for_each_chunk(std::size_t count, int workers, std::size_t least,
                    const std::function<void(std::size_t begin, std::size_t end)>& work);

// Runs first() on the calling thread and, when `together` is set, second() on a thread of its
// own at the same time; otherwise second() after first(). Exceptions come back as above.
void run_side_by_side(bool together, const std::function<void()>& first,
                      const std::function<void()>& second);

}  // namespace tracer
