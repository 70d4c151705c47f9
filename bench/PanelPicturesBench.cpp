// The cost of the panel's cached pictures, paid once per drawing scale or look-and-feel change and never per
// frame: the whole rebuild at scale 1 and 2, one knob's wash-out on its own, the running-sum blur at two
// radii (its cost does not depend on the radius), and decoding the shared artwork (once per process).
#include "funview/PanelPictures.h"
#include "funview/WashOut.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
bchw::PanelPictures::Ranges ranges()
{
    BoomCurlAudioProcessor processor;
    return bchw::PanelPictures::rangesOf(processor.parameters);
}

void panelPicturesRebuild(benchmark::State& state)
{
    const float scale = (float)state.range(0) / 100.0f;
    bchw::PanelPictures pictures(bchw::Art::shared(), ranges());
    std::uint32_t generation = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(pictures.update(scale, ++generation)); // a new generation forces the rebuild
}

void washOutPicture(benchmark::State& state)
{
    const float scale = (float)state.range(0) / 100.0f;
    bchw::PanelPictures pictures(bchw::Art::shared(), ranges());
    pictures.update(scale, 1);
    const auto& knob = bchw::layout::knobs[0];
    juce::Rectangle<float> place;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bchw::washout::make(pictures.background().image, scale, knob.cx, knob.cy, place));
}

void runningSumBlur(benchmark::State& state)
{
    const int w = 488, h = 288, radius = (int)state.range(0); // a drive wash-out at scale 2
    std::vector<float> field((size_t)w * h), scratch;
    juce::Random random(3);
    for (auto& v : field)
        v = random.nextFloat() * 255.0f;
    for (auto _ : state)
    {
        bchw::washout::boxBlur(field, w, h, radius, scratch);
        benchmark::DoNotOptimize(field.data());
    }
}

void artDecode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<const bchw::Art>());
}
} // namespace

BENCHMARK(panelPicturesRebuild)->Arg(100)->Arg(200)->ArgNames({"scale%"})->Unit(benchmark::kMillisecond);
BENCHMARK(washOutPicture)->Arg(100)->Arg(200)->ArgNames({"scale%"})->Unit(benchmark::kMillisecond);
BENCHMARK(runningSumBlur)->Arg(8)->Arg(90)->ArgNames({"radius"})->Unit(benchmark::kMillisecond);
BENCHMARK(artDecode)->Unit(benchmark::kMillisecond);
