// The toolbar's per-frame cost: one timer tick plus one paint of the 900 x 30 strip into an image at
// interface scale 1 and 2, at rest and while the A/B thumb and a hover animate, in microseconds per frame.
#include "ui/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
void ToolbarFrame(benchmark::State& state)
{
    const auto scale = (float)state.range(0) / 100.0f;
    const bool animating = state.range(1) != 0;
    BoomCurlAudioProcessor processor;
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor(
        dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
    editor->detachFrameClock();
    auto& toolbar = editor->getToolbar();
    auto& session = processor.getSession();

    juce::Image image(juce::Image::ARGB, juce::roundToInt(900.0f * scale), juce::roundToInt(30.0f * scale),
                      true);
    double t = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        if (animating && ++frame % 20 == 0)
            session.selectSlot(1 - session.getActiveSlot()); // the thumb is always on its way
        toolbar.tick(t += 1.0 / 60.0);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        toolbar.paintEntireComponent(g, true);
    }
}
} // namespace

BENCHMARK(ToolbarFrame)
    ->ArgsProduct({{100, 200}, {0, 1}})
    ->ArgNames({"scale", "animating"})
    ->Unit(benchmark::kMicrosecond);
