#include "engine/IirOversampler.h"
#include "engine/VectorClones.h"

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
#include <immintrin.h>
#endif

namespace boomcurl
{
namespace
{
using Lanes = IirHalfBandStage::Lanes;
typedef int LaneMask __attribute__((vector_size(16)));

using SectionState = IirHalfBandStage::SectionState;

// States that decay into the denormal range are set to zero after each block, as the framework does.
inline void snapToZero(std::vector<SectionState>& v) noexcept
{
    for (auto& section : v)
        for (auto* lanes : {&section.x, &section.y})
            for (int i = 0; i < 4; ++i)
                if (!((*lanes)[i] < -1.0e-8f || (*lanes)[i] > 1.0e-8f))
                    (*lanes)[i] = 0.0f;
}

struct StageSettings
{
    // Maximum quality: the first stage has half the transition width, each further stage 10 dB less
    // stop-band attenuation.
    static float transitionUp(int k) { return 0.10f * (k == 0 ? 0.5f : 1.0f); }
    static float transitionDown(int k) { return 0.12f * (k == 0 ? 0.5f : 1.0f); }
    static float attenuationUp(int k) { return -90.0f + 10.0f * (float)k; }
    static float attenuationDown(int k) { return -75.0f + 10.0f * (float)k; }
};

inline Lanes keepDirectLanes(Lanes y, Lanes x) noexcept
{
    const LaneMask direct = {-1, -1, 0, 0};
    return (Lanes)(((LaneMask)y & direct) | ((LaneMask)x & ~direct));
}

// Both branches of both channels through their chains of first-order all-pass sections,
// y[i] = a x[i] + x[i-1] - a y[i-1]. When the direct branch is one section longer, its last section leaves
// the delayed lanes as they are.
inline Lanes allpassChains(const IirHalfBandStage::Branches& b, SectionState* state, Lanes x) noexcept
{
    const Lanes* a = b.coefficients.data();
    for (int k = 0; k < b.sections; ++k)
    {
        const Lanes y = (a[k] * x + state[k].x) - a[k] * state[k].y;
        state[k] = {x, y};
        x = b.directOnlyLast && k == b.sections - 1 ? keepDirectLanes(y, x) : y;
    }
    return x;
}

// Two samples at once. The second output is worked out from the output before the pair,
// y[i+1] = (a x[i+1] + x[i]) - a (a x[i] + x[i-1]) + a^2 y[i-1], so that each section's recursion waits on
// one multiply and one add per pair instead of per sample.
inline void allpassChainsPair(const IirHalfBandStage::Branches& b, SectionState* state, Lanes& x0,
                              Lanes& x1) noexcept
{
    const Lanes* a = b.coefficients.data();
    const Lanes* aa = b.squares.data();
    for (int k = 0; k < b.sections; ++k)
    {
        const Lanes c0 = a[k] * x0 + state[k].x;
        const Lanes c1 = a[k] * x1 + x0;
        const Lanes y0 = c0 - a[k] * state[k].y;
        const Lanes y1 = (c1 - a[k] * c0) + aa[k] * state[k].y;
        state[k] = {x1, y1};
        if (b.directOnlyLast && k == b.sections - 1)
        {
            x0 = keepDirectLanes(y0, x0);
            x1 = keepDirectLanes(y1, x1);
        }
        else
        {
            x0 = y0;
            x1 = y1;
        }
    }
}

// Runs n steps through the chains, two at a time and a last single one if n is odd; input(i) gives step
// i's lanes and output(i, lanes) takes its result.
template <typename Input, typename Output>
inline void runChains(const IirHalfBandStage::Branches& b, SectionState* state, int n, Input input,
                      Output output) noexcept
{
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        Lanes y0 = input(i), y1 = input(i + 1);
        allpassChainsPair(b, state, y0, y1);
        output(i, y0);
        output(i + 1, y1);
    }
    if (i < n)
        output(i, allpassChains(b, state, input(i)));
}

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
// The x86-64-v3 path: the same chains two steps at a time, with fused multiply-adds and with every
// section's state held in registers for the whole block (the plain path keeps it in memory, so each step
// waits on a store and a load). The section count is a template argument so that the chains unroll.
struct RegisterChains
{
    __m128 a, aa, x, y; // coefficient, its square, last input, last output
};

template <int sections, bool directOnlyLast>
BOOMCURL_X86_64_V3 inline void chainsPairV3(RegisterChains* c, __m128& x0, __m128& x1) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        const __m128 c0 = _mm_fmadd_ps(c[k].a, x0, c[k].x);
        const __m128 c1 = _mm_fmadd_ps(c[k].a, x1, x0);
        const __m128 y0 = _mm_fnmadd_ps(c[k].a, c[k].y, c0);
        const __m128 y1 = _mm_fmadd_ps(c[k].aa, c[k].y, _mm_fnmadd_ps(c[k].a, c0, c1));
        c[k].x = x1;
        c[k].y = y1;
        if (directOnlyLast && k == sections - 1)
        {
            x0 = _mm_blend_ps(x0, y0, 0x3);
            x1 = _mm_blend_ps(x1, y1, 0x3);
        }
        else
        {
            x0 = y0;
            x1 = y1;
        }
    }
}

