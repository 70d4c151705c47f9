#pragma once

#include <algorithm>
#include <cmath>

namespace boomcurl
{
// Peak compressor with a soft knee, driven by one detector value per sample (the largest magnitude across
// channels), so both channels get the same gain.
class PeakCompressor
{
public:
    struct Settings
    {
        float thresholdDb = 0.0f;
        float ratio = 1.0f;
        float kneeDb = 0.0f;
        float makeUpDb = 0.0f;
        double attackSeconds = 0.001;
        double releaseSeconds = 0.1;
    };

    void prepare(double sampleRate, const Settings& s) noexcept
    {
        settings = s;
        updateQuietRange();
        attack = 1.0 - std::exp(-1.0 / (sampleRate * s.attackSeconds));
        release = 1.0 - std::exp(-1.0 / (sampleRate * s.releaseSeconds));
        envelope = 0.0;
    }

    void setThresholdAndMakeUp(float thresholdDb, float makeUpDb) noexcept
    {
        settings.thresholdDb = thresholdDb;
        settings.makeUpDb = makeUpDb;
        updateQuietRange();
    }

    void reset() noexcept { envelope = 0.0; }

    // Linear gain for this sample, make-up included.
    float process(float detector) noexcept
    {
        const double v = detector;
        envelope += (v - envelope) * (v > envelope ? attack : release);
        return gainFor((float)envelope);
    }

    // Static curve: the gain for an envelope level, make-up included.
    float gainFor(float level) const noexcept
    {
        // Well below the knee there is no reduction, only the make-up (the same value the curve gives there,
        // without its logarithm and power).
        if (level < quietBelow)
            return makeUpGain;
        return curveGain(level);
    }

    double getEnvelope() const noexcept { return envelope; }

private:
    float curveGain(float level) const noexcept
    {
        const float over = 20.0f * std::log10(std::max(1e-9f, level)) - settings.thresholdDb;
        const float knee = settings.kneeDb;
        const float slope = 1.0f / settings.ratio - 1.0f;
        float reduction = 0.0f;
        if (2.0f * over < -knee)
            reduction = 0.0f;
        else if (knee >= 2.0f * std::abs(over))
            reduction = slope * (over + knee / 2.0f) * (over + knee / 2.0f) / (2.0f * knee);
        else
            reduction = slope * over;
        return std::pow(10.0f, (reduction + settings.makeUpDb) / 20.0f);
    }

    void updateQuietRange() noexcept
    {
        makeUpGain = std::pow(10.0f, (0.0f + settings.makeUpDb) / 20.0f);
        // The knee starts at threshold - knee / 2; a margin of 0.1 % keeps rounding of the logarithm out of
        // it.
        quietBelow = 0.999f * std::pow(10.0f, (settings.thresholdDb - settings.kneeDb / 2.0f) / 20.0f);
    }

    Settings settings;
    float makeUpGain = 1.0f, quietBelow = 0.0f;
    double attack = 1.0, release = 1.0;
    double envelope = 0.0;
};
} // namespace boomcurl
