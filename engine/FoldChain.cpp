/*
 * Runs the arithmetic around the folder as stages over whole sub-blocks: cleaning and measuring
 * samples, applying gain, filtering the folded and dry paths, and mixing the output. The public
 * functions near the end hand their arrays to loops in the unnamed namespace, through the clone
 * macro for the simple loops and through a takeV3() test for the filters and the mix. Filter
 * memories and the compressor envelope belong to the caller; the filter passes work on local
 * copies and write them back after the last sample. filterFoldedPath fills the z and dryTone
 * arrays that mixOutput reads, so it has to run first, with its envelope turned into gains in
 * between.
 */
#include "engine/FoldChain.h"

#include "engine/VectorClones.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace boomcurl::chain
{
// The curve leaves the knee with slope 1, so there is no corner there, and it levels off at knee +
// range. With knee 0.6 and range 0.4, an input of -1.0 gives a = 1.0, tanh(0.4 / 0.4) = 0.762 and
// a result of -(0.6 + 0.4 * 0.762) = -0.905.
float softLimit(float v, float knee, float range) noexcept
{
    const float a = std::abs(v);
    if (a <= knee)
        return v;
    return std::copysign(knee + range * std::tanh((a - knee) / range), v);
}

namespace
{
BOOMCURL_VECTOR_CLONES void sanitiseLoop(float* __restrict x, int n) noexcept
{
    // A NaN fails the comparison and an infinity is above FLT_MAX, so both take the 0 side. Finite
    // samples are stored back unchanged.
    for (int i = 0; i < n; ++i)
        x[i] = std::abs(x[i]) <= FLT_MAX ? x[i] : 0.0f;
}

// Eight running maxima, so that the loop vectorises (the largest value is the same in any order).
BOOMCURL_VECTOR_CLONES float peakLoop(const float* __restrict x, int n) noexcept
{
    // Starting at zero gives an empty block a peak of 0. A NaN doesn't enter the maxima either:
    // std::max returns its first argument when the comparison is false.
    float peaks[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            peaks[k] = std::max(peaks[k], std::abs(x[i + k]));
    // The samples left over after the groups of eight share the first maximum. With n = 19 the
    // loop above takes 16 and this one takes 3.
    for (; i < n; ++i)
        peaks[0] = std::max(peaks[0], std::abs(x[i]));
    float peak = 0.0f;
    for (float p : peaks)
        peak = std::max(peak, p);
    return peak;
}

// The two arrays must not overlap, as __restrict promises the compiler; the same holds for the
// other loops here.
BOOMCURL_VECTOR_CLONES void subtractLoop(float* __restrict x, const float* __restrict y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] -= y[i];
}

BOOMCURL_VECTOR_CLONES void blendByDepthLoop(float* __restrict fold, const float* __restrict from,
                                             const float* __restrict depth, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // With depth 0.25, from 0.8 and fold 0.4 the result is 0.75 * 0.8 + 0.25 * 0.4 = 0.7.
        const float b = depth[i];
        const float blended = (1.0f - b) * from[i] + b * fold[i];
        // The blend is computed for every sample and then selected, which keeps the loop free of
        // branches. At depth 1 the fold sample is kept bit for bit instead of going through the
        // multiplications.
        fold[i] = b < 1.0f ? blended : fold[i];
    }
}

BOOMCURL_VECTOR_CLONES void peakAcrossLoop(const float* __restrict a, const float* __restrict b,
                                           float* __restrict peak, int n) noexcept
{
    // The null test sits outside the loops so that neither has to repeat it per sample. The inner
    // maximum with 0 turns a NaN in channel a into 0.
    if (b == nullptr)
        for (int i = 0; i < n; ++i)
            peak[i] = std::max(0.0f, std::abs(a[i]));
    else
        for (int i = 0; i < n; ++i)
            peak[i] = std::max(std::max(0.0f, std::abs(a[i])), std::abs(b[i]));
}

BOOMCURL_VECTOR_CLONES void squashAndDriveLoop(float* __restrict x0, float* __restrict x1,
                                               float* __restrict gain, const float* __restrict inputGain,
                                               bool useCompressor, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The gain array is read only when the compressor is in use, so otherwise it may hold
        // anything on entry. In both cases it leaves with the total gain: a compressor gain of 0.5
        // and an input gain of 4 store 2, or 4 with the compressor off.
        const float g = (useCompressor ? gain[i] : 1.0f) * inputGain[i];
        gain[i] = g;
        x0[i] *= g;
        // One gain drives both channels, so the compressor doesn't shift the stereo image. x1 is
        // null for a mono block.
        if (x1 != nullptr)
            x1[i] *= g;
    }
}

