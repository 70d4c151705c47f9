#pragma once

#include "engine/Biquad.h"

#include <array>

namespace boomcurl
{
// Low-latency band split of one channel: eighth-order Butterworth low-pass and high-pass cascades (four
// sections each) in 64-bit floats. The split frequency glides on a logarithmic scale, by at most ln 4
// per quarter second, updated once per sub-block.
class LowLatencySplitter
{
public:
    void prepare(double sampleRate, double splitHz);
    void reset() noexcept; // clears the filter states, keeps the frequency

    void setTargetFrequency(double splitHz) noexcept;
    double getCurrentFrequency() const noexcept;

    // Splits n samples (one sub-block): low-pass and high-pass outputs.
    void process(const float* input, float* low, float* high, int n) noexcept;

private:
    void updateCoefficients() noexcept;

    double sampleRate = 44100.0;
    double currentLog = 0.0, targetLog = 0.0;
    std::array<Biquad, 8> sections; // 0..3 low-pass, 4..7 high-pass
};
} // namespace boomcurl
