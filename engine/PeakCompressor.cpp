// The compressor's block paths, compiled without contraction into fused multiply-adds (see CMakeLists.txt)
// so that their roundings are those written here, whichever file calls them.
#include "engine/PeakCompressor.h"

namespace boomcurl
{
void PeakCompressor::envelopes(const float* detector, float* level, int n) noexcept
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

void PeakCompressor::gainsFor(float* levels, int n) const noexcept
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

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
BOOMCURL_X86_64_V3 void PeakCompressor::envelopesFused(const float* detector, float* level, int n) noexcept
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
BOOMCURL_X86_64_V3 __m256 PeakCompressor::curveGainEight(__m256 level) const noexcept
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

BOOMCURL_X86_64_V3 void PeakCompressor::gainsEightAtATime(float* levels, int n) const noexcept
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
} // namespace boomcurl
