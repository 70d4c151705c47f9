#pragma once

#include "engine/FirOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace boomcurl
{
// The low-latency mode's 16x oversampler: the framework's four-stage half-band polyphase IIR design at
// maximum quality, with its latency rounded to whole samples.
inline std::unique_ptr<juce::dsp::Oversampling<float>> makeLowLatencyOversampler()
{
    return std::make_unique<juce::dsp::Oversampling<float>>(
        2, 4, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
}
} // namespace boomcurl
