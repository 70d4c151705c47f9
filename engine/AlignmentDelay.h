#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace boomcurl
{
// Integer delay line for path alignment: a ring of delay + 1 values. A delay of 0 passes through.
class AlignmentDelay
{
public:
    void prepare(int delaySamples)
    {
        delay = delaySamples < 0 ? 0 : delaySamples;
        ring.assign((std::size_t)delay + 1, 0.0f);
        writeIndex = 0;
    }

    void reset() noexcept
    {
        std::fill(ring.begin(), ring.end(), 0.0f);
        writeIndex = 0;
    }

    int getDelay() const noexcept { return delay; }

    float process(float x) noexcept
    {
        ring[(std::size_t)writeIndex] = x;
        int readIndex = writeIndex - delay;
        if (readIndex < 0)
            readIndex += delay + 1;
        const float y = ring[(std::size_t)readIndex];
        if (++writeIndex > delay)
            writeIndex = 0;
        return y;
    }

private:
    std::vector<float> ring{0.0f};
    int delay = 0, writeIndex = 0;
};
} // namespace boomcurl
