#include "engine/IirOversampler.h"

namespace boomcurl
{
namespace
{
// States that decay into the denormal range are set to zero after each block, as the framework does.
inline void snapToZero(std::vector<float>& v) noexcept
{
    for (auto& x : v)
        if (!(x < -1.0e-8f || x > 1.0e-8f))
            x = 0.0f;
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
} // namespace

IirHalfBandStage::Branches IirHalfBandStage::design(float transition, float attenuationDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod(transition, attenuationDb);
    Branches b;
    for (int i = 0; i < structure.directPath.size(); ++i)
        b.coefficients.push_back(structure.directPath.getObjectPointer(i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        b.coefficients.push_back(structure.delayedPath.getObjectPointer(i)->coefficients[0]);
    const int total = (int)b.coefficients.size();
    b.directStages = total - total / 2;
    return b;
}

IirHalfBandStage::IirHalfBandStage(float transitionUp, float attenuationUpDb, float transitionDown,
                                   float attenuationDownDb)
    : upFilter(design(transitionUp, attenuationUpDb)), downFilter(design(transitionDown, attenuationDownDb))
{
    for (auto& s : upState)
        s.assign(upFilter.coefficients.size(), 0.0f);
    for (auto& s : downState)
        s.assign(downFilter.coefficients.size(), 0.0f);
}

void IirHalfBandStage::reset() noexcept
{
    for (auto* set : {&upState, &downState})
        for (auto& s : *set)
            std::fill(s.begin(), s.end(), 0.0f);
    downDelay = {};
}

namespace
{
// A chain of first-order all-pass sections over [from, to) of the coefficient list.
inline float allpassChain(const float* alpha, float* state, int from, int to, float x) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const float y = alpha[k] * x + state[k];
        state[k] = x - alpha[k] * y;
        x = y;
    }
    return x;
}
} // namespace

void IirHalfBandStage::up(const float* const* in, float* const* out, int numChannels, int n) noexcept
{
    const float* a = upFilter.coefficients.data();
    const int total = (int)upFilter.coefficients.size();
    const int direct = upFilter.directStages;
    if (numChannels == 2)
    {
        float* s0 = upState[0].data();
        float* s1 = upState[1].data();
        for (int i = 0; i < n; ++i)
        {
            // Four independent chains per sample.
            const float x0 = in[0][i], x1 = in[1][i];
            out[0][2 * i] = allpassChain(a, s0, 0, direct, x0);
            out[1][2 * i] = allpassChain(a, s1, 0, direct, x1);
            out[0][2 * i + 1] = allpassChain(a, s0, direct, total, x0);
            out[1][2 * i + 1] = allpassChain(a, s1, direct, total, x1);
        }
    }
    else
    {
        float* s0 = upState[0].data();
        for (int i = 0; i < n; ++i)
        {
            const float x0 = in[0][i];
            out[0][2 * i] = allpassChain(a, s0, 0, direct, x0);
            out[0][2 * i + 1] = allpassChain(a, s0, direct, total, x0);
        }
    }
    for (int ch = 0; ch < numChannels; ++ch)
        snapToZero(upState[(size_t)ch]);
}

void IirHalfBandStage::down(const float* const* in, float* const* out, int numChannels, int n) noexcept
{
    const float* a = downFilter.coefficients.data();
    const int total = (int)downFilter.coefficients.size();
    const int direct = downFilter.directStages;
    if (numChannels == 2)
    {
        float* s0 = downState[0].data();
        float* s1 = downState[1].data();
        float d0 = downDelay[0], d1 = downDelay[1];
        for (int i = 0; i < n; ++i)
        {
            const float direct0 = allpassChain(a, s0, 0, direct, in[0][2 * i]);
            const float direct1 = allpassChain(a, s1, 0, direct, in[1][2 * i]);
            const float delayed0 = allpassChain(a, s0, direct, total, in[0][2 * i + 1]);
            const float delayed1 = allpassChain(a, s1, direct, total, in[1][2 * i + 1]);
            out[0][i] = (d0 + direct0) * 0.5f;
            out[1][i] = (d1 + direct1) * 0.5f;
            d0 = delayed0;
            d1 = delayed1;
        }
        downDelay = {d0, d1};
    }
    else
    {
        float* s0 = downState[0].data();
        float d0 = downDelay[0];
        for (int i = 0; i < n; ++i)
        {
            const float direct0 = allpassChain(a, s0, 0, direct, in[0][2 * i]);
            const float delayed0 = allpassChain(a, s0, direct, total, in[0][2 * i + 1]);
            out[0][i] = (d0 + direct0) * 0.5f;
            d0 = delayed0;
        }
        downDelay[0] = d0;
    }
    for (int ch = 0; ch < numChannels; ++ch)
        snapToZero(downState[(size_t)ch]);
}

IirOversampler::IirOversampler()
{
    using S = StageSettings;
    for (int k = 0; k < numStages; ++k)
        stages.emplace_back(S::transitionUp(k), S::attenuationUp(k), S::transitionDown(k), S::attenuationDown(k));

    // The design's latency, as the framework works it out from the equivalent filter's phase.
    juce::dsp::Oversampling<float> reference(2, numStages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                             true, false);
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
