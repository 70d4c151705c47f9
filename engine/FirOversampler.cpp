#include "engine/FirOversampler.h"
#include "engine/VectorClones.h"

namespace boomcurl
{
namespace
{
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
        return n;
    };
    // Up-sampling inserts zeros, so the up filter carries a gain of 2.
    upTapCount = split(halfBandTaps(transitionUp, attenuationUpDb), 2.0f, true, upPhase);
    downTapCount = split(halfBandTaps(transitionDown, attenuationDownDb), 1.0f, false, downPhase);
}

void FirHalfBandStage::prepare(int maxInputSamples)
{
    const auto upLead = upPhase.evenTaps.size() - 1;
    const auto downLead = downPhase.evenTaps.size() - 1;
    for (auto& h : upHistory)
        h.assign(upLead + (size_t)maxInputSamples, 0.0f);
    for (auto& h : downEvenHistory)
        h.assign(downLead + (size_t)maxInputSamples, 0.0f);
    for (auto& h : downOddHistory)
        h.assign((size_t)downPhase.centreDelay + (size_t)maxInputSamples, 0.0f);
    scratch.assign((size_t)maxInputSamples, 0.0f);
}

void FirHalfBandStage::reset() noexcept
{
    for (auto* set : {&upHistory, &downEvenHistory, &downOddHistory})
        for (auto& h : *set)
            std::fill(h.begin(), h.end(), 0.0f);
}

namespace
{
// history holds numTaps - 1 earlier samples, then the n new ones: out[i] = Σ taps[m]·x[i - m]. Built for
// the baseline and, picked at load time where the processor has them, for AVX2 with FMA (x86-64-v3).
BOOMCURL_VECTOR_CLONES void firTapByTap(const float* __restrict taps, int numTaps,
                                        const float* __restrict history, float* __restrict out,
                                        int n) noexcept
{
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
} // namespace

void FirHalfBandStage::runFir(const std::vector<float>& taps, const float* history, float* out,
                              int n) noexcept
{
    BOOMCURL_VECTOR_CALL(firTapByTap)(taps.data(), (int)taps.size(), history, out, n);
}

void FirHalfBandStage::up(int channel, const float* in, float* high, int n) noexcept
{
    auto& history = upHistory[(size_t)channel];
    const int lead = (int)upPhase.evenTaps.size() - 1;
    std::copy(in, in + n, history.begin() + lead);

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
    for (int i = 0; i < n; ++i)
    {
        evenHistory[(size_t)(lead + i)] = high[2 * i];
        oddHistory[(size_t)(delay + i)] = high[2 * i + 1];
    }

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
    for (auto& channel : buffers)
        for (int k = 0; k <= numStages; ++k)
            channel[(size_t)k].assign((size_t)maxBlock << k, 0.0f);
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
            stages[(size_t)k].down(ch, b[(size_t)k + 1].data(), k == 0 ? output[ch] : b[(size_t)k].data(),
                                   n << k);
    }
    wholeSamples.process(output, numChannels, n);
}
} // namespace boomcurl
