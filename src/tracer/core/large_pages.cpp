/*
 * Allocates a block rounded up to a multiple of its alignment, 2 MB aligned when it is 2 MB or
 * more, and advises huge pages where MADV_HUGEPAGE exists; free_large releases it with free.
 */
#include "tracer/core/large_pages.h"

#include <sys/mman.h>

namespace tracer {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

}  // namespace

void* allocate_large(std::size_t bytes, std::size_t alignment) {
    // A zero request still gets a one-byte block.
    if (bytes == 0) bytes = 1;
    const bool large = bytes >= kLargePage;
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (large) alignment = kLargePage;
    if (alignment < alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
    // A 3 MB request takes the 2 MB alignment and is rounded to 4 MB.
    bytes = (bytes + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, bytes);
    if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (large) madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void free_large(void* block) { std::free(block); }

}  // namespace tracer
