/*
 * Interleaves each block into one reused buffer and feeds it to a libebur128 state that
 * accumulates until the meter is destroyed. If that state could not be created, add does nothing
 * and the result stays empty.
 */
#include "LoudnessMeter.h"

#include <cmath>

LoudnessMeter::LoudnessMeter(int channels, double sampleRate, int maxBlockSize)
    : state(ebur128_init((unsigned)channels, (unsigned long)sampleRate, EBUR128_MODE_I)),
      numChannels(channels), interleaved((size_t)(channels * maxBlockSize))
{
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy(&state);
}

void LoudnessMeter::add(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (state == nullptr || numSamples <= 0)
        return;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = buffer.getReadPointer(ch, start);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = in[i];
            // NaN or infinity becomes silence, since one such sample would linger in the library's
            // recursive filters and spoil later blocks.
            interleaved[(size_t)(i * numChannels + ch)] = std::isfinite(v) ? v : 0.0f;
        }
    }
    ebur128_add_frames_float(state, interleaved.data(), (size_t)numSamples);
}

std::optional<double> LoudnessMeter::integratedLufs() const
{
    double lufs = 0.0;
    if (state == nullptr || ebur128_loudness_global(state, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return {};
    return lufs;
}
