#pragma once

#include "support/RunProcess.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// Helpers for tests that load the built plug-in through the framework's own plug-in hosting.
namespace hosted
{
// The VST3 the tests load: the build tree's (BOOMCURL_VST3_BUNDLE). The Windows host tests alone
// (BOOMCURL_READS_INSTALLED_MODULE) take an installed copy instead when the environment variable
// BOOMCURL_INSTALLED_VST3_MODULE names one; the Linux ones always load the build tree's.
inline juce::String vst3Module()
{
#if BOOMCURL_READS_INSTALLED_MODULE
    const auto installed = juce::SystemStats::getEnvironmentVariable("BOOMCURL_INSTALLED_VST3_MODULE", {});
    if (installed.isNotEmpty())
        return installed;
#endif
    return BOOMCURL_VST3_BUNDLE;
}

// A test with the VST3 found through the framework's VST3 hosting.
class Vst3Fixture : public ::testing::Test
{
protected:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;

    void SetUp() override
    {
        format.findAllTypesForFile(found, vst3Module());
        ASSERT_EQ(found.size(), 1) << "bundle " << vst3Module();
    }
};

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

// The plug-in's editor opened in a window of the host's and closed again, twice over, as a host does.
inline void openAndCloseEditor(juce::AudioPluginFormat& format, const juce::PluginDescription& description)
{
    const auto runMessages = [](int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); };
    auto plugin = create(format, description);
    ASSERT_NE(plugin, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        runMessages(300);
        ASSERT_NE(editor->getPeer(), nullptr);
        EXPECT_NE(editor->getPeer()->getNativeHandle(), nullptr);
        EXPECT_TRUE(editor->isShowing());
        EXPECT_EQ(editor->getWidth(), 900);
        EXPECT_EQ(editor->getHeight(), 530);
        plugin->editorBeingDeleted(editor.get());
        editor.reset();
        runMessages(50);
    }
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

// Selects "Original" by its name (an LV2 host lists the presets in no fixed order) the way the host does,
// then prepares twice: the first run applies what the program
// change left for the audio thread, and the second prepare starts from those values with nothing ramping,
// as the renderer does.
inline void prepareOriginal(juce::AudioPluginInstance& plugin, double rate, int block)
{
    int original = -1;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName(i) == "Original")
            original = i;
    ASSERT_GE(original, 0);
    plugin.setCurrentProgram(original);
    plugin.prepareToPlay(rate, block);
    juce::AudioBuffer<float> silence(2, block);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(silence, midi);
    plugin.releaseResources();
    plugin.prepareToPlay(rate, block);
}

// The same input through boomcurl-render's "Original", raw (latency included), cut to the input's length.
inline juce::AudioBuffer<float> renderToolOutput(const juce::AudioBuffer<float>& input, double rate,
                                                 int block)
{
    const juce::TemporaryFile in(".wav"), out(".wav");
    juce::WavAudioFormat wav;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            in.getFile().createOutputStream().release(), rate, (unsigned)input.getNumChannels(), 32, {}, 0));
        EXPECT_NE(writer, nullptr);
        if (writer == nullptr)
            return {};
        writer->writeFromAudioSampleBuffer(input, 0, input.getNumSamples());
    }
    const auto result = runProcess({BOOMCURL_RENDER_EXE, in.getFile().getFullPathName().toStdString(),
                                    out.getFile().getFullPathName().toStdString(), "--program", "1", "--raw",
                                    "--block", std::to_string(block)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(out.getFile().createInputStream().release(), true));
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> rendered(input.getNumChannels(), input.getNumSamples());
    reader->read(&rendered, 0, input.getNumSamples(), 0, true, true);
    return rendered;
}

// Level of the difference between two renders relative to the second one, in dB.
inline double differenceDb(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double err = 0.0, ref = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double d = (double)a.getSample(ch, i) - b.getSample(ch, i);
            err += d * d;
            ref += (double)b.getSample(ch, i) * b.getSample(ch, i);
        }
    return 10.0 * std::log10(std::max(err, 1e-300) / std::max(ref, 1e-300));
}

// "Original" through the hosted plug-in against the renderer on the same noise: the same sound to within
// float rounding, and far from the delayed input (so the program did reach the audio path).
inline void expectOriginalSoundsAsTheRenderer(juce::AudioPluginInstance& plugin, double rate)
{
    ASSERT_NO_FATAL_FAILURE(prepareOriginal(plugin, rate, 512));
    const auto input = noise(2, 24000, 13);
    const auto output = process(plugin, input, 512);
    const int latency = plugin.getLatencySamples();
    plugin.releaseResources();
    const auto reference = renderToolOutput(input, rate, 512);
    ASSERT_EQ(reference.getNumSamples(), input.getNumSamples());
    EXPECT_LT(differenceDb(output, reference), -100.0);

    ASSERT_GT(latency, 0);
    juce::AudioBuffer<float> delayed(2, input.getNumSamples());
    delayed.clear();
    for (int ch = 0; ch < 2; ++ch)
        delayed.copyFrom(ch, latency, input, ch, 0, input.getNumSamples() - latency);
    EXPECT_GT(differenceDb(output, delayed), -10.0) << "the folded path, not the dry one";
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
