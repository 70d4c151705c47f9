#pragma once

#include "engine/Biquad.h"

#include <algorithm>
#include <array>

namespace boomcurl
{
// The tone low-pass: one second-order Butterworth section per channel, 64-bit. The frequency is capped
// at 0.45 of the sample rate and the coefficients are recomputed only when it changes.
class ToneFilter
{
public:
    static double effectiveFrequency(double toneHz, double sampleRate)
    {
        return std::min(toneHz, 0.45 * sampleRate);
    }

    // Returns true when the coefficients changed.
    bool setFrequency(double toneHz, double sampleRate, bool force = false) noexcept
    {
        const double f = effectiveFrequency(toneHz, sampleRate);
        if (!force && f == frequency)
            return false;
        frequency = f;
        const auto c = Biquad::lowPass(2.0 * 3.14159265358979323846 * f / sampleRate, 1.0 / std::sqrt(2.0));
        for (auto& s : channels)
            s.setCoefficients(c);
        return true;
    }

    double getFrequency() const noexcept { return frequency; }
    void reset() noexcept
    {
        for (auto& s : channels)
            s.clear();
    }
    float process(int channel, float x) noexcept { return (float)channels[(size_t)channel].process(x); }
    // A channel's section, for passes that run it beside other work.
    Biquad& section(int channel) noexcept { return channels[(size_t)channel]; }

private:
    std::array<Biquad, 2> channels;
    double frequency = -1.0;
};
} // namespace boomcurl
