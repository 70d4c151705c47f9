#pragma once

namespace boomcurl
{
// Delays that line every path up, per phase mode, in samples. The fold path's delay comes from the
// splitter and the oversampler themselves; the low band, the dry copy and (linear phase only) the input
// used for the complementary high band are delayed to match it.
struct PathDelays
{
    int reported = 0; // the latency the host is told
    int lowBand = 0;  // after the splitter's low output
    int dry = 0;      // the input, for the dry mix and the bypass
    int input = 0;    // the input, for the complementary high band (0: not used)
};

struct ModeLatencies
{
    PathDelays linearPhase, lowLatency;

    // b: the linear-phase splitter's delay; the two oversamplers' integer latencies.
    static ModeLatencies compute(int splitterDelay, int firOversamplerLatency,
                                 int iirOversamplerLatency) noexcept
    {
        ModeLatencies m;
        m.linearPhase = {splitterDelay + firOversamplerLatency, firOversamplerLatency,
                         splitterDelay + firOversamplerLatency, splitterDelay};
        m.lowLatency = {iirOversamplerLatency, iirOversamplerLatency, iirOversamplerLatency, 0};
        return m;
    }

    const PathDelays& forMode(bool lowLatencyMode) const noexcept
    {
        return lowLatencyMode ? lowLatency : linearPhase;
    }
};
} // namespace boomcurl
