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
    void envelopes(const float* detector, float* level, int n) noexcept
    {
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
        if (vector::takeV3())
        {
            envelopesFused(detector, level, n);
            return;
        }
#endif
        double e = envelope;
        for (int i = 0; i < n; ++i)
        {
            e = nextEnvelope<false>(e, detector[i]);
            level[i] = (float)e;
        }
        envelope = e;
    }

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
    void setEnvelope(double e) noexcept
    {
        envelope = e;
    }

    // In place: each envelope level becomes its gain, as gainFor gives it. The vector path computes the
    // curve eight levels at a time with the vector logarithm and exp (VectorMath.h): its gains differ from
    // the plain ones by a few float roundings of the curve's dB values (the compressor's tests derive the
    // bound: about 1e-6 relative at the levels the compressors see).
    void gainsFor(float* levels, int n) const noexcept
    {
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
        if (vector::takeV3())
        {
            gainsEightAtATime(levels, n);
            return;
        }
#endif
        for (int i = 0; i < n; ++i)
            levels[i] = gainFor(levels[i]);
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

    double getEnvelope() const noexcept
    {
        return envelope;
    }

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
    BOOMCURL_X86_64_V3 void envelopesFused(const float* detector, float* level, int n) noexcept
    {
        double e = envelope;
        for (int i = 0; i < n; ++i)
        {
            e = nextEnvelope<true>(e, detector[i]);
            level[i] = (float)e;
        }
        envelope = e;
    }

    // The curve's operations as curveGain does them, but for the logarithm and the power.
    BOOMCURL_X86_64_V3 __m256 curveGainEight(__m256 level) const noexcept
    {
        // log10 of the level in dB, from the natural logarithm (a NaN level counts as 1e-9, as in max()).
        const __m256 floor = _mm256_max_ps(level, _mm256_set1_ps(1e-9f));
        const __m256 levelDb = _mm256_mul_ps(_mm256_set1_ps(8.68588963807f), vector::v3::log(floor));
        const __m256 over = _mm256_sub_ps(levelDb, _mm256_set1_ps(settings.thresholdDb));
        const float knee = settings.kneeDb;
        const __m256 slope = _mm256_set1_ps(1.0f / settings.ratio - 1.0f);
        const __m256 kneeVector = _mm256_set1_ps(knee);
        const __m256 shifted = _mm256_add_ps(over, _mm256_set1_ps(knee / 2.0f));
        const __m256 inKnee =
            _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(slope, shifted), shifted), _mm256_set1_ps(2.0f * knee));
        const __m256 twoOver = _mm256_mul_ps(_mm256_set1_ps(2.0f), over);
        const __m256 absTwoOver = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), twoOver);
        __m256 reduction = _mm256_mul_ps(slope, over);
        reduction = _mm256_blendv_ps(reduction, inKnee, _mm256_cmp_ps(kneeVector, absTwoOver, _CMP_GE_OQ));
        reduction = _mm256_andnot_ps(
            _mm256_cmp_ps(twoOver, _mm256_sub_ps(_mm256_setzero_ps(), kneeVector), _CMP_LT_OQ), reduction);
        // 10^(dB / 20) = e^(dB ln(10) / 20)
        const __m256 exponent =
            _mm256_div_ps(_mm256_add_ps(reduction, _mm256_set1_ps(settings.makeUpDb)), _mm256_set1_ps(20.0f));
        const __m256 gain = vector::v3::exp(_mm256_mul_ps(exponent, _mm256_set1_ps(2.30258509299f)));
        // An infinite level has an infinite reduction: no gain.
        return _mm256_andnot_ps(_mm256_cmp_ps(level, _mm256_set1_ps(HUGE_VALF), _CMP_EQ_OQ), gain);
    }

    BOOMCURL_X86_64_V3 void gainsEightAtATime(float* levels, int n) const noexcept
    {
        const __m256 quiet = _mm256_set1_ps(quietBelow), makeUp = _mm256_set1_ps(makeUpGain);
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256 level = _mm256_loadu_ps(levels + i);
            const __m256 belowKnee = _mm256_cmp_ps(level, quiet, _CMP_LT_OQ);
            // Sub-blocks below the knee throughout need no curve.
            const __m256 gain = _mm256_movemask_ps(belowKnee) == 0xff
                                    ? makeUp
                                    : _mm256_blendv_ps(curveGainEight(level), makeUp, belowKnee);
            _mm256_storeu_ps(levels + i, gain);
        }
        for (; i < n; ++i)
            levels[i] = gainFor(levels[i]);
    }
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
