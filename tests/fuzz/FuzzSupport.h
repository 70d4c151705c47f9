// Shared by the fuzz targets: one live processor per process and the checks every input must pass.
#pragma once

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdlib>

namespace fuzzsupport
{
inline juce::ScopedJuceInitialiser_GUI* framework = nullptr;
inline BoomCurlAudioProcessor* instance = nullptr;

// Made once for the process, and taken down at exit before the framework's own statics go: the processor,
// then this initialiser (the framework counts its initialisers, so a test main's own has no say here).
inline BoomCurlAudioProcessor& processor()
{
    if (instance == nullptr)
    {
        framework = new juce::ScopedJuceInitialiser_GUI();
        instance = new BoomCurlAudioProcessor();
        instance->prepareToPlay(48000.0, 256);
        std::atexit(
            []
            {
                delete instance;
                instance = nullptr;
                delete framework;
                framework = nullptr;
            });
    }
    return *instance;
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
