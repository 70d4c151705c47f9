// The split and the oversamplers stage by stage, each on its plain path and on its vector path in the same
// run (arg "vector": 0 forces the plain versions, 1 takes what the processor has). Stereo throughout, as
// the engine runs them; items are low-rate input samples per channel, core_pct the CPU time per second of
// 48 kHz audio in percent of one core.
#include "engine/LinearPhaseSplitter.h"
#include "engine/LowLatencySplitter.h"
#include "engine/Oversamplers.h"
#include "engine/RealFft.h"
#include "engine/VectorClones.h"

#include <benchmark/benchmark.h>

using namespace boomcurl;

namespace
{
constexpr double rate = 48000.0;

std::vector<float> noise(int n, int seed = 5)
{
    juce::Random random(seed);
    std::vector<float> x((size_t)n);
    for (auto& v : x)
        v = random.nextFloat() - 0.5f;
    return x;
}

// Puts the run on the path its "vector" arg names and labels it; the choice taken before is back when the
// run ends.
struct OnPath
{
    explicit OnPath(benchmark::State& state, int argIndex)
    {
        const bool vector = state.range(argIndex) != 0;
        vector::forcePlain(!vector);
        state.SetLabel(vector::usesX86_64_v3() ? "x86-64-v3" : "plain");
    }
    const vector::KeepChoice keep;
};

void addCounters(benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["core_pct"] =
        benchmark::Counter(samplesPerIteration / rate / 100.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One FIR half-band stage of the linear-phase oversampler (the designs of stage k), up or down, both
// channels; the stage sees 512·2^k input samples per channel, as for a 512-sample block. Args: stage,
// direction (0 up, 1 down), vector.
void firStage(benchmark::State& state)
{
    const int k = (int)state.range(0);
    const bool down = state.range(1) != 0;
    const OnPath path(state, 2);
    const float width = k == 0 ? 0.5f : 1.0f;
    FirHalfBandStage stage(0.10f * width, -90.0f + 10.0f * (float)k, 0.12f * width,
                           -75.0f + 10.0f * (float)k);
    const int n = 512 << k;
    stage.prepare(n);
    const auto x = noise(2 * n);
    std::vector<float> y[2] = {std::vector<float>((size_t)(2 * n)), std::vector<float>((size_t)(2 * n))};
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (down)
                stage.down(ch, x.data(), y[ch].data(), n);
            else
                stage.up(ch, x.data(), y[ch].data(), n);
        benchmark::DoNotOptimize(y[0].data());
        benchmark::DoNotOptimize(y[1].data());
    }
    addCounters(state, 512);
}

// Up, identity, down. Args: block, vector.
template <typename Oversampler>
void oversampler(benchmark::State& state)
{
    const int block = (int)state.range(0);
    const OnPath path(state, 1);
    Oversampler os;
    os.prepare(block);
    const auto x = noise(block);
    std::vector<float> y((size_t)block * 2);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {y.data(), y.data() + block};
    for (auto _ : state)
    {
        os.processUp(in, 2, block);
        os.processDown(out, 2, block);
        benchmark::DoNotOptimize(y.data());
    }
    addCounters(state, block);
}
void firOversampler(benchmark::State& state)
{
    oversampler<FirOversampler>(state);
}
void iirOversampler(benchmark::State& state)
{
    oversampler<IirOversampler>(state);
}

// The linear-phase split of two channels. Block 256 runs whole blocks (the spectrum multiply-add over
// the partitions and the transforms), block 64 the direct head (the dot products) with the tails once per
// 256 samples. Args: block, moving, vector.
void linearPhaseSplit(benchmark::State& state)
{
    const int block = (int)state.range(0);
    const bool moving = state.range(1) != 0;
    const OnPath path(state, 2);
    const auto table = SplitterKernelTable::acquire(rate);
    LinearPhaseSplitter splitters[2];
    for (auto& s : splitters)
        s.prepare(table, 6.3f);
    const auto x = noise(block);
    std::vector<float> out[4];
    for (auto& o : out)
        o.assign((size_t)block, 0.0f);
    float target = 0.0f;
    for (auto _ : state)
    {
        if (moving && splitters[0].getCurrentPosition() == target)
            target = target == 0.0f ? 12.0f : 0.0f;
        if (moving)
            for (auto& s : splitters)
                s.setTargetPosition(target);
        LinearPhaseSplitter::processStereo(splitters[0], splitters[1], x.data(), x.data(), out[0].data(),
                                           out[1].data(), out[2].data(), out[3].data(), block);
        benchmark::DoNotOptimize(out[0].data());
    }
    addCounters(state, block);
}

// One forward and one inverse 512-point transform (the split runs three per channel per 256 samples).
void realFftPair(benchmark::State& state)
{
    RealFft fft;
    const auto x = noise(RealFft::size);
    std::copy(x.begin(), x.end(), fft.time());
    for (auto _ : state)
    {
        fft.forward();
        fft.inverse();
        benchmark::DoNotOptimize(fft.time());
        for (int i = 0; i < RealFft::size; ++i) // keeps the values bounded
            fft.time()[i] *= 1.0f / (float)RealFft::size;
    }
}

// The low-latency split of two channels. Args: block, vector.
void lowLatencySplit(benchmark::State& state)
{
    const int block = (int)state.range(0);
    const OnPath path(state, 1);
    LowLatencySplitter splitters[2];
    for (auto& s : splitters)
        s.prepare(rate, 100.0);
    const auto x = noise(block);
    std::vector<float> low((size_t)block), high((size_t)block);
    for (auto _ : state)
    {
        for (auto& s : splitters)
            s.process(x.data(), low.data(), high.data(), block);
        benchmark::DoNotOptimize(low.data());
    }
    addCounters(state, block);
}
} // namespace

BENCHMARK(firStage)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})->ArgNames({"stage", "down", "vector"});
BENCHMARK(firOversampler)->ArgsProduct({{512, 64}, {0, 1}})->ArgNames({"block", "vector"});
BENCHMARK(iirOversampler)->ArgsProduct({{512, 64}, {0, 1}})->ArgNames({"block", "vector"});
BENCHMARK(linearPhaseSplit)
    ->ArgsProduct({{256, 64}, {0, 1}, {0, 1}})
    ->ArgNames({"block", "moving", "vector"});
BENCHMARK(realFftPair);
BENCHMARK(lowLatencySplit)->ArgsProduct({{512, 64}, {0, 1}})->ArgNames({"block", "vector"});
