// Cost of one block through the processor as a host calls it, stereo at 48 kHz.
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void processBlock(benchmark::State& state)
{
    const auto blockSize = (int)state.range(0);
    const auto phase = (float)state.range(1);

    BoomCurlAudioProcessor processor;
    auto* phaseParam = processor.parameters.getParameter(boomcurl::ParamIds::phase);
    phaseParam->setValueNotifyingHost(phaseParam->convertTo0to1(phase));
    processor.setCurrentProgram(1);
    processor.prepareToPlay(48000.0, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::Random random(1);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    // Real-time factor: seconds of audio per second of processing.
    state.counters["realtime_x"] = benchmark::Counter((double)blockSize / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK(processBlock)->ArgsProduct({{64, 512, 2048}, {0, 1}})->ArgNames({"block", "phase"});

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
