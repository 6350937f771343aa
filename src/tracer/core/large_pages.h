#pragma once
// An allocator for the big arrays a render builds once and then only reads (a mesh's tree and
// its triangle records): blocks of 2 MB and more ask the kernel for 2 MB pages. Filling a fresh
// array of many megabytes one 4 kB page at a time costs a page fault per page, and faults are
// dear on a virtual machine; the kernel may refuse, and the block works the same either way.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tracer {

void* allocate_large(std::size_t bytes, std::size_t alignment);
void free_large(void* block);

template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocate_large(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t) { free_large(p); }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
};

}  // namespace tracer