// The recursions, one sample at a time for every channel together, so that the chains of the two
// channels' DC blockers and tone filters and the compressor's envelope overlap. Fused: the vector path's
// multiply-adds in the 64-bit tone filters and envelope (shorter chains; their states differ in the last
// bits only, so the float values they give differ by at most one rounding).
template <int channels, bool fused>
BOOMCURL_VECTOR_CLONES void filterPass(const FilterBlock& b, int n, DcBlocker& dc, ToneFilter& toneFolded,
                                       ToneFilter& toneDry, PeakCompressor& compressor) noexcept
{
    // State is copied into locals for the length of the block. Writes through the float output
    // pointers then can't be taken by the compiler for changes to it, and it can stay in
    // registers.
    const float r = dc.coefficient;
    std::array<float, maxChannels> previousIn = dc.previousIn, previousOut = dc.previousOut;
    std::array<Biquad, maxChannels> folded{}, dry{};
    for (int ch = 0; ch < channels; ++ch)
    {
        folded[(size_t)ch] = toneFolded.section(ch);
        dry[(size_t)ch] = toneDry.section(ch);
    }
    double envelope = compressor.getEnvelope();
    for (int i = 0; i < n; ++i)
    {
        const float depth = b.depth[i];
        float zMax = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const size_t c = (size_t)ch;
            const float y = b.folded[ch][i];
            // In 32-bit floats with a pole near 1, where a different rounding would stay for long: the
            // same operations on both paths.
            float v = y - previousIn[c] + r * previousOut[c];
            previousIn[c] = y;
            // The recursion stores the fully blocked value, before the depth blend below. Storing
            // the blended one would change the filter itself whenever the depth is under 1.
            previousOut[c] = v;
            // At depth 0 this gives back y, so the DC blocker has no effect on the output while
            // its memory keeps following the signal. At depth 1 the blocked value is used as it
            // is.
            if (depth < 1.0f)
                v = y + depth * (v - y);
            const float e = b.dry[ch][i] - b.low[ch][i];
            float z, eTone;
            if constexpr (fused)
            {
                z = (float)folded[c].processFused(v);
                eTone = (float)dry[c].processFused(e);
            }
            else
            {
                z = (float)folded[c].process(v);
                eTone = (float)dry[c].process(e);
            }
            b.z[ch][i] = z;
            b.dryTone[ch][i] = eTone;
            // The larger magnitude of the two channels feeds a single envelope, so both later get
            // the same output compressor gain.
            zMax = std::max(zMax, std::abs(z));
        }
        envelope = compressor.nextEnvelope<fused>(envelope, zMax);
        // The block gets a rounded float, while the recursion goes on with the 64-bit value.
        b.envelope[i] = (float)envelope;
    }
    // Without this write-back the next block would restart from the old memories and click. In a
    // mono block the second channel's entries return as they were read.
    dc.previousIn = previousIn;
    dc.previousOut = previousOut;
    for (int ch = 0; ch < channels; ++ch)
    {
        toneFolded.section(ch) = folded[(size_t)ch];
        toneDry.section(ch) = dry[(size_t)ch];
    }
    compressor.setEnvelope(envelope);
}

