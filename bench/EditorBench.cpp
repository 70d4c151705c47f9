// The editor's per-frame cost: one frame tick plus one paint of the whole editor into an image, at
// interface scale 1 and 2 ("Original" program, the intro played, audio running), in ms per frame.
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
void EditorFrame(benchmark::State& state)
{
    const auto scale = (float)state.range(0) / 100.0f;
    BoomCurlAudioProcessor processor;
    processor.setCurrentProgram(1);
    processor.claimIntro(); // played already
    processor.prepareToPlay(48000.0, 800);
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor(
        dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
    editor->applyScale(scale);
    editor->detachFrameClock();

    juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::AudioBuffer<float> audio(2, 800);
    juce::MidiBuffer midi;
    juce::Random random(1);
    double t = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming(); // a frame's worth of audio, as the audio thread would have played it
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 800; ++i)
                audio.setSample(ch, i, 0.5f * (random.nextFloat() - 0.5f));
        processor.processBlock(audio, midi);
        state.ResumeTiming();

        editor->frameTick(t += 1.0 / 60.0);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
    }
}
} // namespace

BENCHMARK(EditorFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
