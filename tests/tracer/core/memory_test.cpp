#include "tracer/core/memory.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace tracer
