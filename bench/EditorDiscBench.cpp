// The whole editor frame (tick and paint) at interface scale 2 while the demo loop plays through the
// "Original" program with the wavefold at 70 %: the disc spins, blurs and bends with the drums.
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
juce::AudioBuffer<float> demoLoop()
{
    juce::TemporaryFile wav(".wav");
    juce::ChildProcess tool;
    if (!tool.start(juce::StringArray{BOOMCURL_DEMO_LOOP_EXE, wav.getFile().getFullPathName()}) ||
        !tool.waitForProcessToFinish(60000))
        return {};
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(wav.getFile().createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

void EditorFrameDemoLoop(benchmark::State& state)
{
    const auto loop = demoLoop();
    if (loop.getNumSamples() < 800 || loop.getNumChannels() != 2)
    {
        state.SkipWithError("the demo loop could not be made");
        return;
    }
    BoomCurlAudioProcessor processor;
    processor.setCurrentProgram(1);
    processor.getSession().finishPendingFactoryPreset();
    if (auto* amount = processor.parameters.getParameter("amount"))
        amount->setValueNotifyingHost(0.7f);
    processor.claimIntro();
    processor.prepareToPlay(48000.0, 800);
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor(
        dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
    editor->applyScale((float)state.range(0) / 100.0f);
    editor->detachFrameClock();

    juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::AudioBuffer<float> block(2, 800);
    juce::MidiBuffer midi;
    int position = 0;
    double t = 0.0;
    const auto frame = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 800; ++i)
                block.setSample(ch, i, loop.getSample(ch, (position + i) % loop.getNumSamples()));
        position = (position + 800) % loop.getNumSamples();
        processor.processBlock(block, midi);
    };
    for (int i = 0; i < 120; ++i) // two seconds to spin up
    {
        frame();
        editor->frameTick(t += 1.0 / 60.0);
    }
    for (auto _ : state)
    {
        state.PauseTiming(); // a frame's worth of audio, as the audio thread would have played it
        frame();
        state.ResumeTiming();
        editor->frameTick(t += 1.0 / 60.0);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
    }
}
} // namespace

BENCHMARK(EditorFrameDemoLoop)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
