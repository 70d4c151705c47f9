#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Helpers for tests that load the built plug-in through the framework's own plug-in hosting.
namespace hosted
{
inline std::unique_ptr<juce::AudioPluginInstance> create(juce::AudioPluginFormat& format,
                                                         const juce::PluginDescription& description,
                                                         double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription(description, rate, block, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

inline juce::AudioBuffer<float> noise(int channels, int frames, int seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

// Processes `input` block by block and returns the output.
inline juce::AudioBuffer<float> process(juce::AudioPluginInstance& plugin,
                                        const juce::AudioBuffer<float>& input, int block)
{
    juce::AudioBuffer<float> buffer(input);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < input.getNumSamples(); pos += block)
    {
        const auto n = juce::jmin(block, input.getNumSamples() - pos);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, n);
        plugin.processBlock(view, midi);
    }
    return buffer;
}

// With mix at 0 the output is the input delayed by the reported latency. Checked from `from` on, past the
// fade-in and the ramp that follows a parameter change arriving with the first block.
inline void expectDelayedInput(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                               int latency, int from)
{
    ASSERT_GT(input.getNumSamples(), latency + from);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = from; i + latency < input.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(ch, i + latency), input.getSample(ch, i))
                << "channel " << ch << " sample " << i;
}

// The parameters the plug-in declares, without any the host adds on its own (program changes).
inline juce::StringArray parameterNames(juce::AudioPluginInstance& plugin)
{
    juce::StringArray names;
    for (auto* p : plugin.getParameters())
        names.add(p->getName(64));
    return names;
}

inline const juce::StringArray expectedNames{"Wavefold",     "Input",   "Squash", "Split", "Mode",
                                             "Sub",          "Tone On", "Tone",   "Mix",   "Output",
                                             "Soft Clipper", "Phase",   "Bypass"};
} // namespace hosted
