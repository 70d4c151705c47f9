// The editor's per-frame cost, in ms per frame: one frame tick plus the paint of the editor into an image,
// at interface scale 1 and 2 ("Original" program, the intro played).
//  - EditorFrame: audio running and the whole editor painted every frame (the worst case: a window that
//    must redraw everything, e.g. after being uncovered).
//  - PanelFrame: what a window paints per frame: only the panel's areas that changed. Idle (no audio and
//    nothing painted, though "Original" still spins its disc, which the tick renders), or with a small knob
//    gliding between its ends, or with audio running (the meter); and the intro, with the whole panel
//    painted (an upper bound: its frames repaint only the logo's path).
// All in the processor time of the whole process, the disc's render slices on the pool's threads included.
#include "funview/PanelPainter.h"
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
std::unique_ptr<BoomCurlAudioProcessorEditor> openEditor(BoomCurlAudioProcessor& processor, float scale)
{
    processor.setCurrentProgram(1);
    processor.claimIntro(); // played already
    processor.prepareToPlay(48000.0, 800);
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor(
        dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
    editor->applyScale(scale);
    editor->detachFrameClock();
    return editor;
}

// A frame's worth of noise through the processor, as the audio thread would have played it (not timed).
void playFrame(benchmark::State& state, BoomCurlAudioProcessor& processor, juce::AudioBuffer<float>& audio,
               juce::Random& random)
{
    state.PauseTiming();
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(ch, i, 0.5f * (random.nextFloat() - 0.5f));
    juce::MidiBuffer midi;
    processor.processBlock(audio, midi);
    state.ResumeTiming();
}

void EditorFrame(benchmark::State& state)
{
    const auto scale = (float)state.range(0) / 100.0f;
    BoomCurlAudioProcessor processor;
    auto editor = openEditor(processor, scale);

    juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::AudioBuffer<float> audio(2, 800);
    juce::Random random(1);
    double t = 0.0;
    for (auto _ : state)
    {
        playFrame(state, processor, audio, random);
        editor->frameTick(t += 1.0 / 60.0);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
    }
}

enum PanelCase
{
    idle,
    knobGliding,
    audioRunning,
    introPlaying
};

// The areas the panel repaints for the case, in panel units (see FunView's repaint policy).
juce::RectangleList<int> areasFor(int which)
{
    juce::RectangleList<int> areas;
    if (which == knobGliding)
        areas.add(PanelPainter::areaOf(6)); // the mix knob
    else if (which == audioRunning)
        areas.add(PanelPainter::areaOf(10)); // the meter
    else if (which == introPlaying)
        areas.add({0, 0, 900, 500});
    return areas;
}

void PanelFrame(benchmark::State& state)
{
    const auto scale = (float)state.range(0) / 100.0f;
    const auto which = (int)state.range(1);
    BoomCurlAudioProcessor processor;
    auto editor = openEditor(processor, scale);
    auto& panel = editor->getPanel();
    auto* mix = processor.parameters.getParameter("mix");

    juce::Image image(juce::Image::ARGB, juce::roundToInt(900 * scale), juce::roundToInt(500 * scale), true);
    {
        juce::Graphics g(image); // the first paint makes the cached pictures
        g.addTransform(juce::AffineTransform::scale(scale));
        panel.paintEntireComponent(g, true);
    }
    const auto areas = areasFor(which);
    juce::AudioBuffer<float> audio(2, 800);
    juce::Random random(1);
    double t = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        if (which == knobGliding && frame++ % 30 == 0)
            mix->setValueNotifyingHost(mix->getValue() > 0.5f ? 0.0f : 1.0f);
        if (which == audioRunning)
            playFrame(state, processor, audio, random);
        if (which == introPlaying && !panel.isIntroRunning())
            panel.startIntro(); // again from its start
        editor->frameTick(t += 1.0 / 60.0);
        if (!areas.isEmpty())
        {
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.reduceClipRegion(areas);
            panel.paintEntireComponent(g, true);
        }
    }
}

// The cached pictures made again, as after a change of scale (never per frame).
void PanelPicturesAtFirstPaint(benchmark::State& state)
{
    const auto scale = (float)state.range(0) / 100.0f;
    BoomCurlAudioProcessor processor;
    processor.claimIntro();
    juce::Image image(juce::Image::ARGB, juce::roundToInt(900 * scale), juce::roundToInt(500 * scale), true);
    for (auto _ : state)
    {
        FunView panel(processor);
        panel.setBounds(0, 0, 900, 500);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        panel.paintEntireComponent(g, true);
    }
}
} // namespace

BENCHMARK(EditorFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(PanelFrame)
    ->ArgsProduct({{100, 200}, {idle, knobGliding, audioRunning, introPlaying}})
    ->ArgNames({"scale", "case"})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(PanelPicturesAtFirstPaint)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);
