#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The block callbacks never allocate, free or lock: every parameter moved between blocks (phase switches
// included), both block callbacks, a host reset now and then, blocks of every size up to the prepared
// maximum.
TEST(RealtimeSafety, BlocksNeitherAllocateNorLock)
{
    BoomCurlAudioProcessor p;
    const int maxBlock = 512;
    p.prepareToPlay(48000.0, maxBlock);

    juce::AudioBuffer<float> buffer(2, maxBlock);
    juce::MidiBuffer midi;
    juce::Random random(5);
    const auto& params = p.getParameters();

    std::size_t allocations = 0, frees = 0, locks = 0;
    for (int block = 0; block < 3000; ++block)
    {
        params[block % params.size()]->setValue(random.nextFloat());
        const auto n = 1 + random.nextInt(maxBlock);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, 0, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                view.setSample(ch, i, random.nextFloat() - 0.5f);
        if (block % 97 == 0)
            p.reset();

        alloc::ScopedCount count;
        if (block % 5 == 4)
            p.processBlockBypassed(view, midi);
        else
            p.processBlock(view, midi);
        allocations += count.allocations();
        frees += count.frees();
        locks += count.locks();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(locks, 0u);
}

TEST(RealtimeSafety, TheCounterSeesAllocationsAndLocks)
{
    static void* volatile sink = nullptr; // keeps the compiler from eliding the allocations
    {
        alloc::ScopedCount count;
        juce::HeapBlock<float> heap(1000);
        sink = heap.get();
        auto owned = std::make_unique<int>(3);
        sink = owned.get();
        EXPECT_GE(count.allocations(), 2u);
        EXPECT_NE(sink, nullptr);
        std::mutex m;
        m.lock();
        m.unlock();
        juce::CriticalSection cs;
        cs.enter();
        cs.exit();
        EXPECT_GE(count.locks(), 2u);
    }

    // Each way a block is given back is seen as a free, and not as an allocation: the blocks are allocated
    // before the count starts and released while it runs.
    auto* raw = std::malloc(64);
    sink = raw;
    auto* object = new int(1);
    sink = object;
    juce::HeapBlock<float> heap(1000);
    sink = heap.get();
    auto owned = std::make_unique<std::array<float, 64>>();
    sink = owned.get();
    auto shared = std::make_shared<std::vector<float>>(256);
    auto other = shared;
    sink = shared->data();
    const std::pair<const char*, std::function<void()>> releases[] = {
        {"std::free", [&] { std::free(raw); }},
        {"delete", [&] { delete object; }},
        {"HeapBlock::free", [&] { heap.free(); }},
        {"unique_ptr::reset", [&] { owned.reset(); }},
        {"dropping the last shared_ptr",
         [&]
         {
             other.reset();
             shared.reset();
         }},
    };
    for (const auto& [name, release] : releases)
    {
        std::size_t allocations = 0, frees = 0;
        {
            alloc::ScopedCount count;
            release();
            allocations = count.allocations();
            frees = count.frees();
        }
        EXPECT_EQ(allocations, 0u) << name;
        EXPECT_GE(frees, 1u) << name;
    }
}
