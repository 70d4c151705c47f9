/*
 * Splits one channel into low and high bands by sending each sample through two independent filter
 * cascades. prepare must run first, as it sets the sample rate and starts the glide already at its
 * goal. setTargetFrequency then only moves the goal, and process takes one step towards it before
 * filtering.
 */
#include "engine/LowLatencySplitter.h"

#include <algorithm>

namespace boomcurl
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

void LowLatencySplitter::prepare(double rate, double splitHz)
{
    sampleRate = rate;
    currentLog = targetLog = std::log(splitHz);
    updateCoefficients();
    reset();
}

void LowLatencySplitter::reset() noexcept
{
    for (auto& s : sections)
        s.clear();
}

void LowLatencySplitter::setTargetFrequency(double splitHz) noexcept
{
    targetLog = std::log(splitHz);
}

double LowLatencySplitter::getCurrentFrequency() const noexcept
{
    return std::exp(currentLog);
}

void LowLatencySplitter::updateCoefficients() noexcept
{
    const double w0 = 2.0 * pi * std::exp(currentLog) / sampleRate;
    for (int i = 0; i < 4; ++i)
    {
        // Section Qs of about 0.51, 0.60, 0.90 and 2.56 for i = 0 to 3.
        const double q = 1.0 / (2.0 * std::cos((2 * i + 1) * pi / 16.0));
        sections[(size_t)i].setCoefficients(Biquad::lowPass(w0, q));
        sections[(size_t)i + 4].setCoefficients(Biquad::highPass(w0, q));
    }
}

void LowLatencySplitter::process(const float* input, float* low, float* high, int n) noexcept
{
    if (currentLog != targetLog)
    {
        const double delta = std::log(4.0) / (0.25 * sampleRate) * n;
        const double distance = targetLog - currentLog;
        // Landing exactly on the target makes the test above fail next time, so a settled split
        // recomputes nothing. At 48 kHz with n = 64 the largest step is 0.0074, about 0.74 % in
        // frequency.
        currentLog = std::abs(distance) <= delta ? targetLog : currentLog + std::copysign(delta, distance);
        updateCoefficients();
    }

    for (int i = 0; i < n; ++i)
    {
        double l = input[i], h = input[i];
        for (int s = 0; s < 4; ++s)
            l = sections[(size_t)s].process(l);
        for (int s = 4; s < 8; ++s)
            h = sections[(size_t)s].process(h);
        low[i] = (float)l;
        high[i] = (float)h;
    }
}
} // namespace boomcurl
