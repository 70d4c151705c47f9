#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace boomcurl
{
// Rounds an oversampler's fractional latency up to whole samples with a Thiran all-pass delay after
// downsampling: with L the uncompensated latency, g = 1 - frac(L); none when g is (about) 1, one more
// sample when g is below 0.618 (the all-pass behaves better above that); the latency becomes round(L + g).
class WholeSampleDelay
{
public:
    void setLatency(float uncompensated) noexcept
    {
        latency = uncompensated;
        fraction = 1.0f - (latency - std::floor(latency));
        if (juce::approximatelyEqual(fraction, 1.0f))
            fraction = 0.0f;
        else if (fraction < 0.618f)
            fraction += 1.0f;
    }

    void prepare(int)
    {
        // The all-pass y[n] = x[n - 1] + alpha (x[n] - y[n - 1]) for a delay of `fraction` samples (between
        // 0.618 and 1.618), as the framework's Thiran delay line computes it.
        alpha = (1.0f - fraction) / (1.0f + fraction);
        reset();
    }

    void reset() noexcept { state = {}; }

    void process(float* const* channels, int numChannels, int n) noexcept
    {
        if (fraction <= 0.0f)
            return;
        for (int ch = 0; ch < std::min(numChannels, 2); ++ch)
        {
            float* x = channels[ch];
            float previousIn = state[(size_t)ch].in, previousOut = state[(size_t)ch].out;
            for (int i = 0; i < n; ++i)
            {
                const float in = x[i];
                previousOut = previousIn + alpha * (in - previousOut);
                previousIn = in;
                x[i] = previousOut;
            }
            state[(size_t)ch] = {previousIn, previousOut};
        }
    }

    float getUncompensatedLatency() const noexcept { return latency; }
    float getFraction() const noexcept { return fraction; }
    int getLatency() const noexcept { return juce::roundToInt(latency + fraction); }

private:
    struct ChannelState
    {
        float in = 0.0f, out = 0.0f;
    };
    std::array<ChannelState, 2> state{};
    float latency = 0.0f, fraction = 0.0f, alpha = 0.0f;
};
} // namespace boomcurl
