/*
 * Raises up to two channels to a higher rate and brings them back through a chain of half-band FIR
 * stages, each doubling or halving the rate. A stage filters in two phases, one through the even
 * taps and one through the centre tap alone, and keeps earlier samples per channel so that
 * consecutive blocks join without a seam. The up pass leaves its result in internal buffers, which
 * the caller may change through the returned pointers before the down pass reads them. Buffers are
 * sized in prepare, which must run before any processing and whose block size later calls must not
 * exceed.
 */
#include "engine/FirOversampler.h"
#include "engine/VectorClones.h"

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
#include <immintrin.h>
#endif

namespace boomcurl
{
namespace
{
// The taps are copied out because the coefficients object is released on return. The filter order
// is one less than the number of taps.
std::vector<float> halfBandTaps(float transition, float attenuationDb)
{
    auto coefficients =
        juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(transition, attenuationDb);
    const auto* raw = coefficients->getRawCoefficients();
    return {raw, raw + coefficients->getFilterOrder() + 1};
}
} // namespace

FirHalfBandStage::FirHalfBandStage(float transitionUp, float attenuationUpDb, float transitionDown,
                                   float attenuationDownDb)
{
    // Apart from the centre, the odd taps of a half-band filter are zero and are dropped. With 7
    // taps the centre is 3: taps 0, 2, 4 and 6 are kept as even taps, and the centre delay is 1
    // going up and 2 going down.
    const auto split = [](const std::vector<float>& h, float scale, bool up, Polyphase& phase)
    {
        const int n = (int)h.size();
        const int centre = (n - 1) / 2; // odd for a half-band design
        jassert(centre % 2 == 1);
        phase.evenTaps.clear();
        for (int t = 0; t < n; t += 2)
            phase.evenTaps.push_back(scale * h[(size_t)t]);
        phase.centreTap = scale * h[(size_t)centre];
        // Up: odd output i is the centre tap times input i - (c - 1)/2. Down: output i takes the odd
        // high-rate sample i - (c + 1)/2 through the centre tap.
        phase.centreDelay = up ? (centre - 1) / 2 : (centre + 1) / 2;
        const auto& e = phase.evenTaps;
        // The vector path adds the two samples that share a tap before multiplying, so it needs an
        // even count and exactly mirrored values; otherwise the plain path runs.
        phase.symmetric = e.size() % 2 == 0 && std::equal(e.begin(), e.end(), e.rbegin());
        return n;
    };
    // Up-sampling inserts zeros, so the up filter carries a gain of 2.
    upTapCount = split(halfBandTaps(transitionUp, attenuationUpDb), 2.0f, true, upPhase);
    downTapCount = split(halfBandTaps(transitionDown, attenuationDownDb), 1.0f, false, downPhase);
}

// Sizes are in low-rate samples for both directions: up reads n samples and down writes n. Each
// history has room for the earlier samples its filter reaches back to, followed by one block.
void FirHalfBandStage::prepare(int maxInputSamples)
{
    const auto upLead = upPhase.evenTaps.size() - 1;
    const auto downLead = downPhase.evenTaps.size() - 1;
    for (auto& h : upHistory)
        h.assign(upLead + (size_t)maxInputSamples, 0.0f);
    for (auto& h : downEvenHistory)
        h.assign(downLead + (size_t)maxInputSamples, 0.0f);
    // The odd phase only meets the centre tap, so it needs centreDelay earlier samples rather than
    // a full filter length.
    for (auto& h : downOddHistory)
        h.assign((size_t)downPhase.centreDelay + (size_t)maxInputSamples, 0.0f);
    scratch.assign((size_t)maxInputSamples, 0.0f);
}

// Scratch needs no clearing, as up fills it before reading it.
void FirHalfBandStage::reset() noexcept
{
    for (auto* set : {&upHistory, &downEvenHistory, &downOddHistory})
        for (auto& h : *set)
            std::fill(h.begin(), h.end(), 0.0f);
}

namespace
{
// history holds numTaps - 1 earlier samples, then the n new ones: out[i] = Σ taps[m]·x[i - m].
void firTapByTap(const float* __restrict taps, int numTaps, const float* __restrict history,
                 float* __restrict out, int n) noexcept
{
    // Input i sits at history[lead + i]. With 4 taps, out[0] is taps[0]·history[3] + ... +
    // taps[3]·history[0]. Taking one tap at a time over the whole block makes the inner loop a
    // plain pass over adjacent samples.
    const int lead = numTaps - 1;
    for (int i = 0; i < n; ++i)
        out[i] = 0.0f;
    for (int m = 0; m <= lead; ++m)
    {
        const float g = taps[m];
        const float* x = history + lead - m;
        for (int i = 0; i < n; ++i)
            out[i] += g * x[i];
    }
}

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
// The x86-64-v3 path. A symmetric FIR with an even number E of taps over a history x (E - 1 earlier
// inputs, then the block): out[i] = Σ_{m < E/2} taps[m]·(x[i + E - 1 - m] + x[i + m]), 64 outputs at a time
// in eight accumulators (enough multiply-adds in flight to hide their latency), then 8, then one by one.
// Up: out is the even phase, and the odd phase (the centre tap times the delayed input) is interleaved
// with it on the way out. Down: each output starts from the centre tap's term.
struct UpPhases
{
    float* high;          // 2n outputs
    const float* delayed; // input i - centreDelay at [i]
    float centre;

