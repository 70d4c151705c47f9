// Cost of the band split and the oversamplers, beside the framework's own convolution doing the same
// two long convolutions per channel.
#include "engine/LinearPhaseSplitter.h"
#include "engine/Oversamplers.h"

#include <benchmark/benchmark.h>

using namespace boomcurl;

namespace
{
// The fixed seed makes each call return the same sequence in [-0.5, 0.5), so runs stay comparable
// and a block of 64 equals the start of a block of 512.
std::vector<float> noise(int n)
{
    juce::Random random(11);
    std::vector<float> x((size_t)n);
    for (auto& v : x)
        v = random.nextFloat() - 0.5f;
    return x;
}

// Args: sample rate, block size, moving (0/1). Stereo: two splitters. Items are input samples per channel.
void linearPhaseSplitter(benchmark::State& state)
{
    const double rate = (double)state.range(0);
    const int block = (int)state.range(1);
    const bool moving = state.range(2) != 0;
    // The table is fetched and both splitters are prepared before the timed loop, so kernel design
    // stays out of the result. Position 6 is also what frameworkConvolution designs its kernels
    // for, which makes the runs with moving = 0 its counterpart.
    const auto table = SplitterKernelTable::acquire(rate);
    LinearPhaseSplitter splitters[2];
    for (auto& s : splitters)
        s.prepare(table, 6.0f);
    const auto x = noise(block);
    std::vector<float> low((size_t)block), high((size_t)block), low2((size_t)block), high2((size_t)block);
    float target = 0.0f;
    for (auto _ : state)
    {
        // From the start position 6 the first glide goes to 0; on arrival the target flips to 12,
        // then back to 0. The exact comparison needs the position to land on the target value
        // itself, or the glide would not turn round. Asking the first splitter is enough, as both
        // get the same targets and the same number of samples.
        if (moving && splitters[0].getCurrentPosition() == target)
            target = target == 0.0f ? 12.0f : 0.0f; // keep it gliding back and forth
        for (auto& s : splitters)
            if (moving)
                s.setTargetPosition(target);
        // Both channels together, as the engine runs them.
        LinearPhaseSplitter::processStereo(splitters[0], splitters[1], x.data(), x.data(), low.data(),
                                           high.data(), low2.data(), high2.data(), block);
        benchmark::DoNotOptimize(low.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}

// The framework's zero-latency convolution running the same low-pass and high-pass kernels, stereo.
void frameworkConvolution(benchmark::State& state)
{
    const double rate = (double)state.range(0);
    const int block = (int)state.range(1);
    const auto pair = SplitterKernelTable::designKernelPair(rate, 6);
    juce::dsp::Convolution conv[2][2]; // [channel][filter]
    for (auto& channel : conv)
        for (int f = 0; f < 2; ++f)
        {
            juce::AudioBuffer<float> ir(1, (int)pair[(size_t)f].size());
            for (int t = 0; t < ir.getNumSamples(); ++t)
                ir.setSample(0, t, (float)pair[(size_t)f][(size_t)t]);
            channel[f].prepare({rate, (juce::uint32)block, 1});
            // Trimming or normalising would change the length or level of the designed kernels,
            // and the comparison needs them exactly as designed.
            channel[f].loadImpulseResponse(std::move(ir), rate, juce::dsp::Convolution::Stereo::no,
                                           juce::dsp::Convolution::Trim::no,
                                           juce::dsp::Convolution::Normalise::no);
        }
    // Impulse responses load on a background thread: run until they are in.
    juce::AudioBuffer<float> in(1, block), out(1, block);
    // A loaded response is taken over inside process, so sleeping alone would not do: the loop
    // keeps calling it, over at least 200 ms, and discards the output.
    for (int i = 0; i < 200; ++i)
    {
        for (auto& channel : conv)
            for (auto& c : channel)
            {
                juce::dsp::AudioBlock<float> b(out);
                c.process(juce::dsp::ProcessContextNonReplacing<float>(juce::dsp::AudioBlock<float>(in), b));
            }
        juce::Thread::sleep(1);
    }

    const auto x = noise(block);
    std::copy(x.begin(), x.end(), in.getWritePointer(0));
    for (auto _ : state)
    {
        // All four convolutions read the same input and overwrite the same output; the cost is
        // what counts here, not the signal.
        for (auto& channel : conv)
            for (auto& c : channel)
            {
                juce::dsp::AudioBlock<float> b(out);
                c.process(juce::dsp::ProcessContextNonReplacing<float>(juce::dsp::AudioBlock<float>(in), b));
            }
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void kernelTableBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The table is constructed anew in each iteration, and its destruction falls into the
        // measured time as well.
        SplitterKernelTable table((double)state.range(0));
        benchmark::DoNotOptimize(table.head(0, SplitterKernelTable::lowPass));
    }
}

// Our oversamplers' round trips are in SplitAndOversamplerBench.cpp, on both paths.

// The framework's own oversampler of the same design, for comparison.
void frameworkIirOversampler(benchmark::State& state)
{
    const int block = (int)state.range(0);
    // Two channels and 2^4 = 16x; the last two arguments ask for maximum quality and a
    // whole-sample latency.
    auto os = std::make_unique<juce::dsp::Oversampling<float>>(
        2, 4, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    os->initProcessing((size_t)block);
    juce::AudioBuffer<float> buffer(2, block);
    const auto x = noise(block);
    for (auto _ : state)
    {
        // Down-sampling writes back into this buffer, so without the refill each pass would filter
        // the output of the one before. The copy is part of the measured time.
        for (int ch = 0; ch < 2; ++ch)
            std::copy(x.begin(), x.end(), buffer.getWritePointer(ch));
        juce::dsp::AudioBlock<float> b(buffer);
        os->processSamplesUp(b);
        os->processSamplesDown(b);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * block);
}
} // namespace

BENCHMARK(linearPhaseSplitter)
    ->ArgsProduct({{48000, 96000}, {512, 64}, {0, 1}})
    ->ArgNames({"rate", "block", "moving"});
BENCHMARK(frameworkConvolution)->ArgsProduct({{48000, 96000}, {512, 64}})->ArgNames({"rate", "block"});
BENCHMARK(kernelTableBuild)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(frameworkIirOversampler)->Arg(512)->Arg(64)->ArgNames({"block"});
