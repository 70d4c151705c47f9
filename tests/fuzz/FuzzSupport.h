// Shared by the fuzz targets: one live processor per process and the checks every input must pass.
#pragma once

#include "plugin/PluginProcessor.h"

#include <cmath>

namespace fuzzsupport
{
// Made once and kept for the life of the process (never destroyed: no exit-time ordering to get wrong).
inline BoomCurlAudioProcessor& processor()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(framework);
    static auto* p = []
    {
        auto* created = new BoomCurlAudioProcessor();
        created->prepareToPlay(48000.0, 256);
        return created;
    }();
    return *p;
}

// Every parameter holds a legal, finite value.
inline bool parametersAreLegal(BoomCurlAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const auto v = param->getValue();
        if (!(v >= 0.0f && v <= 1.0f))
            return false;
    }
    for (const auto* id : boomcurl::parameterIdsInOrder)
        if (!std::isfinite(p.parameters.getRawParameterValue(id)->load()))
            return false;
    return true;
}

// One block of a loud sine through the audio path: every output sample must be finite.
inline bool processesFiniteAudio(BoomCurlAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, 256);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i, 0.9f * std::sin(0.07f * (float)i + (float)ch));
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}

// Every "value" in a saved tree (parameters, session lists) is a finite number inside its parameter's
// range.
inline bool savedValuesAreLegal(BoomCurlAudioProcessor& p, const juce::ValueTree& tree)
{
    if (tree.hasType("PARAM") || tree.hasType("Param"))
    {
        const auto* param = p.parameters.getParameter(tree.getProperty("id").toString());
        const double v = tree.getProperty("value");
        if (param == nullptr || !std::isfinite(v))
            return false;
        const auto& range = param->getNormalisableRange();
        if (v < range.start || v > range.end)
            return false;
    }
    for (const auto& child : tree)
        if (!savedValuesAreLegal(p, child))
            return false;
    return true;
}
} // namespace fuzzsupport
