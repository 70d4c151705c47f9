/*
 * Splits one channel into a low and a high band by running each sample through two cascades of
 * four biquads. prepare() has to come first, as the coefficients and the glide speed depend on its
 * sample rate. setTargetFrequency() then only stores a logarithm. process() moves the frequency
 * towards it and recomputes the coefficients before it filters on the vector or the plain path.
 */
#include "engine/LowLatencySplitter.h"
#include "engine/VectorClones.h"

#include <algorithm>

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
#include <immintrin.h>
#endif

namespace boomcurl
{
namespace
{
constexpr double pi = 3.14159265358979323846;

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
// The x86-64-v3 path: the low-pass and the high-pass cascade side by side in the two lanes of one vector
// (section s beside section s + 4), with fused multiply-adds and the states in registers for the whole
// sub-block.
BOOMCURL_X86_64_V3 void splitV3(Biquad* sections, const float* input, float* low, float* high, int n) noexcept
{
    struct Pair
    {
        __m128d b0, b1, b2, a1, a2, s1, s2;
    };
    Pair p[4];
    for (int s = 0; s < 4; ++s)
    {
        const Biquad& l = sections[s];
        const Biquad& h = sections[s + 4];
        p[s] = {_mm_setr_pd(l.b0, h.b0), _mm_setr_pd(l.b1, h.b1), _mm_setr_pd(l.b2, h.b2),
                _mm_setr_pd(l.a1, h.a1), _mm_setr_pd(l.a2, h.a2), _mm_setr_pd(l.s1, h.s1),
                _mm_setr_pd(l.s2, h.s2)};
    }
    for (int i = 0; i < n; ++i)
    {
        __m128d x = _mm_set1_pd((double)input[i]);
        for (auto& q : p)
        {
            // Transposed direct form II: y needs only s1, and s1 is updated from the old s2, so s2
            // has to be written last.
            const __m128d y = _mm_fmadd_pd(q.b0, x, q.s1);
            q.s1 = _mm_fnmadd_pd(q.a1, y, _mm_fmadd_pd(q.b1, x, q.s2));
            q.s2 = _mm_fnmadd_pd(q.a2, y, _mm_mul_pd(q.b2, x));
            x = y;
        }
        const __m128 out = _mm_cvtpd_ps(x);
        low[i] = _mm_cvtss_f32(out);
        high[i] = _mm_cvtss_f32(_mm_movehdup_ps(out));
    }
    // The states go back to the sections so that the next sub-block, on either path, carries on
    // from here.
    for (int s = 0; s < 4; ++s)
    {
        _mm_storel_pd(&sections[s].s1, p[s].s1);
        _mm_storeh_pd(&sections[s + 4].s1, p[s].s1);
        _mm_storel_pd(&sections[s].s2, p[s].s2);
        _mm_storeh_pd(&sections[s + 4].s2, p[s].s2);
    }
}
#endif
} // namespace

void LowLatencySplitter::prepare(double rate, double splitHz)
{
    sampleRate = rate;
    // Current and target start equal, so the first sub-block does not glide.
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
        // The Butterworth Qs of the four pole pairs: about 0.51, 0.60, 0.90 and 2.56, rising along
        // the cascade.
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
        // The last step lands exactly on the target, so the test above turns false and the
        // coefficients are left alone. At 48 kHz with n = 64, delta is about 0.0074, or 0.74 % in
        // frequency per sub-block.
        currentLog = std::abs(distance) <= delta ? targetLog : currentLog + std::copysign(delta, distance);
        updateCoefficients();
    }

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (vector::takeV3())
    {
        splitV3(sections.data(), input, low, high, n);
        return;
    }
#endif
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
