// The whole editor frame (tick and paint) at interface scale 1 and 2 while the demo loop plays through the
// "Original" program with the wavefold at 70 %: the disc spins, blurs and bends with the drums. Painted as a
// window paints a frame, only the areas the tick asked to repaint (case 0), or the whole editor as after the
// window was uncovered (case 1).
//
// The time is the process's processor time, so the disc's render slices on the pool's threads count as
// much as the message thread's own work (wall time would hide them while they run beside it). The counters
// split it into the tick and the paint, both in processor time, and give the tick's wall time beside it.
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <ctime>

namespace
{
// Collects the areas the editor's components ask to repaint, as a window's peer would (the editor has no
// window here).
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder(juce::Component& c) : owner(c) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add(owner.getLocalBounds());
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int> areas;
};

// The processor time of every thread of the process so far, in seconds.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1.0e-9 * (double)t.tv_nsec;
}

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
    const bool whole = state.range(1) != 0;
    auto* recorder = new RepaintRecorder(*editor);
    editor->setVisible(true);
    editor->setCachedComponentImage(recorder); // owned by the editor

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
    double pixels = 0.0, tickSeconds = 0.0, paintSeconds = 0.0, tickWallSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming(); // a frame's worth of audio, as the audio thread would have played it
        frame();
        recorder->areas.clear();
        state.ResumeTiming();
        const double start = processSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        editor->frameTick(t += 1.0 / 60.0);
        tickWallSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double ticked = processSeconds();
        tickSeconds += ticked - start;
        if (!whole && recorder->areas.isEmpty())
            continue;
        {
            juce::Graphics g(image);
            if (!whole)
                g.reduceClipRegion(recorder->areas);
            editor->paintEntireComponent(g, true);
        }
        state.PauseTiming();
        paintSeconds += processSeconds() - ticked;
        for (const auto& r : whole ? juce::RectangleList<int>(editor->getLocalBounds()) : recorder->areas)
            pixels += (double)r.getWidth() * r.getHeight();
        state.ResumeTiming();
    }
    const auto frames = (double)state.iterations();
    state.counters["paintedPixels"] = benchmark::Counter(pixels / frames);
    state.counters["tickMs"] = benchmark::Counter(tickSeconds * 1000.0 / frames);
    state.counters["paintMs"] = benchmark::Counter(paintSeconds * 1000.0 / frames);
    state.counters["tickWallMs"] = benchmark::Counter(tickWallSeconds * 1000.0 / frames);
}
} // namespace

BENCHMARK(EditorFrameDemoLoop)
    ->ArgsProduct({{100, 200}, {0, 1}})
    ->ArgNames({"scale", "whole"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