template <int sections, bool directOnlyLast>
BOOMCURL_X86_64_V3 inline __m128 chainsOneV3(RegisterChains* c, __m128 x) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        const __m128 y = _mm_fnmadd_ps(c[k].a, c[k].y, _mm_fmadd_ps(c[k].a, x, c[k].x));
        c[k].x = x;
        c[k].y = y;
        x = directOnlyLast && k == sections - 1 ? _mm_blend_ps(x, y, 0x3) : y;
    }
    return x;
}

template <int sections, bool directOnlyLast>
BOOMCURL_X86_64_V3 void upV3(const IirHalfBandStage::Branches& b, SectionState* state, const float* in0,
                             const float* in1, float* out0, float* out1, int n) noexcept
{
    RegisterChains c[sections];
    for (int k = 0; k < sections; ++k)
        c[k] = {b.coefficients[(size_t)k], b.squares[(size_t)k], state[k].x, state[k].y};
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        // [in0[i], in0[i+1], in1[i], in1[i+1]] -> step i: [in0[i], in1[i], in0[i], in1[i]], and step i + 1.
        const __m128 a = _mm_castpd_ps(_mm_load_sd((const double*)(in0 + i)));
        const __m128 pairs = in1 != nullptr
                                 ? _mm_unpacklo_ps(a, _mm_castpd_ps(_mm_load_sd((const double*)(in1 + i))))
                                 : _mm_unpacklo_ps(a, _mm_setzero_ps());
        __m128 x0 = _mm_movelh_ps(pairs, pairs), x1 = _mm_movehl_ps(pairs, pairs);
        chainsPairV3<sections, directOnlyLast>(c, x0, x1);
        // Lanes: 0 and 1 even outputs of channels 0 and 1, 2 and 3 their odd outputs.
        _mm_storeu_ps(out0 + 2 * i, _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0)));
        if (out1 != nullptr)
            _mm_storeu_ps(out1 + 2 * i, _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    if (i < n)
    {
        const float v0 = in0[i], v1 = in1 != nullptr ? in1[i] : 0.0f;
        const __m128 y = chainsOneV3<sections, directOnlyLast>(c, _mm_setr_ps(v0, v1, v0, v1));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, y);
        out0[2 * i] = lanes[0];
        out0[2 * i + 1] = lanes[2];
        if (out1 != nullptr)
        {
            out1[2 * i] = lanes[1];
            out1[2 * i + 1] = lanes[3];
        }
    }
    for (int k = 0; k < sections; ++k)
    {
        state[k] = {c[k].x, c[k].y};
    }
}

