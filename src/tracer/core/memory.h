#pragma once
// Allocation wrappers of the tracer. Every block is named, so that exhausted memory and
// zero-size requests are reported as fatal errors that say what was being allocated.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <source_location>
#include <vector>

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

// tracer_alloc for a big array about to be filled, placed as allocate_huge (below) places it;
// freed with tracer_free as any block.
void* tracer_alloc_huge(std::size_t size, const char* description,
                        std::source_location site = std::source_location::current());

// Big arrays about to be filled: on 2 MB pages backed by huge pages where the system can, so
// that filling one costs a page fault every 2 MB instead of every 4 KB; blocks start on a 64 KB
// boundary and may share a page. The memory of a freed block is kept for the next big block
// (which therefore comes with whatever was left in it) until trim_huge_pages(). Blocks under
// 256 KB, and those under 1 MB the pool cannot take, are plain ones on the given alignment.
// Freed with free_huge; null when there is no memory.
void* allocate_huge(std::size_t bytes, std::size_t alignment = alignof(std::max_align_t));
// A block of whole cache lines (`line` bytes each) on its own, for data one thread writes all
// the time, which must share no line with another thread's. Not counted in allocation_stats();
// freed with free_huge. Reports running out of memory as tracer_alloc does.
void* tracer_alloc_lines(std::size_t size, std::size_t line, const char* description);
// Frees a block of allocate_huge (or of std::malloc); null does nothing.
void free_huge(void* block);
// True when the block's pages belong to allocate_huge's pool.
bool in_huge_pool(const void* block);
// Gives the memory of the pool's free pages back to the system.
void trim_huge_pages();

// Asks the system to back the whole 2 MB stretches of a block not yet touched with huge pages
// (for arrays whose allocation is not ours to place).
void advise_huge_pages(const void* block, std::size_t bytes);

// Room for n elements, advised as above before anything is written to it.
template <class T, class A>
void reserve_advised(std::vector<T, A>& v, std::size_t n) {
    v.reserve(n);
    advise_huge_pages(v.data(), v.capacity() * sizeof(T));
}

// The allocator of vectors that grow big once and are then filled.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* block = allocate_huge(n * sizeof(T), alignof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { free_huge(block); }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const {
        return true;
    }
};

template <class T>
using HugeVector = std::vector<T, HugePageAllocator<T>>;

// Live tracer blocks and bytes; lets tests see that a render gives back all it took.
struct AllocationStats {
    long blocks = 0;
    long bytes = 0;
};
AllocationStats allocation_stats();

}  // namespace tracer