// Applied to the folded signal after its soft limit, so it lowers the ceiling of that signal from
// 1.0 to 0.8 before the output scale and wet gain.
constexpr float wetTrim = 0.8f;

// One sample of the output, the per-sample chain's arithmetic exactly.
template <int channels>
inline void mixOutputSample(const OutputBlock& b, int i) noexcept
{
    const float g = b.compressorGain[i];
    const float u = b.foldOn[i], wg = b.wetGain[i], s = b.sub[i], mu = b.mix[i], o = b.output[i],
                beta = b.bypass[i];
    float highSum = 0.0f, lowSum = 0.0f, rawLowSum = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        // The knee and range add up to 1, which bounds the folded signal however large the
        // compressor gain makes it.
        const float t = softLimit(b.z[ch][i] * g, 0.6f, 0.4f);
        float q = t * wetTrim * b.outputScale * wg;
        const float f = b.low[ch][i];
        const float d = b.dry[ch][i];
        const float e = d - f;
        const float eTone = b.dryTone[ch][i];
        // With the fold partly on, the folded signal crossfades with the tone-filtered dry high
        // band: u = 0.25, q = 0.4 and eTone = 0.8 give 0.1 + 0.6 = 0.7. At u <= 0 eTone is taken
        // directly, so nothing of the folded path remains.
        if (u < 1.0f)
            q = u <= 0.0f ? eTone : u * q + (1.0f - u) * eTone;
        // The sub gain touches only the low band of the wet side; the dry share uses d, which
        // still holds both bands.
        float y = ((f * s + q) * mu + d * (1.0f - mu)) * o;
        if (b.safety)
            y = softLimit(y, 0.891f, 0.109f);
        // Bypass comes after the output gain and the safety limit, so a full bypass returns the
        // aligned dry sample untouched by either.
        if (beta > 0.0f)
            y = beta >= 1.0f ? d : y + beta * (d - y);
        // Last in the chain, so the fade around a mode switch also silences a bypassed signal,
        // whose delay changes with the mode too.
        if (b.switchGain != nullptr)
            y *= b.switchGain[i];
        b.out[ch][i] = y;

        // The two display sums split the output by band: highSum and lowSum add up to the channel
        // sum of y before the safety limit, bypass and switch gain.
        highSum += (q * mu + e * (1.0f - mu)) * o;
        lowSum += ((1.0f - mu) * f + f * s * mu) * o;
        rawLowSum += f;
    }
    const float share = 1.0f / (float)channels;
    b.highPart[i] = highSum * share;
    b.lowPart[i] = lowSum * share;
    b.rawLow[i] = rawLowSum * share;
}

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
namespace v3
{
// The soft limit, eight samples at a time: the same operations but for the vector tanh (and one fused
// multiply-add), so within 0.4 (or 0.109) times the tanh's bound plus an ulp of the plain value.
BOOMCURL_X86_64_V3 inline __m256 softLimit(__m256 v, float knee, float range) noexcept
{
    // The sign bit is split off so that the curve works on magnitudes, and is put back with an OR
    // below; that suffices because knee and range are positive.
    const __m256 sign = _mm256_and_ps(v, _mm256_set1_ps(-0.0f));
    const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    const __m256 k = _mm256_set1_ps(knee);
    const __m256 above =
        _mm256_cmp_ps(a, k, _CMP_NLE_UQ); // a NaN goes through the curve, as in the plain one
    // When all eight samples are at or under the knee the vector is returned as it came and the
    // tanh is skipped.
    if (_mm256_movemask_ps(above) == 0)
        return v;
    const __m256 t = vector::v3::tanhOfPositive(_mm256_div_ps(_mm256_sub_ps(a, k), _mm256_set1_ps(range)));
    const __m256 limited = _mm256_or_ps(_mm256_fmadd_ps(_mm256_set1_ps(range), t, k), sign);
    // Lanes under the knee went through the curve with a negative argument; their results are
    // dropped here and v is kept.
    return _mm256_blendv_ps(v, limited, above);
}

template <int channels>
BOOMCURL_X86_64_V3 void mixOutputEight(const OutputBlock& b, int n) noexcept
{
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 wetScale = _mm256_set1_ps(b.outputScale);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // Unaligned loads, so the caller's buffers need no particular alignment.
        const __m256 g = _mm256_loadu_ps(b.compressorGain + i);
        const __m256 u = _mm256_loadu_ps(b.foldOn + i), wg = _mm256_loadu_ps(b.wetGain + i),
                     s = _mm256_loadu_ps(b.sub + i), mu = _mm256_loadu_ps(b.mix + i),
                     o = _mm256_loadu_ps(b.output + i), beta = _mm256_loadu_ps(b.bypass + i);
        const __m256 dryShare = _mm256_sub_ps(one, mu), foldShare = _mm256_sub_ps(one, u);
        // Masks replace the branches of mixOutputSample: a lane with u = 1 keeps q, one between 0
        // and 1 takes the mix, and one at 0 takes eTone. The ordered comparisons are false for a
        // NaN, as the plain ones are.
        const __m256 crossfade = _mm256_cmp_ps(u, one, _CMP_LT_OQ),
                     dryOnly = _mm256_cmp_ps(u, zero, _CMP_LE_OQ);
        const __m256 bypassing = _mm256_cmp_ps(beta, zero, _CMP_GT_OQ),
                     bypassed = _mm256_cmp_ps(beta, one, _CMP_GE_OQ);
        __m256 highSum = zero, lowSum = zero, rawLowSum = zero;
        for (int ch = 0; ch < channels; ++ch)
        {
            const __m256 t = softLimit(_mm256_mul_ps(_mm256_loadu_ps(b.z[ch] + i), g), 0.6f, 0.4f);
            __m256 q = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(t, _mm256_set1_ps(wetTrim)), wetScale), wg);
            const __m256 f = _mm256_loadu_ps(b.low[ch] + i);
            const __m256 d = _mm256_loadu_ps(b.dry[ch] + i);
            const __m256 e = _mm256_sub_ps(d, f);
            const __m256 eTone = _mm256_loadu_ps(b.dryTone[ch] + i);
            const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(u, q), _mm256_mul_ps(foldShare, eTone));
            q = _mm256_blendv_ps(q, _mm256_blendv_ps(mixed, eTone, dryOnly), crossfade);
            __m256 y = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(f, s), q), mu),
                                                   _mm256_mul_ps(d, dryShare)),
                                     o);
            if (b.safety)
                y = softLimit(y, 0.891f, 0.109f);
            const __m256 towardsDry = _mm256_add_ps(y, _mm256_mul_ps(beta, _mm256_sub_ps(d, y)));
            // The inner blend picks d for lanes at full bypass, the outer one leaves lanes with
            // beta at 0 alone.
            y = _mm256_blendv_ps(y, _mm256_blendv_ps(towardsDry, d, bypassed), bypassing);
            if (b.switchGain != nullptr)
                y = _mm256_mul_ps(y, _mm256_loadu_ps(b.switchGain + i));
            _mm256_storeu_ps(b.out[ch] + i, y);

            highSum = _mm256_add_ps(
                highSum, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(q, mu), _mm256_mul_ps(e, dryShare)), o));
            lowSum =
                _mm256_add_ps(lowSum, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(dryShare, f),
                                                                  _mm256_mul_ps(_mm256_mul_ps(f, s), mu)),
                                                    o));
            rawLowSum = _mm256_add_ps(rawLowSum, f);
        }
        const __m256 share = _mm256_set1_ps(1.0f / (float)channels);
        _mm256_storeu_ps(b.highPart + i, _mm256_mul_ps(highSum, share));
        _mm256_storeu_ps(b.lowPart + i, _mm256_mul_ps(lowSum, share));
        _mm256_storeu_ps(b.rawLow + i, _mm256_mul_ps(rawLowSum, share));
    }
    // The last n % 8 samples go through the plain version, which spares the vector loop from
    // reading or writing past the block.
    for (; i < n; ++i)
        mixOutputSample<channels>(b, i);
}