template <int sections, bool directOnlyLast>
BOOMCURL_X86_64_V3 void downV3(const IirHalfBandStage::Branches& b, SectionState* state, const float* in0,
                               const float* in1, float* out0, float* out1, int n, float& d0,
                               float& d1) noexcept
{
    RegisterChains c[sections];
    for (int k = 0; k < sections; ++k)
        c[k] = {b.coefficients[(size_t)k], b.squares[(size_t)k], state[k].x, state[k].y};
    const __m128 half = _mm_set1_ps(0.5f);
    // Lanes 2 and 3 of `delayed` are the delayed branch's last outputs of channels 0 and 1.
    __m128 delayed = _mm_setr_ps(0.0f, 0.0f, d0, d1);
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const __m128 a = _mm_loadu_ps(in0 + 2 * i);
        const __m128 other = in1 != nullptr ? _mm_loadu_ps(in1 + 2 * i) : _mm_setzero_ps();
        __m128 x0 = _mm_unpacklo_ps(a, other), x1 = _mm_unpackhi_ps(a, other);
        chainsPairV3<sections, directOnlyLast>(c, x0, x1);
        // (delayed branch one step back + direct branch) / 2 for steps i and i + 1, channels side by side.
        const __m128 back = _mm_shuffle_ps(delayed, x0, _MM_SHUFFLE(3, 2, 3, 2));
        const __m128 y = _mm_mul_ps(_mm_add_ps(back, _mm_movelh_ps(x0, x1)), half);
        delayed = x1;
        _mm_storel_pi((__m64*)(out0 + i), _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 1, 2, 0)));
        if (out1 != nullptr)
            _mm_storel_pi((__m64*)(out1 + i), _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 0, 3, 1)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, delayed);
    d0 = lanes[2];
    d1 = lanes[3];
    if (i < n)
    {
        const float v0 = in0[2 * i], v1 = in1 != nullptr ? in1[2 * i] : 0.0f;
        const float w0 = in0[2 * i + 1], w1 = in1 != nullptr ? in1[2 * i + 1] : 0.0f;
        _mm_store_ps(lanes, chainsOneV3<sections, directOnlyLast>(c, _mm_setr_ps(v0, v1, w0, w1)));
        out0[i] = (d0 + lanes[0]) * 0.5f;
        if (out1 != nullptr)
            out1[i] = (d1 + lanes[1]) * 0.5f;
        d0 = lanes[2];
        d1 = lanes[3];
    }
    for (int k = 0; k < sections; ++k)
    {
        state[k] = {c[k].x, c[k].y};
    }
}

template <int sections, bool directOnlyLast>
struct UpKernel
{
    static constexpr auto fn = &upV3<sections, directOnlyLast>;
};
template <int sections, bool directOnlyLast>
struct DownKernel
{
    static constexpr auto fn = &downV3<sections, directOnlyLast>;
};

// The vector path's version for the branches' shape, or none.
template <template <int, bool> class Kernel>
auto kernelFor(const IirHalfBandStage::Branches& b) noexcept -> decltype(Kernel<1, false>::fn)
{
    const bool d = b.directOnlyLast;
    switch (b.sections)
    {
    case 1:
        return d ? Kernel<1, true>::fn : Kernel<1, false>::fn;
    case 2:
        return d ? Kernel<2, true>::fn : Kernel<2, false>::fn;
    case 3:
        return d ? Kernel<3, true>::fn : Kernel<3, false>::fn;
    case 4:
        return d ? Kernel<4, true>::fn : Kernel<4, false>::fn;
    case 5:
        return d ? Kernel<5, true>::fn : Kernel<5, false>::fn;
    case 6:
        return d ? Kernel<6, true>::fn : Kernel<6, false>::fn;
    default:
        return nullptr;
    }
}
#endif
} // namespace

IirHalfBandStage::Branches IirHalfBandStage::design(float transition, float attenuationDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod(
        transition, attenuationDb);
    std::vector<float> direct, delayed;
    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.push_back(structure.directPath.getObjectPointer(i)->coefficients[0]);
    // The delayed path's first element is its pure one-sample delay, which the polyphase form takes for free.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back(structure.delayedPath.getObjectPointer(i)->coefficients[0]);
    jassert(direct.size() == delayed.size() || direct.size() == delayed.size() + 1);

    Branches b;
    b.sections = (int)direct.size();
    b.directOnlyLast = direct.size() > delayed.size();
    for (size_t k = 0; k < direct.size(); ++k)
    {
        const float d = direct[k], e = k < delayed.size() ? delayed[k] : 0.0f;
        b.coefficients.push_back(Lanes{d, d, e, e});
        b.squares.push_back(b.coefficients.back() * b.coefficients.back());
    }
    return b;
}

IirHalfBandStage::IirHalfBandStage(float transitionUp, float attenuationUpDb, float transitionDown,
                                   float attenuationDownDb)
    : upFilter(design(transitionUp, attenuationUpDb)), downFilter(design(transitionDown, attenuationDownDb))
{
    upState.assign((size_t)upFilter.sections, SectionState{});
    downState.assign((size_t)downFilter.sections, SectionState{});
}

void IirHalfBandStage::reset() noexcept
{
    std::fill(upState.begin(), upState.end(), SectionState{});
    std::fill(downState.begin(), downState.end(), SectionState{});
    downDelay = {};
}

