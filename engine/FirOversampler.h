#pragma once

#include "engine/WholeSampleDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace boomcurl
{
// One 2x stage of the linear-phase oversampler: half-band equiripple FIR filters up and down. A
// half-band filter's odd taps are zero except the centre, so each direction splits into one FIR on the
// even taps at the lower rate plus a single delayed centre tap (polyphase). The FIRs run tap by tap over
// whole blocks (one multiply-add per tap across all samples), which vectorises without reductions.
// Where the processor has AVX2 and FMA, a hand-written path computes 64 outputs at a time in registers,
// adds the two inputs of each pair of equal taps (a half-band design is symmetric) before one multiply,
// and interleaves or splits the phases in the same pass.
class FirHalfBandStage
{
public:
    FirHalfBandStage(float transitionUp, float attenuationUpDb, float transitionDown,
                     float attenuationDownDb);

    void prepare(int maxInputSamples); // maximum number of low-rate samples per call
    void reset() noexcept;

    // n low-rate samples in, 2n high-rate samples out into `high`.
    void up(int channel, const float* in, float* high, int n) noexcept;
    // 2n high-rate samples in, n low-rate samples out.
    void down(int channel, const float* high, float* out, int n) noexcept;

    // Delay of an up/down pass, in high-rate samples.
    float getLatency() const noexcept { return (float)(upTapCount - 1 + downTapCount - 1) * 0.5f; }

private:
    struct Polyphase
    {
        std::vector<float> evenTaps; // h[0], h[2], h[4], ... (scaled)
        float centreTap = 0.0f;
        int centreDelay = 0;    // in low-rate samples
        bool symmetric = false; // evenTaps[m] == evenTaps[size - 1 - m] for every m
    };

    static void runFir(const std::vector<float>& taps, const float* history, float* out, int n) noexcept;

    int upTapCount = 0, downTapCount = 0;
    Polyphase upPhase, downPhase;
    // Per channel: the previous inputs each FIR needs in front of the block, then room for the block.
    std::array<std::vector<float>, 2> upHistory, downEvenHistory, downOddHistory;
    std::vector<float> scratch;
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

    float getUncompensatedLatency() const noexcept { return wholeSamples.getUncompensatedLatency(); }
    float getFractionalDelay() const noexcept { return wholeSamples.getFraction(); }
    int getLatency() const noexcept { return wholeSamples.getLatency(); }

private:
    std::vector<FirHalfBandStage> stages;
    std::array<std::vector<float>, numStages + 1> buffers[2]; // per channel: rate 1x, 2x, 4x, 8x, 16x
    std::array<float*, 2> highPointers{};
    WholeSampleDelay wholeSamples;
    int maxBlock = 0;
};
} // namespace boomcurl