// The four tone filters (set A and set B, both channels) as the four lanes of one vector of 64-bit values,
// with the fused section's operations (Biquad::processFused), so the same values as filterPass<.., true>;
// a mono block runs its second lanes on silence.
template <int channels>
BOOMCURL_X86_64_V3 void filterPassFourLanes(const FilterBlock& b, int n, DcBlocker& dc,
                                            ToneFilter& toneFolded, ToneFilter& toneDry,
                                            PeakCompressor& compressor) noexcept
{
    // This order fixes the lanes for the whole function: folded left in 0, folded right in 1, dry
    // left in 2, dry right in 3. The input vector and the reads from out must match it.
    Biquad* const sections[4] = {&toneFolded.section(0), &toneFolded.section(1), &toneDry.section(0),
                                 &toneDry.section(1)};
    // Gathers one coefficient or state from the four sections into a vector, so the structs are
    // read just once per block.
    const auto lanes = [&sections](double Biquad::*field) BOOMCURL_X86_64_V3
    {
        return _mm256_setr_pd(sections[0]->*field, sections[1]->*field, sections[2]->*field,
                              sections[3]->*field);
    };
    const __m256d b0 = lanes(&Biquad::b0), b1 = lanes(&Biquad::b1), b2 = lanes(&Biquad::b2),
                  a1 = lanes(&Biquad::a1), a2 = lanes(&Biquad::a2);
    __m256d s1 = lanes(&Biquad::s1), s2 = lanes(&Biquad::s2);
    const float r = dc.coefficient;
    float in0 = dc.previousIn[0], out0 = dc.previousOut[0], in1 = dc.previousIn[1], out1 = dc.previousOut[1];
    double envelope = compressor.getEnvelope();
    for (int i = 0; i < n; ++i)
    {
        const float depth = b.depth[i];
        // The DC blockers, as in filterPass.
        const float y0 = b.folded[0][i];
        float v0 = y0 - in0 + r * out0;
        in0 = y0;
        out0 = v0;
        if (depth < 1.0f)
            v0 = y0 + depth * (v0 - y0);
        const float e0 = b.dry[0][i] - b.low[0][i];
        float v1 = 0.0f, e1 = 0.0f;
        if constexpr (channels == 2)
        {
            const float y1 = b.folded[1][i];
            v1 = y1 - in1 + r * out1;
            in1 = y1;
            out1 = v1;
            if (depth < 1.0f)
                v1 = y1 + depth * (v1 - y1);
            e1 = b.dry[1][i] - b.low[1][i];
        }
        const __m256d x = _mm256_cvtps_pd(_mm_setr_ps(v0, v1, e0, e1));
        const __m256d y = _mm256_fmadd_pd(b0, x, s1);
        // s1 has to be updated before s2, because it takes in the old s2. Both use the y of this
        // sample.
        s1 = _mm256_fnmadd_pd(a1, y, _mm256_fmadd_pd(b1, x, s2));
        s2 = _mm256_fnmadd_pd(a2, y, _mm256_mul_pd(b2, x));
        alignas(16) float out[4];
        _mm_store_ps(out, _mm256_cvtpd_ps(y));
        b.z[0][i] = out[0];
        b.dryTone[0][i] = out[2];
        float zMax = std::max(0.0f, std::abs(out[0]));
        if constexpr (channels == 2)
        {
            b.z[1][i] = out[1];
            b.dryTone[1][i] = out[3];
            zMax = std::max(zMax, std::abs(out[1]));
        }
        envelope = compressor.nextEnvelope<true>(envelope, zMax);
        b.envelope[i] = (float)envelope;
    }
    dc.previousIn = {in0, in1};
    dc.previousOut = {out0, out1};
    compressor.setEnvelope(envelope);
    alignas(32) double state1[4], state2[4];
    _mm256_store_pd(state1, s1);
    _mm256_store_pd(state2, s2);
    // In a mono block lanes 1 and 3 started from the second channel's states and ran on zeros.
    // Skipping them leaves those states as they were, which matches filterPass<1, ..>.
    for (int k = 0; k < 4; ++k)
        if (channels == 2 || k % 2 == 0)
        {
            sections[k]->s1 = state1[k];
            sections[k]->s2 = state2[k];
        }
}

