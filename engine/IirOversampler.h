#pragma once

#include "engine/WholeSampleDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace boomcurl
{
// One 2x stage of the low-latency oversampler: the framework's half-band polyphase all-pass IIR design
// (two branches of first-order all-pass sections). The four chains of a stereo stage (direct and delayed
// branch of each channel) run side by side in the four lanes of one vector: lanes 0 and 1 are the direct
// branch of channels 0 and 1, lanes 2 and 3 their delayed branch. A mono stage leaves channel 1 silent.
class IirHalfBandStage
{
public:
    IirHalfBandStage(float transitionUp, float attenuationUpDb, float transitionDown,
                     float attenuationDownDb);

    void reset() noexcept;
    // n input samples per channel -> 2n.
    void up(const float* const* in, float* const* out, int numChannels, int n) noexcept;
    // 2n samples per channel -> n.
    void down(const float* const* in, float* const* out, int numChannels, int n) noexcept;

    typedef float Lanes __attribute__((vector_size(16)));

    struct Branches
    {
        std::vector<Lanes> coefficients; // per section: direct, direct, delayed, delayed
        std::vector<Lanes> squares;      // the coefficients squared
        int sections = 0;                // the longer branch
        bool directOnlyLast = false;     // the direct branch has one section more than the delayed one
    };
    // A section's last input and output.
    struct SectionState
    {
        Lanes x, y;
    };

private:
    static Branches design(float transition, float attenuationDb);

    Branches upFilter, downFilter;
    std::vector<SectionState> upState, downState;
    std::array<float, 2> downDelay{};
};

// Low-latency 16x oversampler for up to two channels: four IIR half-band stages with the framework's
// maximum-quality settings, then the same fractional delay rule as the framework's oversampler (Thiran
// all-pass) so that the latency is a whole number of samples. Gives the framework's output, faster.
class IirOversampler
{
public:
    static constexpr int numStages = 4;
    static constexpr int factor = 1 << numStages;

    IirOversampler();

    void prepare(int maxBlockSize);
    void reset() noexcept;

    float* const* processUp(const float* const* input, int numChannels, int n) noexcept;
    void processDown(float* const* output, int numChannels, int n) noexcept;

    int getLatency() const noexcept { return wholeSamples.getLatency(); }

private:
    std::vector<IirHalfBandStage> stages;
    std::array<std::array<std::vector<float>, numStages + 1>, 2> buffers;
    std::array<float*, 2> highPointers{};
    WholeSampleDelay wholeSamples;
};
} // namespace boomcurl