void IirHalfBandStage::up(const float* const* in, float* const* out, int numChannels, int n) noexcept
{
    const float* in0 = in[0];
    const float* in1 = numChannels > 1 ? in[1] : nullptr;
    float* out0 = out[0];
    float* out1 = numChannels > 1 ? out[1] : nullptr;
    SectionState* state = upState.data();
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (vector::takeV3())
        if (const auto kernel = kernelFor<UpKernel>(upFilter))
        {
            kernel(upFilter, state, in0, in1, out0, out1, n);
            snapToZero(upState);
            return;
        }
#endif
    const auto input = [&](int i)
    {
        const float x0 = in0[i], x1 = in1 != nullptr ? in1[i] : 0.0f;
        return Lanes{x0, x1, x0, x1};
    };
    const auto output = [&](int i, Lanes y)
    {
        out0[2 * i] = y[0];
        out0[2 * i + 1] = y[2];
        if (out1 != nullptr)
        {
            out1[2 * i] = y[1];
            out1[2 * i + 1] = y[3];
        }
    };
    runChains(upFilter, state, n, input, output);
    snapToZero(upState);
}

void IirHalfBandStage::down(const float* const* in, float* const* out, int numChannels, int n) noexcept
{
    const float* in0 = in[0];
    const float* in1 = numChannels > 1 ? in[1] : nullptr;
    float* out0 = out[0];
    float* out1 = numChannels > 1 ? out[1] : nullptr;
    SectionState* state = downState.data();
    float d0 = downDelay[0], d1 = downDelay[1];
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (vector::takeV3())
        if (const auto kernel = kernelFor<DownKernel>(downFilter))
        {
            kernel(downFilter, state, in0, in1, out0, out1, n, d0, d1);
            downDelay = {d0, d1};
            snapToZero(downState);
            return;
        }
#endif
    const auto input = [&](int i)
    {
        return in1 != nullptr ? Lanes{in0[2 * i], in1[2 * i], in0[2 * i + 1], in1[2 * i + 1]}
                              : Lanes{in0[2 * i], 0.0f, in0[2 * i + 1], 0.0f};
    };
    const auto output = [&](int i, Lanes y)
    {
        out0[i] = (d0 + y[0]) * 0.5f;
        if (out1 != nullptr)
            out1[i] = (d1 + y[1]) * 0.5f;
        d0 = y[2];
        d1 = y[3];
    };
    runChains(downFilter, state, n, input, output);
    downDelay = {d0, d1};
    snapToZero(downState);
}

IirOversampler::IirOversampler()
{
    using S = StageSettings;
    for (int k = 0; k < numStages; ++k)
        stages.emplace_back(S::transitionUp(k), S::attenuationUp(k), S::transitionDown(k),
                            S::attenuationDown(k));

    // The design's latency, as the framework works it out from the equivalent filter's phase.
    juce::dsp::Oversampling<float> reference(
        2, numStages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    wholeSamples.setLatency(reference.getLatencyInSamples());
}

void IirOversampler::prepare(int maxBlockSize)
{
    const int maxBlock = std::max(1, maxBlockSize);
    for (auto& channel : buffers)
        for (int k = 0; k <= numStages; ++k)
            channel[(size_t)k].assign((size_t)maxBlock << k, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        highPointers[(size_t)ch] = buffers[(size_t)ch][numStages].data();
    wholeSamples.prepare(maxBlock);
    reset();
}

void IirOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    wholeSamples.reset();
}

float* const* IirOversampler::processUp(const float* const* input, int numChannels, int n) noexcept
{
    for (int k = 0; k < numStages; ++k)
    {
        const float* in[2] = {};
        float* out[2] = {};
        for (int ch = 0; ch < numChannels; ++ch)
        {
            in[ch] = k == 0 ? input[ch] : buffers[(size_t)ch][(size_t)k].data();
            out[ch] = buffers[(size_t)ch][(size_t)k + 1].data();
        }
        stages[(size_t)k].up(in, out, numChannels, n << k);
    }
    return highPointers.data();
}

void IirOversampler::processDown(float* const* output, int numChannels, int n) noexcept
{
    for (int k = numStages - 1; k >= 0; --k)
    {
        const float* in[2] = {};
        float* out[2] = {};
        for (int ch = 0; ch < numChannels; ++ch)
        {
            in[ch] = buffers[(size_t)ch][(size_t)k + 1].data();
            out[ch] = k == 0 ? output[ch] : buffers[(size_t)ch][(size_t)k].data();
        }
        stages[(size_t)k].down(in, out, numChannels, n << k);
    }
    wholeSamples.process(output, numChannels, n);
}
} // namespace boomcurl