BOOMCURL_X86_64_V3 void filterPassFused(const FilterBlock& b, int channels, int n, DcBlocker& dc,
                                        ToneFilter& toneFolded, ToneFilter& toneDry,
                                        PeakCompressor& compressor) noexcept
{
    // The channel count becomes a template argument here, so the sample loop needs no test for it.
    // A count other than 2 runs as mono.
    if (channels == 2)
        filterPassFourLanes<2>(b, n, dc, toneFolded, toneDry, compressor);
    else
        filterPassFourLanes<1>(b, n, dc, toneFolded, toneDry, compressor);
}
} // namespace v3
#endif
} // namespace

void sanitise(float* x, int n) noexcept
{
    BOOMCURL_VECTOR_CALL(sanitiseLoop)(x, n);
}

float peakOf(const float* x, int n) noexcept
{
    return BOOMCURL_VECTOR_CALL(peakLoop)(x, n);
}

void subtract(float* x, const float* y, int n) noexcept
{
    BOOMCURL_VECTOR_CALL(subtractLoop)(x, y, n);
}

void blendByDepth(float* fold, const float* blendFrom, const float* depth, int n) noexcept
{
    BOOMCURL_VECTOR_CALL(blendByDepthLoop)(fold, blendFrom, depth, n);
}

void peakAcross(const float* a, const float* b, float* peak, int n) noexcept
{
    BOOMCURL_VECTOR_CALL(peakAcrossLoop)(a, b, peak, n);
}

