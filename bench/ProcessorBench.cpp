// The whole engine through the processor as a host calls it ("Original" program, stereo noise), beside a
// baseline chain built from stock framework parts doing the same heavy work: two zero-latency
// convolutions per channel for the split and the framework's 16x FIR oversampler around the same folder.
// Counters: core_pct is the CPU time per second of audio in percent of one core; realtime_x its inverse.
#include "engine/FoldShaper.h"
#include "engine/SplitterKernelTable.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void addAudioCounters(benchmark::State& state, int blockSize, double rate)
{
    const double blockSeconds = blockSize / rate;
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["realtime_x"] =
        benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core_pct"] = benchmark::Counter(
        blockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

juce::AudioBuffer<float> noiseBlock(int blockSize)
{
    juce::AudioBuffer<float> b(2, blockSize);
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample(ch, i, 0.5f * (random.nextFloat() - 0.5f));
    return b;
}

// Args: sample rate, block size, phase (0 linear, 1 low latency).
void engineThroughProcessor(benchmark::State& state)
{
    const double rate = (double)state.range(0);
    const int blockSize = (int)state.range(1);

    BoomCurlAudioProcessor processor;
    processor.setCurrentProgram(1);
    auto* phase = processor.parameters.getParameter(boomcurl::ParamIds::phase);
    phase->setValueNotifyingHost(phase->convertTo0to1((float)state.range(2)));
    processor.prepareToPlay(rate, blockSize);

    const auto source = noiseBlock(blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf(source, true);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    addAudioCounters(state, blockSize, rate);
}

// The stock chain: per channel two dsp::Convolution (the 100 Hz kernel pair, zero latency), then the
// framework's 16x FIR equiripple oversampler at maximum quality around the same folder.
void stockChain(benchmark::State& state)
{
    const double rate = (double)state.range(0);
    const int blockSize = (int)state.range(1);

    const auto pair = boomcurl::SplitterKernelTable::designKernelPair(rate, 6);
    juce::dsp::Convolution conv[2][2];
    for (auto& channel : conv)
        for (int f = 0; f < 2; ++f)
        {
            juce::AudioBuffer<float> ir(1, (int)pair[(size_t)f].size());
            for (int t = 0; t < ir.getNumSamples(); ++t)
                ir.setSample(0, t, (float)pair[(size_t)f][(size_t)t]);
            channel[f].prepare({rate, (juce::uint32)blockSize, 1});
            channel[f].loadImpulseResponse(std::move(ir), rate, juce::dsp::Convolution::Stereo::no,
                                           juce::dsp::Convolution::Trim::no,
                                           juce::dsp::Convolution::Normalise::no);
        }
    juce::dsp::Oversampling<float> oversampling(
        2, 4, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampling.initProcessing((size_t)blockSize);
    boomcurl::FoldShaper folder;
    folder.setDepth(1.0f);
    folder.configure(9.0f, 1.0f, false);

    const auto source = noiseBlock(blockSize);
    juce::AudioBuffer<float> low(2, blockSize), high(2, blockSize);
    const auto run = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::dsp::AudioBlock<const float> in(source.getArrayOfReadPointers() + ch, 1, (size_t)blockSize);
            juce::dsp::AudioBlock<float> lo(low.getArrayOfWritePointers() + ch, 1, (size_t)blockSize);
            juce::dsp::AudioBlock<float> hi(high.getArrayOfWritePointers() + ch, 1, (size_t)blockSize);
            conv[ch][0].process(juce::dsp::ProcessContextNonReplacing<float>(in, lo));
            conv[ch][1].process(juce::dsp::ProcessContextNonReplacing<float>(in, hi));
        }
        juce::dsp::AudioBlock<float> block(high);
        auto up = oversampling.processSamplesUp(block);
        for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        {
            auto* h = up.getChannelPointer(ch);
            for (size_t j = 0; j < up.getNumSamples(); ++j)
                h[j] = folder.process(h[j]);
        }
        oversampling.processSamplesDown(block);
        high.addFrom(0, 0, low, 0, 0, blockSize);
        high.addFrom(1, 0, low, 1, 0, blockSize);
    };
    for (int i = 0; i < 100; ++i) // the convolutions load their responses in the background
    {
        run();
        juce::Thread::sleep(2);
    }
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(high.getReadPointer(0));
    }
    addAudioCounters(state, blockSize, rate);
}
} // namespace

BENCHMARK(engineThroughProcessor)
    ->ArgsProduct({{44100, 48000, 96000}, {64, 512}, {0, 1}})
    ->ArgNames({"rate", "block", "phase"});
BENCHMARK(stockChain)->ArgsProduct({{44100, 48000, 96000}, {64, 512}})->ArgNames({"rate", "block"});

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
