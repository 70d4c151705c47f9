#pragma once

#include <juce_dsp/juce_dsp.h>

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

    void prepare(int maxBlockSize)
    {
        line.prepare({48000.0, (juce::uint32)std::max(1, maxBlockSize), 2});
        line.setMaximumDelayInSamples(4);
        line.setDelay(fraction);
        line.reset();
    }

    void reset() noexcept { line.reset(); }

    void process(float* const* channels, int numChannels, int n) noexcept
    {
        if (fraction <= 0.0f)
            return;
        juce::dsp::AudioBlock<float> block(channels, (size_t)numChannels, (size_t)n);
        line.process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    float getUncompensatedLatency() const noexcept { return latency; }
    float getFraction() const noexcept { return fraction; }
    int getLatency() const noexcept { return juce::roundToInt(latency + fraction); }

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> line;
    float latency = 0.0f, fraction = 0.0f;
};
} // namespace boomcurl
