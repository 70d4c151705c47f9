#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace boomcurl
{
// One 2x stage of the linear-phase oversampler: half-band equiripple FIR filters up and down.
class FirHalfBandStage
{
public:
    FirHalfBandStage(float transitionUp, float attenuationUpDb, float transitionDown, float attenuationDownDb);

    void prepare(int maxInputSamples); // maximum number of low-rate samples per call
    void reset() noexcept;

    // n low-rate samples in, 2n high-rate samples out into `high`.
    void up(int channel, const float* in, float* high, int n) noexcept;
    // 2n high-rate samples in, n low-rate samples out.
    void down(int channel, const float* high, float* out, int n) noexcept;

    // Delay of an up/down pass, in high-rate samples.
    float getLatency() const noexcept { return (float)(upTaps.size() - 1 + downTaps.size() - 1) * 0.5f; }

private:
    std::vector<float> upTaps, downTaps;
    std::array<std::vector<float>, 2> upState, downState;
    std::array<int, 2> downWrite{};
};

// Linear-phase 16x oversampler for two channels: four FIR half-band stages, then a fractional delay
// (Thiran all-pass) that rounds the total latency up to a whole number of samples.
class FirOversampler
{
public:
    static constexpr int numStages = 4;
    static constexpr int factor = 1 << numStages;

    FirOversampler();

    void prepare(int maxBlockSize);
    void reset() noexcept;

    // Upsamples n samples of each channel; returns the high-rate buffer (channel pointers, 16n samples).
    float* const* processUp(const float* const* input, int numChannels, int n) noexcept;
    // Downsamples the high-rate buffer back into `output` (n samples per channel).
    void processDown(float* const* output, int numChannels, int n) noexcept;

    float getUncompensatedLatency() const noexcept { return latency; }
    float getFractionalDelay() const noexcept { return fractionalDelay; }
    int getLatency() const noexcept { return juce::roundToInt(latency + fractionalDelay); }

private:
    std::vector<FirHalfBandStage> stages;
    std::array<std::vector<float>, numStages + 1> buffers[2]; // per channel: rate 1x, 2x, 4x, 8x, 16x
    std::array<float*, 2> highPointers{};
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> fraction;
    float latency = 0.0f, fractionalDelay = 0.0f;
    int maxBlock = 0;
};
} // namespace boomcurl
