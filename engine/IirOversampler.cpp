#include "engine/IirOversampler.h"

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
