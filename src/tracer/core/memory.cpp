#include "tracer/core/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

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
    if (in_huge_pool(old_header)) {
        // Pages of the pool are not the C library's to resize.
        auto* header = static_cast<BlockHeader*>(allocate_huge(sizeof(BlockHeader) + size));
        if (header == nullptr) out_of_memory(size, description);
        std::memcpy(payload(header), block, std::min(size, old_size));
        free_huge(old_header);
        header->size = size;
        g_bytes += long(size) - long(old_size);
        return payload(header);
    }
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
    free_huge(header);
}

AllocationStats allocation_stats() { return {g_blocks.load(), g_bytes.load()}; }

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kSmallPage = 4096;
// From this size on a block takes whole huge pages when the pool (below) has none for it:
// one fault instead of 256 or more.
constexpr std::size_t kHugeLeast = std::size_t(1) << 20;
// From this size on a block comes from the pool: its memory is that of a block freed before
// it, or huge pages. A block of a few hundred KB made of small pages would cost a fault every
// 4 KB, which on some virtual machines costs as much as a tenth of a fresh huge page each.
constexpr std::size_t kPooledLeast = std::size_t(256) << 10;

// Big blocks come from regions of whole 2 MB pages that stay mapped, handed out in units of
// 64 KB so that blocks lie side by side on the pages (a block of 2.4 MB does not leave 1.6 MB
// of a page zeroed for nothing). A freed block's units keep their memory until
// trim_huge_pages() (or too many of them pile up): a fresh page costs a fault and the system
// zeroing it, which a mesh build, whose temporary arrays die just before the next ones are
// made, would otherwise pay again and again. The address sanitizer watches blocks of the C
// library only, so under it every block is a plain one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif
constexpr std::size_t kUnit = std::size_t(64) << 10;
constexpr std::size_t kRegionUnits = 1024;     // 64 MB unless a block needs more
constexpr int kMaxRegions = 64;                // past that, blocks are plain ones
constexpr std::size_t kMostSpareUnits = 768;   // freed units kept with their memory (48 MB)

enum UnitState : std::uint8_t { kUntouched, kSpare, kUsed };

struct Region {
    char* base = nullptr;
    std::size_t units = 0;
    UnitState* state = nullptr;  // each unit's
    std::uint32_t* length = nullptr;  // units of the block that starts at a unit
};

// Regions are only ever added (a region is written before the count that shows it), so
// that any thread can tell a pooled block from a plain one without the lock.
Region g_regions[kMaxRegions];
std::atomic<int> g_region_count{0};
std::mutex g_pool_lock;
std::size_t g_spare_units = 0;

Region* region_of(const void* block) {
    const int count = g_region_count.load(std::memory_order_acquire);
    const char* p = static_cast<const char*>(block);
    for (int r = 0; r < count; ++r) {
        Region& region = g_regions[r];
        if (p >= region.base && p < region.base + region.units * kUnit) return &region;
    }
    return nullptr;
}

// Gives the memory of the whole 2 MB pages among spare units [first, first + n) back to the
// system (lock held). Part of a page stays: giving it back would break the page into small
// ones, for the blocks beside it as well.
void release_units(Region& region, std::size_t first, std::size_t n) {
    constexpr std::size_t kPageUnits = kHugePage / kUnit;
    const std::size_t from = (first + kPageUnits - 1) / kPageUnits * kPageUnits;
    const std::size_t to = (first + n) / kPageUnits * kPageUnits;
    if (to <= from) return;
    madvise(region.base + from * kUnit, (to - from) * kUnit, MADV_DONTNEED);
    for (std::size_t u = from; u < to; ++u) {
        if (region.state[u] == kSpare) --g_spare_units;
        region.state[u] = kUntouched;
    }
}

void release_spare(Region& region) {
    std::size_t p = 0;
    while (p < region.units) {
        if (region.state[p] != kSpare) {
            ++p;
            continue;
        }
        std::size_t q = p;
        while (q < region.units && region.state[q] != kUsed) ++q;
        release_units(region, p, q - p);
        p = q;
    }
}

