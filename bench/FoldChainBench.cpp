// The folder and the sub-block chain around it, stage by stage, each on its plain path and on its vector
// path in the same run (path 0 forces the plain versions, path 1 takes the processor's choice). Items are
// samples per channel at the stage's own rate; the engine rows give core_pct as the processor benchmark
// does, for the engine alone (48 kHz stereo, "Original").
#include "engine/AlignmentDelay.h"
#include "engine/FoldChain.h"
#include "engine/FoldEngine.h"
#include "engine/FoldShaper.h"
#include "engine/PeakCompressor.h"
#include "engine/ToneFilter.h"
#include "engine/VectorClones.h"
#include "engine/WholeSampleDelay.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace boomcurl;

namespace
{
// Selects the path for one benchmark and puts the one taken before back afterwards.
struct Path
{
    explicit Path(const benchmark::State& state) { vector::forcePlain(state.range(0) == 0); }
    const vector::KeepChoice keep;
};

std::vector<float> noise(int n, float level, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-level, level);
    std::vector<float> x((size_t)n);
    for (auto& v : x)
        v = u(random);
    return x;
}

// The folder on one channel's sub-block of 512 samples, oversampled 16 times.
// Args: path, case (0 "Original": unipolar, full depth, nine folds; 1 unipolar at half depth; 2 bipolar,
// twelve folds, hot).
void foldShaper(benchmark::State& state)
{
    const Path path(state);
    const int n = 512 * 16;
    FoldShaper folder;
    const int which = (int)state.range(1);
    folder.setDepth(which == 1 ? 0.5f : 1.0f);
    folder.configure(which == 2 ? 12.0f : 9.0f, which == 2 ? 4.0f : 1.0f, which == 2);
    const auto source = noise(n, which == 2 ? 4.0f : 0.6f, 3);
    std::vector<float> x((size_t)n);
    for (auto _ : state)
    {
        std::copy(source.begin(), source.end(), x.begin());
        folder.processBlock(x.data(), n);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A compressor over a sub-block of 512 detector values above its knee, as the squash compressor of
// "Original" sees them: per sample (variant 0) and by block (1: the envelope pass, then the gain curve for
// the whole block, eight levels at a time on the vector path). Args: path, variant.
void peakCompressor(benchmark::State& state)
{
    const Path path(state);
    const int n = 512;
    PeakCompressor compressor;
    compressor.prepare(48000.0, {-25.0f, 8.4f, 0.01f, 25.0f, 0.00005, 0.009});
    auto detector = noise(n, 0.3f, 5);
    for (auto& v : detector)
        v = std::abs(v);
    std::vector<float> gain((size_t)n);
    const bool byBlock = state.range(1) != 0;
    for (auto _ : state)
    {
        if (byBlock)
        {
            compressor.envelopes(detector.data(), gain.data(), n);
            compressor.gainsFor(gain.data(), n);
        }
        else
            for (int i = 0; i < n; ++i)
                gain[(size_t)i] = compressor.process(detector[(size_t)i]);
        benchmark::DoNotOptimize(gain.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The tone low-pass on both channels, per sample. Args: path.
void toneFilterPerSample(benchmark::State& state)
{
    const Path path(state);
    const int n = 512;
    ToneFilter tone;
    tone.setFrequency(8800.0, 48000.0, true);
    const auto left = noise(n, 0.5f, 7), right = noise(n, 0.5f, 8);
    std::vector<float> outLeft((size_t)n), outRight((size_t)n);
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
        {
            outLeft[(size_t)i] = tone.process(0, left[(size_t)i]);
            outRight[(size_t)i] = tone.process(1, right[(size_t)i]);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// An alignment delay of the linear-phase dry path's length, per sample (variant 0) and by block (1).
// Args: path, variant.
void alignmentDelay(benchmark::State& state)
{
    const Path path(state);
    const int n = 512;
    AlignmentDelay delay;
    delay.prepare(5187);
    const auto x = noise(n, 0.5f, 9);
    std::vector<float> y((size_t)n);
    const bool byBlock = state.range(1) != 0;
    for (auto _ : state)
    {
        if (byBlock)
            delay.process(x.data(), y.data(), n);
        else
            for (int i = 0; i < n; ++i)
                y[(size_t)i] = delay.process(x[(size_t)i]);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The oversampler's fractional delay on a stereo sub-block of 512: channel after channel (variant 0) and
// both in one loop (1). Args: path, variant.
void wholeSampleDelay(benchmark::State& state)
{
    const Path path(state);
    const int n = 512;
    WholeSampleDelay delay;
    delay.setLatency(66.9375f);
    delay.prepare(n);
    auto left = noise(n, 0.5f, 31), right = noise(n, 0.5f, 32);
    const bool together = state.range(1) != 0;
    for (auto _ : state)
    {
        float* both[2] = {left.data(), right.data()};
        if (together)
            delay.process(both, 2, n);
        else
            for (float* channel : both)
                delay.process(&channel, 1, n);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The recursions after the folder for a stereo sub-block of 512: DC blockers, both tone sets and the
// output compressor's envelope, as the per-sample chain ran them (variant 0) and as one pass (1).
// Args: path, variant.
void foldedPathFilters(benchmark::State& state)
{
    const Path path(state);
    const int n = 512;
    chain::DcBlocker dc;
    dc.coefficient = 0.9987f;
    ToneFilter a, b;
    a.setFrequency(8800.0, 48000.0, true);
    b.setFrequency(8800.0, 48000.0, true);
    PeakCompressor compressor;
    compressor.prepare(48000.0, chain::outputCompressorSettings);
    const auto f0 = noise(n, 0.9f, 11), f1 = noise(n, 0.9f, 12), l0 = noise(n, 0.3f, 13),
               l1 = noise(n, 0.3f, 14), d0 = noise(n, 0.5f, 15), d1 = noise(n, 0.5f, 16);
    const std::vector<float> depth((size_t)n, 1.0f);
    std::vector<float> z0((size_t)n), z1((size_t)n), e0((size_t)n), e1((size_t)n), envelope((size_t)n);
    chain::FilterBlock block{{f0.data(), f1.data()}, {l0.data(), l1.data()}, {d0.data(), d1.data()},
                             depth.data(),           {z0.data(), z1.data()}, {e0.data(), e1.data()},
                             envelope.data()};
    const bool onePass = state.range(1) != 0;
    for (auto _ : state)
    {
        if (onePass)
            chain::filterFoldedPath(block, 2, n, dc, a, b, compressor);
        else
            for (int i = 0; i < n; ++i)
            {
                float zMax = 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float y = block.folded[ch][i];
                    const float v =
                        y - dc.previousIn[(size_t)ch] + dc.coefficient * dc.previousOut[(size_t)ch];
                    dc.previousIn[(size_t)ch] = y;
                    dc.previousOut[(size_t)ch] = v;
                    block.z[ch][i] = a.process(ch, v);
                    block.dryTone[ch][i] = b.process(ch, block.dry[ch][i] - block.low[ch][i]);
                    zMax = std::max(zMax, std::abs(block.z[ch][i]));
                }
                envelope[(size_t)i] = compressor.process(zMax);
            }
        benchmark::DoNotOptimize(z0.data());
        benchmark::DoNotOptimize(envelope.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The output stage for a stereo sub-block of 512 with the soft limit and the safety clip at work. Args: path.
void outputStage(benchmark::State& state)
{
    const Path path(state);
    const int n = 512;
    const auto z0 = noise(n, 1.5f, 21), z1 = noise(n, 1.5f, 22), t0 = noise(n, 0.3f, 23),
               t1 = noise(n, 0.3f, 24), l0 = noise(n, 0.3f, 25), l1 = noise(n, 0.3f, 26),
               d0 = noise(n, 0.5f, 27), d1 = noise(n, 0.5f, 28);
    const std::vector<float> gain((size_t)n, 1.566f), one((size_t)n, 1.0f), zero((size_t)n, 0.0f),
        wet((size_t)n, 6.0f);
    std::vector<float> o0((size_t)n), o1((size_t)n), high((size_t)n), low((size_t)n), raw((size_t)n);
    chain::OutputBlock b{};
    b.z[0] = z0.data();
    b.z[1] = z1.data();
    b.dryTone[0] = t0.data();
    b.dryTone[1] = t1.data();
    b.low[0] = l0.data();
    b.low[1] = l1.data();
    b.dry[0] = d0.data();
    b.dry[1] = d1.data();
    b.out[0] = o0.data();
    b.out[1] = o1.data();
    b.compressorGain = gain.data();
    b.foldOn = one.data();
    b.wetGain = wet.data();
    b.sub = one.data();
    b.mix = one.data();
    b.output = one.data();
    b.bypass = zero.data();
    b.highPart = high.data();
    b.lowPart = low.data();
    b.rawLow = raw.data();
    b.outputScale = 0.17378f;
    b.safety = true;
    for (auto _ : state)
    {
        chain::mixOutput(b, 2, n);
        benchmark::DoNotOptimize(o0.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The whole engine on its own ("Original", stereo noise, 48 kHz). Args: path, block size, phase.
void foldEngine(benchmark::State& state)
{
    const Path path(state);
    const double rate = 48000.0;
    const int block = (int)state.range(1);
    std::atomic<float> amount{80.0f}, drive{0.0f}, squash{50.0f}, split{100.0f}, mode{0.0f}, sub{0.0f},
        tone{8800.0f}, mix{100.0f}, output{0.0f}, safety{1.0f}, phase{(float)state.range(2)};
    FoldEngine engine({&amount, &drive, &squash, &split, &mode, &sub, &tone, &mix, &output, &safety, &phase});
    engine.prepare(rate, block, false);
    const auto left = noise(block, 0.25f, 1), right = noise(block, 0.25f, 2);
    std::vector<float> l((size_t)block), r((size_t)block);
    const auto run = [&]
    {
        std::copy(left.begin(), left.end(), l.begin());
        std::copy(right.begin(), right.end(), r.begin());
        float* channels[2] = {l.data(), r.data()};
        engine.process(channels, 2, block, 0.0f);
    };
    for (int i = 0; i < (int)(0.25 * rate) / block; ++i) // past the latency: the whole chain carries sound
        run();
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["core_pct"] = benchmark::Counter(
        block / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(foldShaper)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"path", "case"});
BENCHMARK(peakCompressor)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"path", "variant"});
BENCHMARK(toneFilterPerSample)->DenseRange(0, 1)->ArgName("path");
BENCHMARK(alignmentDelay)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"path", "variant"});
BENCHMARK(wholeSampleDelay)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"path", "variant"});
BENCHMARK(foldedPathFilters)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"path", "variant"});
BENCHMARK(outputStage)->DenseRange(0, 1)->ArgName("path");
BENCHMARK(foldEngine)->ArgsProduct({{0, 1}, {64, 512}, {0, 1}})->ArgNames({"path", "block", "phase"});
