#pragma once

#include "engine/VectorMath.h"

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
        envelope = nextEnvelope<false>(envelope, detector);
        return gainFor((float)envelope);
    }

    // The envelope over a block: level[i] is the envelope (as float) after detector value i. On the vector
    // path the update is one fused multiply-add, so the envelope may differ from the plain one in its last
    // bits (of a 64-bit value: far below the float levels it gives).
    void envelopes(const float* detector, float* level, int n) noexcept;

    // One step of the envelope from e for a detector value v, for passes that run it beside other work
    // (take the envelope with getEnvelope and give it back with setEnvelope). Fused: in one multiply-add.
    template <bool fused>
    double nextEnvelope(double e, double v) const noexcept
    {
        const double coefficient = v > e ? attack : release;
        if constexpr (fused)
            return std::fma(v - e, coefficient, e);
        else
            return e + (v - e) * coefficient;
    }
    void setEnvelope(double e) noexcept { envelope = e; }

    // In place: each envelope level becomes its gain, as gainFor gives it. The vector path computes the
    // curve eight levels at a time with the vector logarithm and exp (VectorMath.h): its gains differ from
    // the plain ones by a few float roundings of the curve's dB values (the compressor's tests derive the
    // bound: about 1e-6 relative at the levels the compressors see).
    void gainsFor(float* levels, int n) const noexcept;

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

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    BOOMCURL_X86_64_V3 void envelopesFused(const float* detector, float* level, int n) noexcept;
    BOOMCURL_X86_64_V3 __m256 curveGainEight(__m256 level) const noexcept;
    BOOMCURL_X86_64_V3 void gainsEightAtATime(float* levels, int n) const noexcept;
#endif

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