bool add_region(std::size_t units) {
    const int count = g_region_count.load(std::memory_order_relaxed);
    if (count == kMaxRegions) return false;
    units = (units * kUnit + kHugePage - 1) / kHugePage * (kHugePage / kUnit);  // whole pages
    const std::size_t bytes = units * kUnit;
    // Mapped a page longer than needed so that a 2 MB boundary falls inside.
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned; tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    auto* state = static_cast<UnitState*>(std::calloc(units, sizeof(UnitState)));
    auto* length = static_cast<std::uint32_t*>(std::calloc(units, sizeof(std::uint32_t)));
    if (state == nullptr || length == nullptr) {
        std::free(state);
        std::free(length);
        munmap(reinterpret_cast<void*>(aligned), bytes);
        return false;
    }
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    g_regions[count] = Region{reinterpret_cast<char*>(aligned), units, state, length};
    g_region_count.store(count + 1, std::memory_order_release);
    return true;
}

// The first run of n free units, taking runs of spare units (memory already there) before
// runs that may need fresh memory; false when no region has one.
bool find_run(std::size_t n, Region*& found, std::size_t& first) {
    const int count = g_region_count.load(std::memory_order_relaxed);
    for (const bool spare_only : {true, false}) {
        for (int r = 0; r < count; ++r) {
            Region& region = g_regions[r];
            std::size_t run = 0;
            for (std::size_t p = 0; p < region.units; ++p) {
                const bool fits = spare_only ? region.state[p] == kSpare : region.state[p] != kUsed;
                run = fits ? run + 1 : 0;
                if (run == n) {
                    found = &region;
                    first = p + 1 - n;
                    return true;
                }
            }
        }
    }
    return false;
}

void* pooled_block(std::size_t bytes) {
    const std::size_t n = (bytes + kUnit - 1) / kUnit;
    std::lock_guard<std::mutex> lock(g_pool_lock);
    Region* region = nullptr;
    std::size_t first = 0;
    if (!find_run(n, region, first)) {
        if (!add_region(std::max(n, kRegionUnits)) || !find_run(n, region, first)) return nullptr;
    }
    for (std::size_t u = first; u < first + n; ++u) {
        if (region->state[u] == kSpare) --g_spare_units;
        region->state[u] = kUsed;
    }
    region->length[first] = std::uint32_t(n);
    return region->base + first * kUnit;
}

}  // namespace

void* tracer_alloc_lines(std::size_t size, std::size_t line, const char* description) {
    const std::size_t rounded = (size + line - 1) / line * line;
    void* block = allocate_huge(rounded, line);
    if (block == nullptr) out_of_memory(rounded, description);
    return block;
}

bool in_huge_pool(const void* block) { return block != nullptr && region_of(block) != nullptr; }

void* allocate_huge(std::size_t bytes, std::size_t alignment) {
    if (kPooled && bytes >= kPooledLeast && alignment <= kUnit && bytes <= (std::size_t(1) << 40)) {
        if (void* block = pooled_block(bytes)) return block;
    }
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

void free_huge(void* block) {
    Region* region = block != nullptr ? region_of(block) : nullptr;
    if (region == nullptr) {
        std::free(block);
        return;
    }
    std::lock_guard<std::mutex> lock(g_pool_lock);
    const std::size_t first = std::size_t(static_cast<char*>(block) - region->base) / kUnit;
    const std::size_t n = region->length[first];
    region->length[first] = 0;
    for (std::size_t u = first; u < first + n; ++u) region->state[u] = kSpare;
    g_spare_units += n;
    if (g_spare_units > kMostSpareUnits) release_spare(*region);
}

void trim_huge_pages() {
    if (g_region_count.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::mutex> lock(g_pool_lock);
    const int count = g_region_count.load(std::memory_order_relaxed);
    for (int r = 0; r < count; ++r) release_spare(g_regions[r]);
}

void advise_huge_pages(const void* block, std::size_t bytes) {
    if (block == nullptr || bytes < kHugePage) return;
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + kSmallPage - 1) & ~std::uintptr_t(kSmallPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~std::uintptr_t(kSmallPage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace tracer
