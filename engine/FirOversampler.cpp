#include "engine/FirOversampler.h"

namespace boomcurl
{
namespace
{
std::vector<float> halfBandTaps(float transition, float attenuationDb)
{
    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(transition, attenuationDb);
    const auto* raw = coefficients->getRawCoefficients();
    return {raw, raw + coefficients->getFilterOrder() + 1};
}
} // namespace

FirHalfBandStage::FirHalfBandStage(float transitionUp, float attenuationUpDb, float transitionDown,
                                   float attenuationDownDb)
    : upTaps(halfBandTaps(transitionUp, attenuationUpDb)), downTaps(halfBandTaps(transitionDown, attenuationDownDb))
{
}

void FirHalfBandStage::prepare(int)
{
    for (auto& s : upState)
        s.assign(upTaps.size(), 0.0f);
    for (auto& s : downState)
        s.assign(downTaps.size() * 2, 0.0f); // doubled ring: every window is contiguous
    reset();
}

void FirHalfBandStage::reset() noexcept
{
    for (auto& s : upState)
        std::fill(s.begin(), s.end(), 0.0f);
    for (auto& s : downState)
        std::fill(s.begin(), s.end(), 0.0f);
    downWrite = {};
}

void FirHalfBandStage::up(int channel, const float* in, float* high, int n) noexcept
{
    const auto taps = upTaps.size();
    const auto half = taps / 2;
    float* state = upState[(size_t)channel].data();
    const float* h = upTaps.data();

    for (int i = 0; i < n; ++i)
    {
        state[taps - 1] = 2.0f * in[i];

        // Even output: the symmetric sum over the non-zero (even) taps; odd output: the centre tap.
        float sum = 0.0f;
        for (size_t k = 0; k < half; k += 2)
            sum += (state[k] + state[taps - 1 - k]) * h[k];
        high[2 * i] = sum;
        high[2 * i + 1] = state[half + 1] * h[half];

        for (size_t k = 0; k + 2 < taps; k += 2)
            state[k] = state[k + 2];
    }
}

void FirHalfBandStage::down(int channel, const float* high, float* out, int n) noexcept
{
    const int taps = (int)downTaps.size();
    float* ring = downState[(size_t)channel].data();
    int& write = downWrite[(size_t)channel];
    const float* h = downTaps.data();

    const auto push = [&](float x) {
        ring[write] = x;
        ring[write + taps] = x;
        write = write + 1 == taps ? 0 : write + 1;
    };

    for (int i = 0; i < n; ++i)
    {
        push(high[2 * i]);
        // Window of the latest `taps` samples, oldest first; the kernel is symmetric, so the plain
        // dot product is the convolution.
        const float* window = ring + write;
        float sum = 0.0f;
        for (int k = 0; k < taps; ++k)
            sum += h[k] * window[k];
        out[i] = sum;
        push(high[2 * i + 1]);
    }
}

FirOversampler::FirOversampler()
{
    // Maximum quality: the first stage has half the transition width, each further stage 10 dB less
    // stop-band attenuation.
    for (int k = 0; k < numStages; ++k)
    {
        const float widthScale = k == 0 ? 0.5f : 1.0f;
        stages.emplace_back(0.10f * widthScale, -90.0f + 10.0f * (float)k, 0.12f * widthScale,
                            -75.0f + 10.0f * (float)k);
    }

    latency = 0.0f;
    for (int k = 0; k < numStages; ++k)
        latency += stages[(size_t)k].getLatency() / (float)(2 << k);

    fractionalDelay = 1.0f - (latency - std::floor(latency));
    if (juce::approximatelyEqual(fractionalDelay, 1.0f))
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;
}

void FirOversampler::prepare(int maxBlockSize)
{
    maxBlock = juce::jmax(1, maxBlockSize);
    for (auto& stage : stages)
        stage.prepare(maxBlock);
    for (auto& channel : buffers)
        for (int k = 0; k <= numStages; ++k)
            channel[(size_t)k].assign((size_t)maxBlock << k, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        highPointers[(size_t)ch] = buffers[ch][numStages].data();

    fraction.prepare({48000.0, (juce::uint32)maxBlock, 2});
    fraction.setMaximumDelayInSamples(4);
    fraction.setDelay(fractionalDelay);
    reset();
}

void FirOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    fraction.reset();
}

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

void FirOversampler::processDown(float* const* output, int numChannels, int n) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& b = buffers[ch];
        for (int k = numStages - 1; k >= 0; --k)
            stages[(size_t)k].down(ch, b[(size_t)k + 1].data(), k == 0 ? output[ch] : b[(size_t)k].data(), n << k);
    }
    if (fractionalDelay > 0.0f)
    {
        juce::dsp::AudioBlock<float> block(output, (size_t)numChannels, (size_t)n);
        fraction.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
}
} // namespace boomcurl
