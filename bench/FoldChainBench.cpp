// The folder and the sub-block chain around it, stage by stage, each on its plain path and on its vector
// path in the same run (path 0 forces the plain versions, path 1 takes the processor's choice). Items are
// samples per channel at the stage's own rate; the engine rows give core_pct as the processor benchmark
// does, for the engine alone (48 kHz stereo, "Original").
#include "engine/AlignmentDelay.h"
#include "engine/FoldEngine.h"
#include "engine/FoldShaper.h"
#include "engine/PeakCompressor.h"
#include "engine/ToneFilter.h"
#include "engine/VectorClones.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace boomcurl;

namespace
{
// Selects the path for one benchmark and puts the processor's choice back afterwards.
struct Path
{
    explicit Path(const benchmark::State& state) { vector::forcePlain(state.range(0) == 0); }
    ~Path() { vector::forcePlain(false); }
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

// A compressor per sample over a sub-block of 512 detector values above its knee, as the squash
// compressor of "Original" sees them. Args: path.
void peakCompressorPerSample(benchmark::State& state)
{
    const Path path(state);
    const int n = 512;
    PeakCompressor compressor;
    compressor.prepare(48000.0, {-25.0f, 8.4f, 0.01f, 25.0f, 0.00005, 0.009});
    auto detector = noise(n, 0.3f, 5);
    for (auto& v : detector)
        v = std::abs(v);
    std::vector<float> gain((size_t)n);
    for (auto _ : state)
    {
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

// An alignment delay of the linear-phase dry path's length, per sample. Args: path.
void alignmentDelayPerSample(benchmark::State& state)
{
    const Path path(state);
    const int n = 512;
    AlignmentDelay delay;
    delay.prepare(5187);
    const auto x = noise(n, 0.5f, 9);
    std::vector<float> y((size_t)n);
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            y[(size_t)i] = delay.process(x[(size_t)i]);
        benchmark::DoNotOptimize(y.data());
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
BENCHMARK(peakCompressorPerSample)->DenseRange(0, 1)->ArgName("path");
BENCHMARK(toneFilterPerSample)->DenseRange(0, 1)->ArgName("path");
BENCHMARK(alignmentDelayPerSample)->DenseRange(0, 1)->ArgName("path");
BENCHMARK(foldEngine)->ArgsProduct({{0, 1}, {64, 512}, {0, 1}})->ArgNames({"path", "block", "phase"});
