#pragma once

#include <atomic>
#include <cstdint>

namespace boomcurl
{
// What the engine publishes for the editor: three lanes of per-sample values, the next write position and
// the sample rate. Written only by the audio thread; readers on the message thread read the write index
// once and then backwards from it.
struct DisplayRing
{
    static constexpr std::uint32_t size = 65536;
    static constexpr std::uint32_t mask = size - 1;

    enum Lane
    {
        highPart = 0, // (q·mix + e·(1 − mix))·output, averaged over the channels
        lowPart = 1,  // ((1 − mix)·F + F·sub·mix)·output
        rawLow = 2    // F
    };

    float lanes[3][size];
    std::atomic<std::uint32_t> writeIndex;
    std::atomic<float> sampleRate;
};

static_assert(sizeof(DisplayRing) == 786440, "the ring's layout is fixed");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free);
} // namespace boomcurl
