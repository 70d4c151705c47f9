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

    // The same for a block: out[i] is what process(in[i]) would return (out must not be in).
    void process(const float* in, float* out, int n) noexcept
    {
        const int size = delay + 1;
        // The first outputs are the ring's oldest values, from the slot after the write index on; the
        // rest are the block's own inputs.
        const int fromRing = std::min(n, delay);
        int read = writeIndex + 1 == size ? 0 : writeIndex + 1;
        for (int done = 0; done < fromRing;)
        {
            const int count = std::min(fromRing - done, size - read);
            std::copy(ring.data() + read, ring.data() + read + count, out + done);
            done += count;
            read = 0;
        }
        if (n > delay)
            std::copy(in, in + (n - delay), out + delay);
        // The ring keeps the last inputs, at the places the per-sample writes would leave them.
        const int kept = std::min(n, size);
        int write = (int)(((long long)writeIndex + (n - kept)) % size);
        for (int done = 0; done < kept;)
        {
            const int count = std::min(kept - done, size - write);
            std::copy(in + (n - kept) + done, in + (n - kept) + done + count, ring.data() + write);
            done += count;
            write = 0;
        }
        writeIndex = (int)(((long long)writeIndex + n) % size);
    }

private:
    std::vector<float> ring{0.0f};
    int delay = 0, writeIndex = 0;
};
} // namespace boomcurl
