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
        if (numChannels >= 2)
        {
            // Both channels in one loop: their recursions overlap.
            float* x0 = channels[0];
            float* x1 = channels[1];
            float in0 = state[0].in, out0 = state[0].out, in1 = state[1].in, out1 = state[1].out;
            for (int i = 0; i < n; ++i)
            {
                const float a = x0[i], b = x1[i];
                out0 = in0 + alpha * (a - out0);
                out1 = in1 + alpha * (b - out1);
                in0 = a;
                in1 = b;
                x0[i] = out0;
                x1[i] = out1;
            }
            state[0] = {in0, out0};
            state[1] = {in1, out1};
            return;
        }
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
