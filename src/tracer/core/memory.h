#pragma once
// Allocation wrappers of the tracer. Every block is named, so that exhausted memory and
// zero-size requests are reported as fatal errors that say what was being allocated.

#include <cstddef>
#include <new>
#include <source_location>

namespace tracer {

void* tracer_alloc(std::size_t size, const char* description,
                   std::source_location site = std::source_location::current());
void* tracer_calloc(std::size_t count, std::size_t size, const char* description,
                    std::source_location site = std::source_location::current());
// Size 0 frees the block and returns null; no block allocates.
void* tracer_realloc(void* block, std::size_t size, const char* description,
                     std::source_location site = std::source_location::current());
void tracer_free(void* block, std::source_location site = std::source_location::current());

// A zeroed block holding a value-initialised T (records here are plain data).
template <class T>
T* tracer_new(const char* description, std::source_location site = std::source_location::current()) {
    void* block = tracer_calloc(1, sizeof(T), description, site);
    return new (block) T{};
}

// Live tracer blocks and bytes; lets tests see that a render gives back all it took.
struct AllocationStats {
    long blocks = 0;
    long bytes = 0;
};
AllocationStats allocation_stats();

}  // namespace tracer