    // Starts from zero because the centre tap contributes only to the odd outputs, which store()
    // adds.
    BOOMCURL_X86_64_V3 void start(int, __m256* acc, int count) const noexcept
    {
        for (int v = 0; v < count; ++v)
            acc[v] = _mm256_setzero_ps();
    }
    BOOMCURL_X86_64_V3 void store(int i, __m256 even) const noexcept
    {
        const __m256 odd = _mm256_mul_ps(_mm256_set1_ps(centre), _mm256_loadu_ps(delayed + i));
        // Unpacking works within 128-bit halves: lo is e0 o0 e1 o1 | e4 o4 e5 o5 and hi is e2 o2
        // e3 o3 | e6 o6 e7 o7. The permutes then join the two lower halves and the two upper
        // halves, giving time order.
        const __m256 lo = _mm256_unpacklo_ps(even, odd), hi = _mm256_unpackhi_ps(even, odd);
        _mm256_storeu_ps(high + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(high + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    float startOne(int) const noexcept { return 0.0f; }
    void storeOne(int i, float even) const noexcept
    {
        high[2 * i] = even;
        high[2 * i + 1] = centre * delayed[i];
    }
};

// Offers the same four calls as UpPhases, so one FIR template serves both directions.
struct DownPhase
{
    float* out;
    const float* odd; // odd high-rate sample i - centreDelay at [i]
    float centre;

    BOOMCURL_X86_64_V3 void start(int i, __m256* acc, int count) const noexcept
    {
        const __m256 c = _mm256_set1_ps(centre);
        for (int v = 0; v < count; ++v)
            acc[v] = _mm256_mul_ps(c, _mm256_loadu_ps(odd + i + 8 * v));
    }
    BOOMCURL_X86_64_V3 void store(int i, __m256 y) const noexcept { _mm256_storeu_ps(out + i, y); }
    float startOne(int i) const noexcept { return centre * odd[i]; }
    void storeOne(int i, float y) const noexcept { out[i] = y; }
};

// Computes 8·count outputs from i on. With half = 2, tap 0 takes x[i + 3] + x[i] and tap 1 takes
// x[i + 2] + x[i + 1], so four taps cost two multiplications.
template <int count, typename Phases>
BOOMCURL_X86_64_V3 inline void symmetricFirBlockV3(const float* taps, int half, const float* x, int i,
                                                   const Phases& phases) noexcept
{
    const int lead = 2 * half - 1;
    __m256 acc[count];
    phases.start(i, acc, count);
    for (int m = 0; m < half; ++m)
    {
        const __m256 g = _mm256_broadcast_ss(taps + m);
        const float* late = x + i + lead - m;
        const float* early = x + i + m;
        for (int v = 0; v < count; ++v)
            acc[v] = _mm256_fmadd_ps(
                g, _mm256_add_ps(_mm256_loadu_ps(late + 8 * v), _mm256_loadu_ps(early + 8 * v)), acc[v]);
    }
    for (int v = 0; v < count; ++v)
        phases.store(i + 8 * v, acc[v]);
}

// For n = 100 this makes one pass of 64, four of 8 and four single outputs. An odd numTaps would
// lose its middle tap, so callers check symmetric first.
template <typename Phases>
BOOMCURL_X86_64_V3 void symmetricFirV3(const float* taps, int numTaps, const float* x, int n,
                                       const Phases& phases) noexcept
{
    const int half = numTaps / 2, lead = numTaps - 1;
    int i = 0;
    for (; i + 64 <= n; i += 64)
        symmetricFirBlockV3<8>(taps, half, x, i, phases);
    for (; i + 8 <= n; i += 8)
        symmetricFirBlockV3<1>(taps, half, x, i, phases);
    for (; i < n; ++i)
    {
        float y = phases.startOne(i);
        for (int m = 0; m < half; ++m)
            y += taps[m] * (x[i + lead - m] + x[i + m]);
        phases.storeOne(i, y);
    }
}

// Splits 2n high-rate samples into the even and the odd phase.
BOOMCURL_X86_64_V3 void splitPhasesV3(const float* high, float* even, float* odd, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 a = _mm256_loadu_ps(high + 2 * i), b = _mm256_loadu_ps(high + 2 * i + 8);
        // [a0 a2 b0 b2 | a4 a6 b4 b6] -> [a0 a2 a4 a6 b0 b2 b4 b6]
        _mm256_storeu_ps(even + i, _mm256_castpd_ps(_mm256_permute4x64_pd(
                                       _mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xd8)));
        // 0xdd picks elements 1 and 3 of each half where 0x88 picked 0 and 2; 0xd8 then swaps the
        // middle pairs, as for the even phase.
        _mm256_storeu_ps(odd + i, _mm256_castpd_ps(_mm256_permute4x64_pd(
                                      _mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xdd)), 0xd8)));
    }
    for (; i < n; ++i)
    {
        even[i] = high[2 * i];
        odd[i] = high[2 * i + 1];
    }
}
#endif
} // namespace

void FirHalfBandStage::runFir(const std::vector<float>& taps, const float* history, float* out,
                              int n) noexcept
{
    firTapByTap(taps.data(), (int)taps.size(), history, out, n);
}

void FirHalfBandStage::up(int channel, const float* in, float* high, int n) noexcept
{
    auto& history = upHistory[(size_t)channel];
    const int lead = (int)upPhase.evenTaps.size() - 1;
    std::copy(in, in + n, history.begin() + lead);

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (vector::takeV3() && upPhase.symmetric)
    {
        // Input i is at history[lead + i], so stepping back by centreDelay gives the delayed
        // input. The delay is smaller than lead, so the pointer stays inside the history.
        const UpPhases phases{high, history.data() + lead - upPhase.centreDelay, upPhase.centreTap};
        symmetricFirV3(upPhase.evenTaps.data(), lead + 1, history.data(), n, phases);
        // Keeps the last lead samples for the next block. If n is below lead, some older samples
        // are kept too; the ranges then overlap, which is fine for a forward copy to lower
        // addresses.
        std::copy(history.begin() + n, history.begin() + n + lead, history.begin());
        return;
    }
#endif
    // The even phase is computed apart, since in high its values lie two places apart.
    float* even = scratch.data();
    runFir(upPhase.evenTaps, history.data(), even, n);
    const float* delayed = history.data() + lead - upPhase.centreDelay;
    for (int i = 0; i < n; ++i)
    {
        high[2 * i] = even[i];
        high[2 * i + 1] = upPhase.centreTap * delayed[i];
    }
    std::copy(history.begin() + n, history.begin() + n + lead, history.begin());
}

void FirHalfBandStage::down(int channel, const float* high, float* out, int n) noexcept
{
    auto& evenHistory = downEvenHistory[(size_t)channel];
    auto& oddHistory = downOddHistory[(size_t)channel];
    const int lead = (int)downPhase.evenTaps.size() - 1;
    const int delay = downPhase.centreDelay;
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (vector::takeV3() && downPhase.symmetric)
    {
        // New samples go behind the kept ones: lead places in for the even phase, delay places for
        // the odd.
        splitPhasesV3(high, evenHistory.data() + lead, oddHistory.data() + delay, n);
        const DownPhase phase{out, oddHistory.data(), downPhase.centreTap};
        symmetricFirV3(downPhase.evenTaps.data(), lead + 1, evenHistory.data(), n, phase);
        std::copy(evenHistory.begin() + n, evenHistory.begin() + n + lead, evenHistory.begin());
        std::copy(oddHistory.begin() + n, oddHistory.begin() + n + delay, oddHistory.begin());
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
    {
        evenHistory[(size_t)(lead + i)] = high[2 * i];
        oddHistory[(size_t)(delay + i)] = high[2 * i + 1];
    }

    // This must come before the centre tap's loop, because runFir overwrites out and the loop adds
    // to it.
    runFir(downPhase.evenTaps, evenHistory.data(), out, n);
    const float* delayed = oddHistory.data(); // odd sample i - delay
    for (int i = 0; i < n; ++i)
        out[i] += downPhase.centreTap * delayed[i];

    std::copy(evenHistory.begin() + n, evenHistory.begin() + n + lead, evenHistory.begin());
    std::copy(oddHistory.begin() + n, oddHistory.begin() + n + delay, oddHistory.begin());
}

FirOversampler::FirOversampler()
{
    // Maximum quality: the first stage has half the transition width, each further stage 10 dB less
    // stop-band attenuation.
    for (int k = 0; k < numStages; ++k)
    {
        // Stage 0 gets 0.05 and -90 dB up, 0.06 and -75 dB down; stage 1 gets 0.10 and -80 dB,
        // 0.12 and -65 dB.
        const float widthScale = k == 0 ? 0.5f : 1.0f;
        stages.emplace_back(0.10f * widthScale, -90.0f + 10.0f * (float)k, 0.12f * widthScale,
                            -75.0f + 10.0f * (float)k);
    }

    float latency = 0.0f;
    for (int k = 0; k < numStages; ++k)
        latency += stages[(size_t)k].getLatency() / (float)(2 << k);
    wholeSamples.setLatency(latency);
}

void FirOversampler::prepare(int maxBlockSize)
{
    maxBlock = juce::jmax(1, maxBlockSize);
    for (int k = 0; k < numStages; ++k)
        stages[(size_t)k].prepare(maxBlock << k);
    // Buffer k holds the signal after k doublings: for a block of 512, buffer 0 has 512 values and
    // buffer 2 has 2048.
    for (auto& channel : buffers)
        for (int k = 0; k <= numStages; ++k)
            channel[(size_t)k].assign((size_t)maxBlock << k, 0.0f);
    // Fetched again after the assigns, which may have moved the storage.
    for (int ch = 0; ch < 2; ++ch)
        highPointers[(size_t)ch] = buffers[ch][numStages].data();

    wholeSamples.prepare(maxBlock);
    reset();
}

void FirOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    wholeSamples.reset();
}

// The returned pointers lead into the last buffers and hold until the next prepare. Only the first
// numChannels of them carry this block.
float* const* FirOversampler::processUp(const float* const* input, int numChannels, int n) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& b = buffers[ch];
        std::copy(input[ch], input[ch] + n, b[0].data());
        for (int k = 0; k < numStages; ++k)
            stages[(size_t)k].up(ch, b[(size_t)k].data(), b[(size_t)k + 1].data(), n << k);
    }
    return highPointers.data();
}

// Runs the stages in reverse, reusing the buffers the up pass filled. Here n << k is the count a
// stage writes, half of what it reads. Stage 0 writes straight to the caller's output.
void FirOversampler::processDown(float* const* output, int numChannels, int n) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& b = buffers[ch];
        for (int k = numStages - 1; k >= 0; --k)
            stages[(size_t)k].down(ch, b[(size_t)k + 1].data(), k == 0 ? output[ch] : b[(size_t)k].data(),
                                   n << k);
    }
    wholeSamples.process(output, numChannels, n);
}
} // namespace boomcurl
