#include "tracer/core/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "test_support.h"
#include "tracer/core/messages.h"
#include "tracer/render/options.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;

TEST(Memory, ZeroSizeRequestsAreFatalWithTheCallSite) {
    MessageRecorder recorder;
    EXPECT_THROW(tracer_alloc(0, "nothing"), RenderAbort);
    EXPECT_TRUE(recorder.contains("Attempt to malloc zero size block (File: ")) << recorder.all();
    EXPECT_TRUE(recorder.contains("memory_test.cpp Line: ")) << recorder.all();
    EXPECT_THROW(tracer_calloc(0, 8, "nothing"), RenderAbort);
    EXPECT_TRUE(recorder.contains("Attempt to calloc zero size block (File: ")) << recorder.all();
}

TEST(Memory, ExhaustedMemoryNamesTheBlock) {
    MessageRecorder recorder;
    EXPECT_THROW(tracer_alloc(std::size_t(1) << 62, "photons"), RenderAbort);
    EXPECT_TRUE(recorder.contains("Out of memory.  Cannot allocate 4611686018427387904 bytes for photons."))
        << recorder.all();
}

TEST(Memory, FreeingNothingIsFatal) {
    MessageRecorder recorder;
    EXPECT_THROW(tracer_free(nullptr), RenderAbort);
    EXPECT_TRUE(recorder.contains("Attempt to free NULL pointer (File: ")) << recorder.all();
}

TEST(Memory, CallocZeroesAndReallocKeepsContents) {
    const AllocationStats before = allocation_stats();
    auto* block = static_cast<unsigned char*>(tracer_calloc(4, 8, "test"));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0);
    std::memset(block, 7, 32);
    block = static_cast<unsigned char*>(tracer_realloc(block, 64, "test"));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 7);
    EXPECT_EQ(allocation_stats().bytes - before.bytes, 64);
    EXPECT_EQ(tracer_realloc(block, 0, "test"), nullptr);  // frees
    EXPECT_EQ(allocation_stats().blocks, before.blocks);
    void* fresh = tracer_realloc(nullptr, 16, "test");     // allocates
    EXPECT_NE(fresh, nullptr);
    tracer_free(fresh);
    EXPECT_EQ(allocation_stats().bytes, before.bytes);
}

// Big arrays on 2 MB boundaries: counted, filled, grown and freed as any tracer block, in
// sizes either side of where the placement starts; the vectors of the same placement hold
// what is put in them.
TEST(Memory, HugePageBlocksBehaveAsAnyBlock) {
    const AllocationStats before = allocation_stats();
    for (const std::size_t size : {std::size_t(100), (std::size_t(2) << 20) - 1, std::size_t(5) << 20}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(tracer_alloc_huge(size, "big"));
        EXPECT_EQ(allocation_stats().blocks, before.blocks + 1);
        EXPECT_EQ(allocation_stats().bytes, before.bytes + long(size));
        for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i * 7);
        block = static_cast<unsigned char*>(tracer_realloc(block, size + 4096, "big"));
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << i;
        tracer_free(block);
        EXPECT_EQ(allocation_stats().blocks, before.blocks);
        EXPECT_EQ(allocation_stats().bytes, before.bytes);
    }
    HugeVector<int> values;
    for (int i = 0; i < 1500000; ++i) values.push_back(i);
    EXPECT_EQ(values[1234567], 1234567);
    reserve_advised(values, 3000000);
    EXPECT_GE(values.capacity(), 3000000u);
    EXPECT_EQ(values.back(), 1499999);
}

// A freed big block's pages serve the next big block (which finds what was left in them);
// blocks alive together never share a byte, on one thread or several at once; trimming gives
// the spare memory back and leaves the pool serving. (Under the address sanitizer big blocks
// are plain ones: then only the sharing is checked.)
TEST(Memory, FreedBigBlocksServeTheNextOnesAndLiveOnesNeverOverlap) {
    constexpr std::size_t kMB = std::size_t(1) << 20;
    auto* first = static_cast<unsigned char*>(allocate_huge(3 * kMB));
    ASSERT_NE(first, nullptr);
    const bool pooled = in_huge_pool(first);
    if (pooled) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % (64 << 10), 0u);
    }
    std::memset(first, 0x5A, 3 * kMB);
    free_huge(first);
    auto* again = static_cast<unsigned char*>(allocate_huge(3 * kMB));
    if (pooled) {
        EXPECT_EQ(again, first);
        EXPECT_EQ(again[3 * kMB - 1], 0x5A);  // the same memory, not fresh pages
    }
    auto* other = static_cast<unsigned char*>(allocate_huge(kMB + 1));
    EXPECT_FALSE(other < again + 3 * kMB && again < other + kMB + 1);
    free_huge(again);
    free_huge(other);
    trim_huge_pages();
    auto* after_trim = static_cast<unsigned char*>(allocate_huge(5 * kMB));
    std::memset(after_trim, 1, 5 * kMB);
    EXPECT_EQ(after_trim[5 * kMB - 1], 1);
    free_huge(after_trim);
    auto* small = allocate_huge(1000);
    EXPECT_FALSE(in_huge_pool(small));
    free_huge(small);
    // A block of a few hundred KB (a mesh's per-point arrays) takes the pool's memory as well.
    auto* middling = static_cast<unsigned char*>(allocate_huge(300 << 10));
    EXPECT_EQ(in_huge_pool(middling), pooled);
    std::memset(middling, 2, 300 << 10);
    free_huge(middling);
    free_huge(nullptr);

    // Each thread fills its blocks with its own mark and finds the mark whole before freeing.
    std::vector<int> damaged(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &damaged] {
            for (int round = 0; round < 12; ++round) {
                const std::size_t size = (1 + std::size_t((round * 7 + t * 3) % 6)) * kMB + 4096 * std::size_t(t);
                auto* block = static_cast<unsigned char*>(allocate_huge(size));
                std::memset(block, 0x10 + t, size);
                std::this_thread::yield();
                for (std::size_t i = 0; i < size; i += 4093) damaged[std::size_t(t)] += block[i] != 0x10 + t;
                damaged[std::size_t(t)] += block[size - 1] != 0x10 + t;
                free_huge(block);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(damaged, std::vector<int>(4, 0));
    trim_huge_pages();
}

}  // namespace
}  // namespace tracer
