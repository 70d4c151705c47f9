// The disc's per-frame costs: feeding the rings, rendering with reflections at drawing scale 1 and 2 (on
// one thread, as the panel sets it up on a two-core machine, and as it sets it up on this machine),
// rendering at full blur, remaking the blurred copy, and the preparation for a new scale. Times per call.
// Run under `taskset -c 0,1` for the figures of a two-core machine.
#include "funview/DiscRenderer.h"
#include "funview/DiscRings.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>

namespace
{
using boomcurl::DisplayRing;

std::unique_ptr<DisplayRing> drumRing()
{
    auto ring = std::make_unique<DisplayRing>();
    ring->writeIndex = 0;
    ring->sampleRate = 48000.0f;
    for (std::uint32_t k = 0; k < DisplayRing::size; ++k)
    {
        const double t = (k % 24000) / 48000.0; // a hit every half second
        const double env = std::exp(-t * 9.0);
        ring->lanes[0][k] = (float)(env * 0.6 * std::sin(2 * M_PI * 180 * t * (1 + 2 * env)));
        ring->lanes[1][k] = (float)(env * 0.7 * std::sin(2 * M_PI * 55 * t));
        ring->lanes[2][k] = (float)std::sin(2 * M_PI * 55 * t);
    }
    return ring;
}

juce::Image discArt()
{
    static const juce::Image art = []
    {
        const auto file = juce::File(BOOMCURL_SOURCE_DIR).getChildFile("resources/art/disc.png");
        auto image = juce::ImageFileFormat::loadFrom(file);
        return image.isValid() ? image.convertedToFormat(juce::Image::ARGB) : juce::Image();
    }();
    return art;
}

// How the renderer runs: on the calling thread alone, as on a machine of two cores (one pool thread, two
// slices), or as the panel sets it up for this machine.
enum Threads
{
    oneThread,
    twoCores,
    thisMachine
};

struct Rig
{
    explicit Rig(int threads = thisMachine)
        : pool(threads == thisMachine ? bchw::DiscRenderer::poolThreadsForThisMachine() : 1),
          renderer(threads == oneThread ? nullptr : &pool,
                   threads == thisMachine ? bchw::DiscRenderer::slicesForThisMachine() : 2)
    {
        renderer.setArt(discArt());
    }
    void advance(double dt = 1.0 / 60.0)
    {
        ring->writeIndex = (ring->writeIndex + 800) & DisplayRing::mask;
        rings.feed(*ring, dt, true);
    }
    std::unique_ptr<DisplayRing> ring = drumRing();
    juce::ThreadPool pool;
    bchw::DiscRings rings;
    bchw::DiscRenderer renderer;
};

void DiscFeed(benchmark::State& state)
{
    Rig rig(oneThread);
    for (auto _ : state)
        rig.advance();
}

// A frame with the reflections active at the given drawing scale, amount and true speed.
bchw::DiscRenderer::Frame activeFrame(float scale, double amount, double speed)
{
    bchw::DiscRenderer::Frame frame;
    frame.scale = scale;
    frame.amountDisplay = amount;
    frame.slowLight = 0.5;
    frame.active = true;
    frame.speed = speed;
    return frame;
}

// One render per iteration; between them (untimed) a frame's worth of sound is fed, the disc turns by turn,
// the reflection phase moves on by phase and the speed by speedStep.
void renderFrames(benchmark::State& state, Rig& rig, bchw::DiscRenderer::Frame frame, double turn,
                  double phase, double speedStep)
{
    rig.renderer.prepare(frame.scale);
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.advance();
        frame.displayAngle += turn;
        frame.reflectionPhase += phase;
        frame.speed += speedStep;
        state.ResumeTiming();
        rig.renderer.render(frame, rig.rings);
    }
}

// A frame as the panel makes it while the demo loop plays at amount 70: the speed glides, the disc turns.
void DiscRender(benchmark::State& state)
{
    Rig rig((int)state.range(1));
    renderFrames(state, rig, activeFrame((float)state.range(0), 70.0, 1.1), 0.16 / 60.0, 0.1 / 60.0, 0.002);
}

// The same frames at scale 2 and a steady speed on one thread through each way of computing the output (0
// plain, 1 four at a time, 2 eight at a time where the x86-64-v3 paths are taken).
void DiscRenderOutputPath(benchmark::State& state)
{
    using Path = bchw::DiscRenderer::OutputPath;
    const auto path = (Path)state.range(0);
    if (path == Path::eight && !bchw::DiscRenderer::canOutputEight())
    {
        state.SkipWithError("no eight at a time here (no x86-64-v3, or the plain paths forced)");
        return;
    }
    Rig rig(oneThread);
    rig.renderer.setOutputPath(path);
    renderFrames(state, rig, activeFrame(2.0f, 70.0, 1.4), 0.16 / 60.0, 0.1 / 60.0, 0.0);
}

void DiscRenderFullBlur(benchmark::State& state)
{
    Rig rig;
    renderFrames(state, rig, activeFrame(2.0f, 100.0, 25.0), 0.17 / 60.0, 0.0, 0.0);
}

void DiscBlurredCopy(benchmark::State& state)
{
    Rig rig;
    rig.renderer.prepare(2.0f);
    double d = 0.05;
    for (auto _ : state)
    {
        d = d > 0.5 ? 0.05 : d * 1.01;
        rig.renderer.remakeBlurredCopy(d);
    }
}

// A new drawing scale: the scaled disc, then the polar set-up with the first render.
void DiscPrepare(benchmark::State& state)
{
    Rig rig(oneThread);
    bchw::DiscRenderer::Frame frame;
    for (auto _ : state)
    {
        frame.scale = frame.scale == 2.0f ? 1.0f : 2.0f;
        rig.renderer.render(frame, rig.rings);
    }
}
} // namespace

BENCHMARK(DiscFeed)->Unit(benchmark::kMicrosecond);
// Threaded cases: the wall time, and beside it the processor time of the whole process (the pool's threads
// included).
BENCHMARK(DiscRender)
    ->ArgsProduct({{1, 2}, {oneThread, twoCores, thisMachine}})
    ->ArgNames({"scale", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(DiscRenderOutputPath)->DenseRange(0, 2)->ArgName("path")->Unit(benchmark::kMillisecond);
BENCHMARK(DiscRenderFullBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(DiscBlurredCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(DiscPrepare)->Unit(benchmark::kMillisecond);