// The second pointer is looked up only when there is a second channel, so x may hold a single
// entry for mono.
void applySquashAndDrive(float* const* x, int channels, float* gain, const float* inputGain,
                         bool useCompressor, int n) noexcept
{
    BOOMCURL_VECTOR_CALL(squashAndDriveLoop)
    (x[0], channels > 1 ? x[1] : nullptr, gain, inputGain, useCompressor, n);
}

void filterFoldedPath(const FilterBlock& b, int channels, int n, DcBlocker& dc, ToneFilter& toneFolded,
                      ToneFilter& toneDry, PeakCompressor& compressor) noexcept
{
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    // Both paths keep their state in the same objects, so either can continue from where the other
    // stopped.
    if (vector::takeV3())
    {
        v3::filterPassFused(b, channels, n, dc, toneFolded, toneDry, compressor);
        return;
    }
#endif
    if (channels == 2)
        filterPass<2, false>(b, n, dc, toneFolded, toneDry, compressor);
    else
        filterPass<1, false>(b, n, dc, toneFolded, toneDry, compressor);
}

// Writes the final samples and the three display arrays, so all of them need room for n values
// even if nothing is displayed.
void mixOutput(const OutputBlock& b, int channels, int n) noexcept
{
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (vector::takeV3())
    {
        if (channels == 2)
            v3::mixOutputEight<2>(b, n);
        else
            v3::mixOutputEight<1>(b, n);
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        if (channels == 2)
            mixOutputSample<2>(b, i);
        else
            mixOutputSample<1>(b, i);
}
} // namespace boomcurl::chain
