#include "tracer/core/memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "tracer/core/messages.h"

namespace tracer {

namespace {

// The hidden header keeps the size so that reallocation and the statistics know it;
// 16 bytes keep the payload aligned for doubles and pointers.
struct alignas(16) BlockHeader {
    std::size_t size;
};

std::atomic<long> g_blocks{0};
std::atomic<long> g_bytes{0};

void* payload(BlockHeader* header) { return header + 1; }
BlockHeader* header_of(void* block) { return static_cast<BlockHeader*>(block) - 1; }

[[noreturn]] void out_of_memory(std::size_t size, const char* description) {
    fatal_error("Out of memory.  Cannot allocate %ld bytes for %s.", long(size), description);
}

}  // namespace

void* tracer_alloc(std::size_t size, const char* description, std::source_location site) {
    if (size == 0)
        fatal_error("Attempt to malloc zero size block (File: %s Line: %d).", site.file_name(),
                    int(site.line()));
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) out_of_memory(size, description);
    header->size = size;
    ++g_blocks;
    g_bytes += long(size);
    return payload(header);
}

void* tracer_alloc_huge(std::size_t size, const char* description, std::source_location site) {
    if (size == 0)
        fatal_error("Attempt to malloc zero size block (File: %s Line: %d).", site.file_name(),
                    int(site.line()));
    auto* header = static_cast<BlockHeader*>(allocate_huge(sizeof(BlockHeader) + size));
    if (header == nullptr) out_of_memory(size, description);
    header->size = size;
    ++g_blocks;
    g_bytes += long(size);
    return payload(header);
}

void* tracer_calloc(std::size_t count, std::size_t size, const char* description,
                    std::source_location site) {
    if (count == 0 || size == 0)
        fatal_error("Attempt to calloc zero size block (File: %s Line: %d).", site.file_name(),
                    int(site.line()));
    if (count > (std::size_t(-1) - sizeof(BlockHeader)) / size) out_of_memory(count * size, description);
    void* block = tracer_alloc(count * size, description, site);
    std::memset(block, 0, count * size);
    return block;
}

void* tracer_realloc(void* block, std::size_t size, const char* description, std::source_location site) {
    if (size == 0) {
        if (block != nullptr) tracer_free(block, site);
        return nullptr;
    }
    if (block == nullptr) return tracer_alloc(size, description, site);
    BlockHeader* old_header = header_of(block);
    const std::size_t old_size = old_header->size;
    auto* header = static_cast<BlockHeader*>(std::realloc(old_header, sizeof(BlockHeader) + size));
    if (header == nullptr) out_of_memory(size, description);
    header->size = size;
    g_bytes += long(size) - long(old_size);
    return payload(header);
}

void tracer_free(void* block, std::source_location site) {
    if (block == nullptr)
        fatal_error("Attempt to free NULL pointer (File: %s Line: %d).", site.file_name(), int(site.line()));
    BlockHeader* header = header_of(block);
    --g_blocks;
    g_bytes -= long(header->size);
    std::free(header);
}

AllocationStats allocation_stats() { return {g_blocks.load(), g_bytes.load()}; }

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kSmallPage = 4096;
// From this size on a block takes whole huge pages: one fault instead of 256 or more.
constexpr std::size_t kHugeLeast = std::size_t(1) << 20;
}  // namespace

void* allocate_huge(std::size_t bytes, std::size_t alignment) {
    if (bytes < kHugeLeast) {
        if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
        void* block = nullptr;
        return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
    }
    // Whole huge pages: a partial one at the end would be filled 4 KB at a time.
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, rounded) != 0) return nullptr;
    madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void advise_huge_pages(const void* block, std::size_t bytes) {
    if (block == nullptr || bytes < kHugePage) return;
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + kSmallPage - 1) & ~std::uintptr_t(kSmallPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~std::uintptr_t(kSmallPage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace tracer
